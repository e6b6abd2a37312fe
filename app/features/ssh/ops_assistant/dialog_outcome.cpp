/*
 * Turns the end of a dialog into one awaited value: its finished and destroyed signals share one
 * Outcome, and whichever comes first settles it.
 */
#include "app/features/ssh/ops_assistant/dialog_outcome.h"

#include <QDialog>
#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace virel {
namespace {

struct Outcome {
    QPromise<std::optional<int>> promise;
    bool settled = false;

    // A dialog that finishes and is deleted afterwards fires both signals, so the second call has
    // to leave the result of the first alone.
    void settle(std::optional<int> result) {
        if (settled) return;
        settled = true;
        promise.addResult(result);
        promise.finish();
    }
};

}  // namespace

QCoro::Task<std::optional<int>> dialogOutcome(QDialog* dialog) {
    // With no dialog neither signal could ever come, so the wait ends at once with nothing.
    if (!dialog) co_return std::nullopt;
    auto outcome = std::make_shared<Outcome>();
    outcome->promise.start();
    QFuture<std::optional<int>> future = outcome->promise.future();
    QObject::connect(dialog, &QDialog::finished, dialog, [outcome](int result) { outcome->settle(result); });
    QObject::connect(dialog, &QObject::destroyed, [outcome] { outcome->settle(std::nullopt); });
    co_return co_await future;
}

}  // namespace virel
