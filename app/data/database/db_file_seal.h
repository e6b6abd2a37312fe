#pragma once

#include "app/data/database/db_key_store.h"
#include "app/data/database/db_snapshot.h"
#include "app/data/database/plain_buffer.h"
#include "virel_crypto/src/aes_gcm.h"
#include "virel_crypto/src/secret_buffer.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace virel {

// Turns the sealed file of the program folder back into the plain working file when the database opens, and
// the working file (or a consistent image of it) into a new sealed file. At rest only the sealed file exists.
//
// Every replacement of the sealed file is durable: the new content goes to "<sealed>.tmp", is flushed, renamed
// over the sealed file and the folder flushed, so a kill or power cut at any moment leaves either the old or the
// new sealed file complete. Plain text is overwritten in place before it is unlinked, side files included.
//
// Thread use: the synchronous steps only touch files and may run on any thread; the asynchronous ones (which
// read the protected storage) run on the UI thread.
class DbFileSeal {
  public:
    // How prepareWorkingCopy came by the working file.
    enum class Origin {
        restored,  // decrypted from the sealed file (which always wins over a working file left by a crash)
        created,   // neither file existed: a new, empty file
        existing,  // no sealed file: the working file found in the folder, unchanged
    };

    struct Prepared {
        Origin origin;
        // The seal key, derived once for this run, so that the seals of the run (the last one at quit, when no
        // event loop remains to ask the protected storage) need no further look-up.
        std::shared_ptr<const crypto::SecretBuffer> key;
    };

    // Touches no file.
    explicit DbFileSeal(QString directory, std::shared_ptr<KeyStore> store,
                        std::chrono::milliseconds keyTimeout = DbKeyStore::kDefaultTimeout);

    const QString& directory() const { return directory_; }
    const QString& workingFile() const { return workingFile_; }
    const QString& sealedFile() const { return sealedFile_; }
    QString tempFile() const;

    // Creates the folder (0700) and leaves a plain working file (0600) in it. The sealed file is checked and
    // decrypted completely before any file changes, so a failed restore leaves every file as it was. Reading,
    // decrypting and writing run on the thread pool.
    QCoro::Task<Prepared> prepareWorkingCopy();

    // Seals the working file and destroys it (nothing when there is none), deriving the key anew.
    QCoro::Task<void> sealWorkingCopy();

    // The synchronous forms under a key the caller holds. sealWorkingCopy expects the connection closed and its
    // log checkpointed; it removes the side files first and the working file last, after the new sealed file is
    // on the disk.
    void sealWorkingCopy(const crypto::SecretBuffer& key) const;
    // Replaces the sealed file with a seal of the image, leaving the working file alone. The image goes through
    // the cipher and to the disk a piece at a time, through two small buffers: the next piece is encrypted while
    // a thread of the seal's own writes the last one.
    void sealImage(const crypto::SecretBuffer& key, DbImage& image) const;
    // The same for bytes in memory, which are encrypted where they lie: afterwards they hold the cipher text.
    void sealImageInPlace(const crypto::SecretBuffer& key, crypto::MutableByteView image) const;

    // The piece sealImage encrypts and writes at a time: large enough that each call into the cipher and the
    // file system does plenty of work, small enough that two stay in the processor's cache.
    static constexpr std::size_t kSealPiece = 1024 * 1024;

    // Destroys the working file and its side files (after an open that failed on a copy this run made).
    void discardWorkingCopy() const;

    // The seal key: SHA-256 of the fixed label and the stored key text. A new key text is created only while no
    // sealed file exists (see DbKeyStore::getOrCreate).
    QCoro::Task<crypto::SecretBuffer> secretKey() const;

    // Securely deletes "<path>-wal", "-shm" and "-journal" where they exist; never fails.
    static void deleteSidecars(const QString& path);

  private:
    QCoro::Task<std::shared_ptr<const crypto::SecretBuffer>> sharedKey() const;
    void decryptToWorking(const crypto::SecretBuffer& key, PlainBuffer& sealed) const;

    QString directory_;
    QString workingFile_;
    QString sealedFile_;
    crypto::AesGcmBox box_;
    std::shared_ptr<DbKeyStore> keyStore_;
};

}  // namespace virel
