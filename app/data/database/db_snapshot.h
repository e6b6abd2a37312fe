#pragma once

#include "app/data/database/plain_buffer.h"
#include "virel_crypto/src/bytes.h"

#include <QString>

#include <utility>

namespace virel {

// The bytes of a database file as of one committed state, taken through a connection of its own inside one
// read transaction: in write-ahead-log mode the writer carries on meanwhile, and the image includes every
// commit made before it began, however much of it still sits in the log. The bytes are plain vault data: they
// are overwritten when the image goes.
class DbImage {
  public:
    // Reads the image of the database file at path (which another connection may hold open).
    static DbImage take(const QString& path);

    crypto::ByteView view() const { return buffer_.view(); }
    crypto::MutableByteView mutableView() { return buffer_.mutableView(); }

  private:
    explicit DbImage(PlainBuffer buffer) : buffer_(std::move(buffer)) {}

    PlainBuffer buffer_;
};

}  // namespace virel
