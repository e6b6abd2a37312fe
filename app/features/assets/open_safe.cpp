/*
 * Runs an open action as a coroutine and turns its failure into something the user can see or
 * answer. openSafe keeps the failure, sorts it by type, then shows a notice or asks through the
 * trust dialog. On consent it calls itself with the replacing action, so a further key change
 * takes the same path. The context is a guarded pointer that is tested again after a wait, because
 * the screen may be destroyed while the coroutine is suspended.
 */
#include "app/features/assets/open_safe.h"

#include "app/core/errors/host_key_changed_exception.h"
#include "app/core/errors/virel_exception.h"
#include "virel_design/src/controls/fingerprint_label.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/notice_area.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QVBoxLayout>

#include <exception>
#include <optional>

namespace virel {

HostKeyTrustDialog::HostKeyTrustDialog(const QString& fingerprint, QWidget* parent)
    : design::QuestionDialog(QStringLiteral("主机密钥已变更"), QStringLiteral("信任新密钥并重连"), parent) {
    setObjectName(QStringLiteral("hostKeyTrustDialog"));
    // Paragraphs of their own: the fingerprint on its line, the empty lines as gaps.
    const QStringList paragraphs = {
        QStringLiteral("远程主机指纹与本地记录不一致，可能是重装系统，也可能是中间人攻击。"),
        QString(),
        QStringLiteral("新指纹："),
        fingerprint,
        QString(),
        QStringLiteral("仅在确认主机可信后继续。")};
    content_ = paragraphs.join(QLatin1Char('\n'));
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        // An empty fingerprint would also end here as a gap, and fingerprint_ would stay null.
        if (paragraphs[i].isEmpty()) {
            content()->addSpacing(QFontMetrics(design::interfaceFont(14)).lineSpacing());
            continue;
        }
        // Index 3 is the fingerprint's place in the list above; a paragraph added or removed
        // before it must move this number too.
        if (i == 3) {
            // On one line where it fits, else in lines of equal length: never a character left alone.
            fingerprint_ = new design::FingerprintLabel(paragraphs[i], 13, design::VirelColorRole::text, true, body());
            content()->addWidget(fingerprint_);
            continue;
        }
        auto* line = new design::VirelLabel(paragraphs[i], design::interfaceFont(14),
                                            design::VirelColorRole::textSecondary, body());
        line->setWordWrap(true);
        content()->addWidget(line);
    }
}

void HostKeyTrustDialog::showEvent(QShowEvent* event) {
    design::QuestionDialog::showEvent(event);
    // Enter answers no until the user picks the trust on purpose.
    cancelButton()->setFocus();
}

namespace {

// The dialog's answer: true only for the trust button. Closed with the screen when the screen goes.
QCoro::Task<bool> askTrust(QPointer<QWidget> context, QString fingerprint) {
    auto* dialog = new HostKeyTrustDialog(fingerprint, context->window());
    // The dialog's parent is the window, not context, so it would otherwise outlive a screen that
    // goes while its window stays.
    QObject::connect(context.data(), &QObject::destroyed, dialog, &QDialog::reject);
    QCoro::Task<std::optional<int>> asking = design::showModal(dialog, design::OutsideTap::dismiss);
    const std::optional<int> answer = co_await std::move(asking);
    // No answer at all and any code other than Accepted both count as a refusal.
    co_return answer&&* answer == QDialog::Accepted;
}

}  // namespace

QCoro::Task<void> openSafe(QPointer<QWidget> context, std::function<QCoro::Task<void>()> action,
                           std::function<QCoro::Task<void>(QString approvedFingerprint)> onReplaceHostKey) {
    // The failure is carried out of the handler because C++ allows no co_await inside a catch
    // block.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> opening = action();
        co_await std::move(opening);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!context) co_return;
    std::optional<QString> changedKey;
    // Rethrown only to learn its type: any other exception leaves changedKey empty and ends in the
    // notice below.
    try {
        std::rethrow_exception(failure);
    } catch (const HostKeyChangedException& e) {
        changedKey = e.fingerprint();
    } catch (...) {
    }
    if (!changedKey) {
        design::showNotice(context, errorText(failure));
        co_return;
    }
    QCoro::Task<bool> asking = askTrust(context, *changedKey);
    const bool trusted = co_await std::move(asking);
    // Without onReplaceHostKey there is nothing to run, so even a consent ends here.
    if (!trusted || !onReplaceHostKey || !context) co_return;
    const QString approved = *changedKey;
    // The lambda holds its own copies of the callback and the fingerprint, so the approved value
    // stays fixed for this attempt.
    std::function<QCoro::Task<void>()> replace = [onReplaceHostKey, approved] { return onReplaceHostKey(approved); };
    QCoro::Task<void> again = openSafe(context, std::move(replace), onReplaceHostKey);
    co_await std::move(again);
}

}  // namespace virel
