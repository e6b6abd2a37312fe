/*
 * Keeps one pane per session in step with the session manager. Every change signal leads to
 * refresh, which reuses, creates and drops panes by session id and then shows a single one, or the
 * guide when no session is left. No layout is involved, so the geometry of panes and guide is set
 * by hand.
 */
#include "app/features/shell/session_body.h"

#include "app/application/sessions/session_manager.h"
#include "app/features/shell/session_pane.h"
#include "virel_design/src/controls/empty_guide.h"

namespace virel {

namespace {

constexpr int kGuideInset = 24;

}  // namespace

SessionBody::SessionBody(ProviderContainer& container, const ShellScreens& screens,
                         std::shared_ptr<SessionManager> manager, std::function<void()> onCreateAsset, QWidget* parent)
    : QWidget(parent), container_(container), screens_(screens), manager_(std::move(manager)) {
    setObjectName(QStringLiteral("sessionBody"));
    guide_ = new design::EmptyGuide(QStringLiteral("工作区"), QStringLiteral("从资产打开 SSH、SFTP 或数据库。"), {},
                                    std::move(onCreateAsset), this);
    guide_->setObjectName(QStringLiteral("sessionBodyGuide"));
    connect(manager_.get(), &SessionManager::changed, this, &SessionBody::refresh);
    // Picks up sessions that were open before the signal was connected.
    refresh();
}

QList<SessionPane*> SessionBody::panes() const {
    QList<SessionPane*> out;
    for (const QString& id : order_) out.append(panes_.value(id));
    return out;
}

SessionPane* SessionBody::visiblePane() const { return panes_.value(visibleId_); }

void SessionBody::refresh() {
    const auto sessions = manager_->sessions();
    const QString& activeId = manager_->activeId();
    QHash<QString, SessionPane*> kept;
    QList<QString> order;
    for (const auto& session : sessions) {
        // Taking each pane out of the old map leaves only closed sessions behind. With panes A and
        // B and sessions B and C, B is taken, C is built and A remains to be removed.
        SessionPane* pane = panes_.take(session->id);
        if (!pane) {
            pane = new SessionPane(container_, screens_, manager_, session->id, this);
            // A pane created between two resizes would otherwise keep its default size until the
            // next one.
            pane->setGeometry(rect());
        }
        pane->refresh(*session, session->id == activeId);
        kept.insert(session->id, pane);
        order.append(session->id);
    }
    // Panes of closed sessions; deleted later, since the click that closed one may come from inside it.
    for (SessionPane* gone : std::as_const(panes_)) {
        gone->hide();
        gone->deleteLater();
    }
    panes_ = std::move(kept);
    order_ = std::move(order);

    // The active session's position, clamped to the first pane when there is none or it is unknown.
    visibleId_ = order_.contains(activeId) ? activeId : (order_.isEmpty() ? QString() : order_.first());
    // Also makes a new pane visible, since a child added to a widget already on show starts
    // hidden.
    for (auto it = panes_.cbegin(); it != panes_.cend(); ++it) it.value()->setVisible(it.key() == visibleId_);
    guide_->setVisible(order_.isEmpty());
}

void SessionBody::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    guide_->setGeometry(rect().adjusted(kGuideInset, kGuideInset, -kGuideInset, -kGuideInset));
    for (SessionPane* pane : std::as_const(panes_)) pane->setGeometry(rect());
}

}  // namespace virel
