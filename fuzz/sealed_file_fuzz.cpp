// The sealed database file reader under a fixed key: every file either fails with one of the reader's errors
// or opens to the bytes that were sealed; whatever the seal accepts opens to exactly what went in.

#include "app/core/errors/virel_exception.h"
#include "app/data/database/seal_codec.h"
#include "fuzz/support/fuzz_support.h"
#include "virel_crypto/src/crypto_errors.h"

#include <algorithm>

using namespace virel;
using namespace virel::crypto;

namespace {

// Built on the first call and then shared by every input the process runs, as are the key, the
// plain text and the sealed file below.
const AesGcmBox& box() {
    static const AesGcmBox b;
    return b;
}

const SecretBuffer& key() {
    static const SecretBuffer k = dbseal::deriveSealKey(asBytes("a fixed key text of forty-four characters..."));
    return k;
}

// The one content open() accepts as a result, since sealedFile() is made from it.
const Bytes& plain() {
    static const Bytes p = [] {
        const std::string text = "SQLite format 3, and the rest of the vault";
        return Bytes(text.begin(), text.end());
    }();
    return p;
}

// Sealing overwrites the body, so it works on a copy and the caller's content stays fit for
// comparison. The file is laid out as header, sealed body, tag. A StateError from the seal passes
// through to the caller.
Bytes seal(ByteView content) {
    Bytes body(content.begin(), content.end());
    const dbseal::SealFrame frame = dbseal::sealInPlace(box(), key(), body);
    Bytes file(frame.header.begin(), frame.header.end());
    file.insert(file.end(), body.begin(), body.end());
    file.insert(file.end(), frame.tag.begin(), frame.tag.end());
    return file;
}

const Bytes& sealedFile() {
    static const Bytes f = seal(plain());
    return f;
}

QString show(ByteView bytes) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex());
}

// Takes its own copy because opening works in the buffer, and keeps the original bytes for the
// failure report. An exception of a type other than the two caught escapes and ends the run. The
// four-iterator std::equal also fails on a length difference.
void open(Bytes file) {
    const Bytes original = file;
    try {
        const MutableByteView opened = dbseal::openInPlace(box(), key(), file);
        FUZZ_CHECK(std::equal(opened.begin(), opened.end(), plain().begin(), plain().end()), show(original));
    } catch (const virel::StateError&) {
    } catch (const CryptoError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietQt();
    // Fills the shared statics, key derivation included, before the first input is run.
    sealedFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            open(in.ConsumeRemainingBytes<std::uint8_t>());
            break;
        case 1: {
            // Edits (position, op, byte) on the one file the key sealed.
            Bytes file = sealedFile();
            // While the file has at most 255 bytes, position, op and byte draw one input byte
            // each.
            while (in.remaining_bytes() >= 3) {
                // The position may equal the file's size: with 60 bytes, 60 is a valid place to
                // insert, while the change and erase below skip it. A byte of 0 in op 0 changes
                // nothing, so an edited file can still open.
                const auto at = in.ConsumeIntegralInRange<std::size_t>(0, file.size());
                const auto op = in.ConsumeIntegralInRange(0, 2);
                const auto b = in.ConsumeIntegral<std::uint8_t>();
                if (op == 0 && at < file.size()) file[at] ^= b;
                if (op == 1) file.insert(file.begin() + std::ptrdiff_t(at), b);
                if (op == 2 && at < file.size()) file.erase(file.begin() + std::ptrdiff_t(at));
            }
            open(file);
            break;
        }
        default: {
            const Bytes content = in.ConsumeRemainingBytes<std::uint8_t>();
            Bytes file;
            try {
                file = seal(content);
            } catch (const virel::StateError&) {
                // Too short for the reader to open again: refused before anything is written.
                FUZZ_CHECK(content.size() < 2, show(content));
                break;
            }
            // Outside the try on purpose: an error on opening what was just sealed is a failure,
            // not an accepted refusal.
            const MutableByteView opened = dbseal::openInPlace(box(), key(), file);
            FUZZ_CHECK(std::equal(opened.begin(), opened.end(), content.begin(), content.end()), show(content));
        }
    }
    return 0;
}
