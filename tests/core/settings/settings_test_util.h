#pragma once

#include "tests/support/coro.h"

#include <QByteArray>
#include <QFile>
#include <QFuture>
#include <QString>

#include <gtest/gtest.h>

namespace virel::test {

// The expected settings files, byte for byte.
inline QByteArray goldenSettings(const char* name) {
    QFile f(QStringLiteral(VIREL_SOURCE_DIR "/tests/core/settings/testdata/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

template <typename T>
bool finishes(const QFuture<T>& future) {
    return waitUntil([&] { return future.isFinished(); });
}

}  // namespace virel::test
