/*
 * Helpers for the settings tests: one reads an expected file from the source tree, the other waits
 * until a future has ended.
 */
#pragma once

#include "tests/support/coro.h"
#include "tests/support/file_bytes.h"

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
    // If opening failed, this gives empty bytes after the recorded failure.
    return f.readAll();
}

template <typename T>
bool finishes(const QFuture<T>& future) {
    return waitUntil([&] { return future.isFinished(); });
}

}  // namespace virel::test
