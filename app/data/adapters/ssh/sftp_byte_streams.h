#pragma once

#include <QByteArray>
#include <QIODevice>

#include <functional>

namespace virel {

// The local end of a download: takes each chunk in order, on the transfer's file thread (never the UI thread,
// never two calls at once). Throwing stops the transfer.
using SftpByteSink = std::function<void(const QByteArray& chunk)>;

// The local end of an upload: the next chunk of at most maxBytes, on the transfer's file thread; an empty chunk
// ends the stream. Throwing stops the transfer.
using SftpByteSource = std::function<QByteArray(qint64 maxBytes)>;

// A sink that writes to an open device and a source that reads from one; a device error throws
// VirelException(local_io) with the device's text. The device must outlive the transfer, and is used only from
// the file thread while the transfer runs.
SftpByteSink sinkToDevice(QIODevice& device);
SftpByteSource sourceFromDevice(QIODevice& device);

}  // namespace virel
