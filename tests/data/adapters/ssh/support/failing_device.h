#pragma once

#include <QIODevice>
#include <QMutex>

#include <algorithm>

namespace virel::test {

// A local file that works for its first `limit` bytes and then fails, the way a full or failing disk does:
// reads hand out `content` up to the limit, writes keep bytes up to it; the call that would cross it fails.
class FailingDevice : public QIODevice {
  public:
    FailingDevice(QByteArray content, qint64 limit) : content_(std::move(content)), limit_(limit) {}

    QByteArray written() const {
        QMutexLocker lock(&mutex_);
        return written_;
    }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        QMutexLocker lock(&mutex_);
        const qint64 left = std::min<qint64>(content_.size(), limit_) - done_;
        if (left <= 0 && done_ < content_.size()) return fail();
        const qint64 n = std::min(maxSize, std::max<qint64>(left, 0));
        std::copy_n(content_.constData() + done_, n, data);
        done_ += n;
        return n;
    }

    qint64 writeData(const char* data, qint64 size) override {
        QMutexLocker lock(&mutex_);
        if (done_ + size > limit_) return fail();
        written_.append(data, size);
        done_ += size;
        return size;
    }

  private:
    qint64 fail() {
        setErrorString(QStringLiteral("device failed after %1 bytes").arg(limit_));
        return -1;
    }

    mutable QMutex mutex_;
    QByteArray content_;
    QByteArray written_;
    qint64 limit_;
    qint64 done_ = 0;
};

}  // namespace virel::test
