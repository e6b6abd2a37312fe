/*
 * Moves a database between an encrypted sealed file and a plain working file. Preparing restores
 * the working file from the sealed one, or else creates it empty or takes over the one already
 * there. Sealing goes the other way and deletes the working file only after the sealed file was
 * replaced. An image can also be sealed piece by piece without touching the working file. The key
 * is derived from text in the key store, and restoring and sealing the working copy run on the
 * pool.
 */
#include "app/data/database/db_file_seal.h"

#include "app/core/async/cpu_pool.h"
#include "app/core/errors/virel_exception.h"
#include "app/data/database/db_seal_format.h"
#include "app/data/database/piece_appender.h"
#include "app/data/database/private_files.h"
#include "app/data/database/seal_codec.h"

#include <QDir>

#include <algorithm>

#include <qcoro/qcorofuture.h>

namespace virel {
namespace {

QString latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// Both file paths are built from directory_, so that member must be declared before them: members
// initialise in declaration order, not in the order written here.
DbFileSeal::DbFileSeal(QString directory, std::shared_ptr<KeyStore> store, std::chrono::milliseconds keyTimeout)
    : directory_(std::move(directory)),
      workingFile_(QDir(directory_).filePath(latin1(dbseal::kWorkingFileName))),
      sealedFile_(QDir(directory_).filePath(latin1(dbseal::kSealedFileName))),
      keyStore_(std::make_shared<DbKeyStore>(std::move(store), keyTimeout)) {}

QString DbFileSeal::tempFile() const { return sealedFile_ + latin1(dbseal::kTempSuffix); }

QCoro::Task<crypto::SecretBuffer> DbFileSeal::secretKey() const {
    // The argument is true only while no sealed file exists: a newly made key could not open a
    // file sealed under an earlier one.
    QCoro::Task<crypto::SecretBuffer> reading = keyStore_->getOrCreate(!privatefiles::exists(sealedFile_));
    crypto::SecretBuffer keyText = co_await reading;
    crypto::SecretBuffer key = dbseal::deriveSealKey(keyText.view());
    co_return key;
}

// Puts the key behind a shared pointer, so the pool jobs and the Prepared result use one buffer
// that lives until its last holder lets go.
QCoro::Task<std::shared_ptr<const crypto::SecretBuffer>> DbFileSeal::sharedKey() const {
    QCoro::Task<crypto::SecretBuffer> deriving = secretKey();
    crypto::SecretBuffer key = co_await deriving;
    auto shared = std::make_shared<const crypto::SecretBuffer>(std::move(key));
    co_return shared;
}

QCoro::Task<DbFileSeal::Prepared> DbFileSeal::prepareWorkingCopy() {
    privatefiles::ensurePrivateDir(directory_);
    // A sealed file takes precedence: a working copy lying beside it is discarded and written anew
    // from the sealed content.
    if (privatefiles::exists(sealedFile_)) {
        // The layout is checked before the key is asked for, so a damaged file is reported as such.
        // The buffer is decrypted in place later: it is read as secret memory from the start.
        QFuture<std::shared_ptr<PlainBuffer>> reading = runOnPool([path = sealedFile_] {
            auto bytes = std::make_shared<PlainBuffer>(privatefiles::readAll(path));
            dbseal::checkHeader(bytes->view());
            return bytes;
        });
        std::shared_ptr<PlainBuffer> sealed = co_await reading;
        QCoro::Task<std::shared_ptr<const crypto::SecretBuffer>> deriving = sharedKey();
        auto key = co_await deriving;
        // The job holds a bare this, so the object must stay alive until the restore has ended.
        QFuture<void> restoring = runOnPool([this, key, sealed] { decryptToWorking(*key, *sealed); });
        co_await restoring;
        Prepared prepared{Origin::restored, key};
        co_return prepared;
    }
    // The key comes before the file is created, so a failing key store leaves no empty working
    // file behind.
    QCoro::Task<std::shared_ptr<const crypto::SecretBuffer>> deriving = sharedKey();
    auto key = co_await deriving;
    if (!privatefiles::exists(workingFile_)) {
        privatefiles::writeDurably(workingFile_, {});
        Prepared prepared{Origin::created, key};
        co_return prepared;
    }
    privatefiles::restrictToOwner(workingFile_);
    Prepared prepared{Origin::existing, key};
    co_return prepared;
}

void DbFileSeal::decryptToWorking(const crypto::SecretBuffer& key, PlainBuffer& sealed) const {
    // The plain view lies inside the sealed buffer, so that buffer may be wiped only after the
    // working file is written.
    const crypto::MutableByteView plain = dbseal::openInPlace(box_, key, sealed.mutableView());
    // Only now, with the whole content authenticated, does anything in the folder change.
    discardWorkingCopy();
    privatefiles::writeDurably(workingFile_, {plain});
    sealed.wipe();
}

QCoro::Task<void> DbFileSeal::sealWorkingCopy() {
    if (!privatefiles::exists(workingFile_)) co_return;
    QCoro::Task<std::shared_ptr<const crypto::SecretBuffer>> deriving = sharedKey();
    auto key = co_await deriving;
    QFuture<void> sealing = runOnPool([this, key] { sealWorkingCopy(*key); });
    co_await sealing;
}

void DbFileSeal::sealWorkingCopy(const crypto::SecretBuffer& key) const {
    // Checked again here, since the file may have gone while the key was awaited and this overload
    // can also be called directly.
    if (!privatefiles::exists(workingFile_)) return;
    // Only the main file goes into the seal, so the database's whole content must be in it by now;
    // what the side files still hold is lost.
    deleteSidecars(workingFile_);
    {
        PlainBuffer plain = privatefiles::readAll(workingFile_);
        sealImageInPlace(key, plain.mutableView());
    }
    // An exception while reading or sealing skips this line, so the main working file survives a
    // failed seal.
    privatefiles::secureDelete(workingFile_);
}

void DbFileSeal::sealImage(const crypto::SecretBuffer& key, DbImage& image) const {
    dbseal::SealFrame frame;
    crypto::AesGcmSealer sealer = dbseal::beginSeal(box_, key, image.size(), frame);
    privatefiles::ReplacementFile file(sealedFile_, tempFile());
    file.append(frame.header);
    // Plain text passes through a piece before it is encrypted there; the next piece is read and encrypted while
    // the last one is written. The pieces are wiped when the seal ends.
    PieceAppender appender(file, std::min(kSealPiece, image.size()));
    // The offset advances by what was really read, so a short read is fine, but each read must
    // yield at least one byte for the loop to end. With pieces of 4 bytes and an image of 10, full
    // reads give 4, 4 and 2.
    for (std::size_t offset = 0; offset < image.size();) {
        const crypto::MutableByteView piece = appender.nextPiece();
        const crypto::ByteView plain = image.read(offset, piece);
        sealer.update(plain, piece.first(plain.size()));
        appender.append(plain.size());
        offset += plain.size();
    }
    // Must precede the tag: the last piece may still be in writing, and the tag belongs behind it.
    appender.finish();
    sealer.finish(frame.tag);
    file.append(frame.tag);
    file.commit();
}

// Overwrites the caller's plain image with its encrypted form, then writes header, content and tag
// in the same order as sealImage.
void DbFileSeal::sealImageInPlace(const crypto::SecretBuffer& key, crypto::MutableByteView image) const {
    const dbseal::SealFrame frame = dbseal::sealInPlace(box_, key, image);
    privatefiles::replaceDurably(sealedFile_, tempFile(), {frame.header, image, frame.tag});
}

// Side files go first, so a discard cut short leaves none of them without its main file.
void DbFileSeal::discardWorkingCopy() const {
    deleteSidecars(workingFile_);
    privatefiles::secureDelete(workingFile_);
}

void DbFileSeal::deleteSidecars(const QString& path) {
    for (std::string_view suffix : dbseal::kSideSuffixes) privatefiles::secureDelete(path + latin1(suffix));
}

}  // namespace virel
