/*
 * Wraps a QIODevice in callables that move a transfer's chunks and turn device failures into
 * exceptions.
 */
#include "app/data/adapters/ssh/sftp_byte_streams.h"

#include "app/core/errors/virel_exception.h"

namespace virel {

SftpByteSink sinkToDevice(QIODevice& device) {
    return [&device](const QByteArray& chunk) {
        // A short write fails like an error, since the rest of the chunk would be missing from the
        // output.
        if (device.write(chunk) != chunk.size()) {
            throw VirelException(device.errorString(), QStringLiteral("local_io"));
        }
    };
}

SftpByteSource sourceFromDevice(QIODevice& device) {
    return [&device](qint64 maxBytes) {
        QByteArray chunk(maxBytes, Qt::Uninitialized);
        const qint64 n = device.read(chunk.data(), maxBytes);
        // Tested before truncate, or a failed read could pass for the empty chunk that ends the
        // stream.
        if (n < 0) throw VirelException(device.errorString(), QStringLiteral("local_io"));
        chunk.truncate(n);
        return chunk;
    };
}

}  // namespace virel
