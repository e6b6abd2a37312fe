#pragma once

#include "app/data/database/plain_buffer.h"
#include "virel_crypto/src/bytes.h"

#include <QString>

#include <cstddef>
#include <memory>

namespace virel {

// The bytes of a database file as of one committed state, taken through a connection of its own inside one
// read transaction: in write-ahead-log mode the writer carries on meanwhile, and the image includes every
// commit made before it began, however much of it still sits in the log.
//
// Where the state lies wholly in the main file (the log is checkpointed first, which neither waits for nor
// blocks the writer), the image is read from that file piece by piece while the read transaction holds it
// unchanged; otherwise the pages are copied through the backup API into a buffer of their own. Either way the
// plain vault data the image passes through is overwritten when it goes. Used from one thread at a time.
class DbImage {
  public:
    // Reads the image of the database file at path (which another connection may hold open).
    static DbImage take(const QString& path);

    DbImage(DbImage&&) noexcept;
    DbImage& operator=(DbImage&&) noexcept;
    ~DbImage();

    std::size_t size() const { return size_; }
    // Whether the bytes come straight from the main file rather than from a copy.
    bool readsMainFile() const { return direct_ != nullptr; }

    // The bytes from offset on, as many as scratch holds (fewer at the end): a view of the copy, or of scratch
    // after they were read into it.
    crypto::ByteView read(std::size_t offset, crypto::MutableByteView scratch);

  private:
    struct Direct;
    DbImage(std::unique_ptr<Direct> direct, std::size_t size);
    explicit DbImage(PlainBuffer copy);

    std::unique_ptr<Direct> direct_;
    PlainBuffer copy_;
    std::size_t size_ = 0;
};

}  // namespace virel
