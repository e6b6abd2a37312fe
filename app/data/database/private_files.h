#pragma once

#include "app/data/database/plain_buffer.h"
#include "virel_crypto/src/bytes.h"

#include <QString>

#include <cstddef>
#include <initializer_list>

// The file operations behind the vault's working and sealed files. Files are created 0600 in a 0700 folder,
// every write that replaces data reaches the disk before the old data goes, and plain text is overwritten in
// place before it is unlinked. Failures throw StateError with the path and the system's reason.
namespace virel::privatefiles {

bool exists(const QString& path);

// Creates the folder with its parents when missing and leaves the last one readable by its owner only.
void ensurePrivateDir(const QString& path);

// Clears group and other permission bits of an existing file.
void restrictToOwner(const QString& path);

// The whole file, in a buffer that is wiped when it goes (vault plain text, or cipher text decrypted in place).
PlainBuffer readAll(const QString& path);

// Writes the parts, one after the other, as the whole new content of path (created 0600, truncated), then
// flushes the file and its folder to the disk.
void writeDurably(const QString& path, std::initializer_list<crypto::ByteView> parts);

// Writes the parts to tmp and flushes it, renames it over target (atomic: target is always either the old or
// the new content) and flushes the folder, so the new content survives a crash or power cut once this returns.
void replaceDurably(const QString& target, const QString& tmp, std::initializer_list<crypto::ByteView> parts);

// replaceDurably for content that is produced piece by piece: the pieces are appended to tmp as they come,
// and commit flushes tmp, renames it over target and flushes the folder. Without commit, target stays as it was.
class ReplacementFile {
  public:
    ReplacementFile(QString target, QString tmp);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    void append(crypto::ByteView bytes);
    void commit();

  private:
    QString target_;
    QString tmp_;
    int fd_ = -1;
    std::size_t written_ = 0;
    std::size_t flushedTo_ = 0;
};

// Overwrites the file in place (no truncation, so the old blocks are the ones written) with random bytes,
// flushes that to the disk and unlinks the file. A symbolic link is unlinked without writing through it.
// Never throws: returns false, after logging why, when the overwrite or the unlink did not complete (the
// unlink is then still attempted once).
bool secureDelete(const QString& path);

// The largest random buffer secureDelete draws (once per file, reused for the whole length).
inline constexpr std::size_t kOverwriteChunk = 4 * 1024 * 1024;

}  // namespace virel::privatefiles
