#pragma once

#include "app/core/errors/virel_exception.h"
#include "app/data/database/key_store.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace virel::test {

// A protected storage in memory that can be told to fail the way real keyrings do.
class MemoryKeyStore : public KeyStore {
  public:
    enum class Mode { normal, readFails, readHangs, writeFails };

    std::optional<QString> value;
    Mode mode = Mode::normal;
    int writes = 0;

    QCoro::Task<std::optional<QString>> read(QString entry) override {
        lastEntry = entry;
        if (mode == Mode::readFails) throw StateError(QStringLiteral("无法读取设备密钥: keyring is locked"));
        if (mode == Mode::readHangs) co_await neverAnswered();
        // A copy: QCoro 0.8 moves from an lvalue given to co_return.
        std::optional<QString> answer = value;
        co_return answer;
    }
    QCoro::Task<void> write(QString entry, QString text) override {
        ++writes;
        lastEntry = entry;
        if (mode == Mode::writeFails) throw StateError(QStringLiteral("无法保存设备密钥: denied"));
        value = text;
        co_return;
    }
    QCoro::Task<void> remove(QString entry) override {
        lastEntry = entry;
        value.reset();
        co_return;
    }

    QString lastEntry;

  private:
    // A reply that never comes. The promises are kept (reachable) for the whole run: one that went away would
    // resume the waiting read after its store had gone.
    static QFuture<void> neverAnswered() {
        static auto* pending = new std::vector<std::unique_ptr<QPromise<void>>>();
        pending->push_back(std::make_unique<QPromise<void>>());
        pending->back()->start();
        return pending->back()->future();
    }
};

}  // namespace virel::test
