#pragma once

#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"

#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace virel {

// Where a database adapter keeps its one live connection, and the state of the reconnect after an interrupt.
// Lives on the UI thread (no lock); the adapter holds it through a shared pointer so that a coroutine still
// on its way keeps it alive.
//
// Epochs: every connect and every close starts a new one. A connection opened for an older epoch (a connect or
// a reconnect that a close or a later connect overtook) is never installed: its opener closes it, so no
// connection is left open behind the adapter's back.
template <typename Connection>
class DbConnectionSlot {
  public:
    explicit DbConnectionSlot(QString notConnectedMessage) : notConnected_(std::move(notConnectedMessage)) {}

    // The live connection, or StateError(notConnectedMessage) when there is none: before connect, after
    // close or a failed connect, and while an interrupt reconnects.
    std::shared_ptr<Connection> require() const {
        if (!connection_) throw StateError(notConnected_);
        return connection_;
    }
    const std::shared_ptr<Connection>& current() const { return connection_; }

    // Starts a new epoch; returns the connection held until now, which the caller closes.
    std::shared_ptr<Connection> beginEpoch() {
        ++epoch_;
        return take();
    }
    quint64 epoch() const { return epoch_; }

    // Installs a connection opened for the given epoch; false (nothing installed) when that epoch is over, and
    // the caller then closes the connection.
    bool install(std::shared_ptr<Connection> connection, quint64 openedFor) {
        if (openedFor != epoch_) return false;
        connection_ = std::move(connection);
        return true;
    }

    // Takes the connection away at once, so that every operation from now on fails with the not-connected error.
    std::shared_ptr<Connection> take() { return std::exchange(connection_, nullptr); }

    // Whether the reconnect of an interrupt runs for the current epoch.
    bool isReconnecting() const { return reconnecting_ && reconnectEpoch_ == epoch_; }

    // Marks a reconnect of the current epoch as running; false when one already runs (only one at a time).
    bool beginReconnect() {
        if (isReconnecting()) return false;
        reconnecting_ = true;
        reconnectEpoch_ = epoch_;
        return true;
    }
    void endReconnect(quint64 startedIn) {
        if (reconnectEpoch_ == startedIn) reconnecting_ = false;
    }

  private:
    QString notConnected_;
    std::shared_ptr<Connection> connection_;
    quint64 epoch_ = 0;
    bool reconnecting_ = false;
    quint64 reconnectEpoch_ = 0;
};

// The second half of an interrupt, after the caller took the connection away and closed it: opens the endpoint
// again once, unless a reconnect already runs. open() opens a connection the way connect does; discard() closes
// one that a close or connect overtook. A failure is only logged, as failurePrefix + the error's text: the
// adapter is then not connected, and the next full health check finds that. Never fails.
template <typename Connection>
QCoro::Task<void> reconnectAfterInterrupt(std::shared_ptr<DbConnectionSlot<Connection>> slot,
                                          std::function<QCoro::Task<std::shared_ptr<Connection>>()> open,
                                          std::function<void(std::shared_ptr<Connection>)> discard,
                                          QString failurePrefix) {
    if (!slot->beginReconnect()) co_return;
    const quint64 epoch = slot->epoch();
    try {
        QCoro::Task<std::shared_ptr<Connection>> opening = open();
        std::shared_ptr<Connection> opened = co_await std::move(opening);
        if (!slot->install(opened, epoch)) discard(std::move(opened));
    } catch (...) {
        logWarn(failurePrefix + errorText(std::current_exception()));
    }
    slot->endReconnect(epoch);
}

}  // namespace virel
