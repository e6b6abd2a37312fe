#pragma once

#include <cstddef>
#include <string_view>

// The at-rest form of the vault database and where its key lives. Every sealed vault ever written depends on
// these values: a sealed file opens only under the very label, entry name and layout that sealed it, so NONE of
// them may ever change. A new layout takes a new version byte; the old values stay readable.
namespace virel::dbseal {

// File names in the program folder.
inline constexpr std::string_view kWorkingFileName = "virel.db";
inline constexpr std::string_view kSealedFileName = "virel.db.sealed";
inline constexpr std::string_view kTempSuffix = ".tmp";
// SQLite's side files of the working file, in the order they are removed.
inline constexpr std::string_view kSideSuffixes[] = {"-wal", "-shm", "-journal"};

// Layout: magic, version byte, nonce, cipher text of the whole working file, tag. The magic is also the
// associated data of the cipher.
inline constexpr std::string_view kMagic = "VLDB1";
inline constexpr unsigned char kVersion = 1;
inline constexpr std::size_t kNonceOffset = 6;
inline constexpr std::size_t kNonceLength = 12;
inline constexpr std::size_t kHeaderLength = kNonceOffset + kNonceLength;  // 18
inline constexpr std::size_t kTagLength = 16;
// A shorter file is refused before anything else is read. Deliberately 36, not the 34 bytes of fixed parts.
inline constexpr std::size_t kMinSealedLength = 36;

// The seal key is SHA-256(kKeyLabel + key text). NEVER change the label: every sealed vault would stop opening.
inline constexpr std::string_view kKeyLabel = "virel.db.seal|";

// The one entry the program writes to the platform's protected storage, and the service it is filed under.
inline constexpr std::string_view kKeyEntryName = "vl.db.cipher.v1";
inline constexpr std::string_view kKeyServiceName = "Velmora";
// A stored key text shorter than this is not one of ours.
inline constexpr std::size_t kMinKeyTextLength = 32;
// Random bytes behind a new key text (base64url with padding: 44 characters).
inline constexpr std::size_t kKeyTextRandomBytes = 32;

static_assert(kMagic.size() == 5);
static_assert(kKeyLabel.size() == 14 && kKeyLabel.back() == '|');
static_assert(kHeaderLength + kTagLength == 34);

}  // namespace virel::dbseal
