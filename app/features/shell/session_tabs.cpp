/*
 * Shows the open sessions as a strip of clickable tabs. SessionTabs listens to the manager and, on
 * each change, matches its tabs to the sessions by id and passes every tab its session's state;
 * the free functions turn that state into words, colours and a status. Clicks go the other way: a
 * tab only runs the callbacks it was given, which ask the manager to activate or close, and the
 * manager's next change signal updates the strip.
 */
#include "app/features/shell/session_tabs.h"

#include "app/application/sessions/session_manager.h"
#include "app/features/shell/shell_icon_look.h"
#include "virel_design/src/controls/icon_mark.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_icon.h"
#include "virel_design/src/virel_palette.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace virel {

using design::VirelColorRole;
using design::VirelPalette;
using design::withAlpha;

namespace {

constexpr int kErrorMarkSize = 14;

bool isFailedSession(const LiveSession& session) { return session.status == LiveSessionStatus::error; }

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// kind added later. A value outside the enumeration gives an empty word.
QString sessionKindWord(SessionKind kind) {
    switch (kind) {
        case SessionKind::ssh:
            return QStringLiteral("SSH");
        case SessionKind::sftp:
            return QStringLiteral("SFTP");
        case SessionKind::mysql:
            return QStringLiteral("MySQL");
        case SessionKind::postgres:
            return QStringLiteral("PG");
        case SessionKind::redis:
            return QStringLiteral("Redis");
    }
    return QString();
}

QColor sessionKindAccent(SessionKind kind) {
    switch (kind) {
        case SessionKind::ssh:
        case SessionKind::sftp:
            return QColor(0x5B, 0xB8, 0xFF);
        case SessionKind::mysql:
            return QColor(0xF0, 0xA2, 0x02);
        case SessionKind::postgres:
            return QColor(0x7B, 0x8C, 0xFF);
        case SessionKind::redis:
            return QColor(0xFF, 0x6B, 0x6B);
    }
    return QColor(0x5B, 0xB8, 0xFF);
}

// An SSH session on an asset named db1 reads "SSH · db1", and "失败 · SSH · db1" once it has failed.
QString sessionTabLabel(const LiveSession& session) {
    const QString label = sessionKindWord(session.kind) + QStringLiteral(" · ") + session.asset.name;
    return isFailedSession(session) ? QStringLiteral("失败 · ") + label : label;
}

QString sessionTabTooltip(const LiveSession& session) {
    if (!isFailedSession(session)) return sessionTabLabel(session);
    // An empty error text would leave the tooltip blank, which tells the user nothing.
    if (session.error && !session.error->isEmpty()) return *session.error;
    return QStringLiteral("连接失败");
}

design::VirelStatus sessionTabStatus(const LiveSession& session) {
    switch (session.status) {
        case LiveSessionStatus::connecting:
            return design::VirelStatus::connecting;
        case LiveSessionStatus::ready:
            // A session can stay ready after its handle has ended; the dot then turns idle rather
            // than online.
            return isEndedSessionHandle(session.handle) ? design::VirelStatus::idle : design::VirelStatus::online;
        case LiveSessionStatus::error:
            return design::VirelStatus::offline;
        case LiveSessionStatus::closed:
            break;
    }
    return design::VirelStatus::idle;
}

// The tab starts without a label or state, so setSession has to follow; SessionTabs::refresh calls
// it right after construction.
SessionTab::SessionTab(std::function<void()> onActivate, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), onActivate_(std::move(onActivate)) {
    setObjectName(QStringLiteral("sessionTab"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 0, 0);
    row->setSpacing(0);
    dot_ = new design::StatusPulse(design::VirelStatus::connecting, 8, this);
    dot_->setObjectName(QStringLiteral("sessionTabDot"));
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    errorMark_ = new design::IconMark(design::VirelIcon::material(QStringLiteral("error")), kErrorMarkSize,
                                      VirelColorRole::danger, this);
    // Mouse events over the mark, and over the label below, go to the tab itself, whose press and
    // release handlers decide on activation.
    errorMark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    errorMark_->setObjectName(QStringLiteral("sessionTabError"));
    row->addWidget(errorMark_, 0, Qt::AlignVCenter);
    row->addSpacing(6);
    label_ = new design::VirelLabel(QString(), design::interfaceFont(12), VirelColorRole::text, this);
    label_->setObjectName(QStringLiteral("sessionTabLabel"));
    label_->setMaximumWidth(kMaxLabelWidth);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    row->addSpacing(2);
    close_ = new design::IconButton(design::VirelIcon::material(QStringLiteral("close")), VirelColorRole::textMuted,
                                    QStringLiteral("关闭会话"), shellIconLook(16), std::move(onClose), this);
    close_->setObjectName(QStringLiteral("sessionTabClose"));
    row->addWidget(close_, 0, Qt::AlignVCenter);
}

// Copies what painting needs, so the tab keeps no reference to the session between refreshes.
void SessionTab::setSession(const LiveSession& session, bool active) {
    kind_ = session.kind;
    failed_ = isFailedSession(session);
    active_ = active;
    dot_->setStatus(sessionTabStatus(session));
    // A hidden mark takes no room in the row, but the spacings around it stay: dot and label are
    // then 8 + 6 = 14 apart.
    errorMark_->setVisible(failed_);
    label_->setText(sessionTabLabel(session));
    label_->setColor(failed_ ? VirelColorRole::danger : VirelColorRole::text);
    setToolTip(sessionTabTooltip(session));
    setAccessibleName(label_->text());
    update();
}

QString SessionTab::label() const { return label_->text(); }

// Failure is tested before activity, so a failed tab looks the same whether or not it is the
// active one.
SessionTab::Colors SessionTab::colorsFor(SessionKind kind, bool failed, bool active, const VirelPalette& palette) {
    if (failed) return {withAlpha(palette.danger(), 0.12), palette.danger(), palette.danger()};
    const QColor accent = sessionKindAccent(kind);
    if (active) return {withAlpha(accent, 0.14), accent, palette.text()};
    return {palette.panel(), palette.border(), palette.text()};
}

void SessionTab::paintEvent(QPaintEvent*) {
    const Colors colors = colorsFor(kind_, failed_, active_, VirelPalette::of(this));
    QPainter p(this);
    p.fillRect(rect(), colors.fill);
    p.setPen(QPen(colors.border, 1.0));
    // The half-pixel inset puts the one-pixel pen on pixel centres. In a tab 100 wide the sides
    // run at 0.5 and 99.5, which fills the first and last columns; without it the line would
    // straddle the widget's edge.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void SessionTab::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        // Accepting the press makes Qt deliver the matching release here too, even when the
        // pointer has left the tab.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SessionTab::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs the left button pressed and released within the tab, so dragging off before
    // letting go cancels it. The result is taken before pressed_ is cleared, and the release of
    // any button clears it.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click && onActivate_) {
        event->accept();
        // Runs last, with pressed_ already reset, because the callback can lead to a refresh of
        // the tabs; no member is touched after it.
        onActivate_();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

SessionTabs::SessionTabs(std::shared_ptr<SessionManager> manager,
                         std::function<void(const QString& assetId, SessionKind kind)> cancelInflight, QWidget* parent)
    : QWidget(parent), manager_(std::move(manager)), cancelInflight_(std::move(cancelInflight)) {
    setObjectName(QStringLiteral("sessionTabs"));
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    empty_ = new design::VirelLabel(QStringLiteral("无会话"), design::interfaceFont(12), VirelColorRole::textSecondary,
                                    this);
    empty_->setObjectName(QStringLiteral("sessionTabsEmpty"));
    empty_->setContentsMargins(0, 0, 0, 0);
    // This spacing stays when the label is hidden, so the first tab begins at 16 + 8 = 24,
    // counting the row's own margin.
    stack->addSpacing(16);
    stack->addWidget(empty_, 1, Qt::AlignVCenter);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("sessionTabsScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // Lets the row grow to the viewport when the tabs are few; when they need more width, the row
    // keeps its minimum and becomes scrollable.
    scroll_->setWidgetResizable(true);
    // The row scrolls sideways with the wheel; a scroll bar would take most of the strip's height.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Wheel events that the tabs leave unhandled arrive at the viewport, where eventFilter turns
    // them into sideways scrolling.
    scroll_->viewport()->installEventFilter(this);
    row_ = new QWidget;
    row_->setObjectName(QStringLiteral("sessionTabsRow"));
    row_->setAutoFillBackground(false);
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(8, 0, 8, 0);
    rowLayout_->setSpacing(6);
    // Keeps the tabs packed to the left. It must stay the last item, which holds because refresh
    // inserts tabs by index from the front.
    rowLayout_->addStretch(1);
    scroll_->setWidget(row_);
    stack->addWidget(scroll_, 1);

    connect(manager_.get(), &SessionManager::changed, this, &SessionTabs::refresh);
    refresh();
}

void SessionTabs::setLandscape(bool landscape) {
    if (landscape_ == landscape) return;
    landscape_ = landscape;
    // The orientation affects only the strip's height, which refresh sets.
    refresh();
}

QList<SessionTab*> SessionTabs::tabs() const {
    QList<SessionTab*> out;
    for (const QString& id : order_) out.append(tabs_.value(id));
    return out;
}

void SessionTabs::refresh() {
    const auto sessions = manager_->sessions();
    const QString& activeId = manager_->activeId();
    QHash<QString, SessionTab*> kept;
    QList<QString> order;
    for (const auto& session : sessions) {
        // Whatever is still in tabs_ after this loop belongs to sessions that no longer exist.
        SessionTab* tab = tabs_.take(session->id);
        if (!tab) {
            const QString id = session->id;
            // The callbacks hold the id and not the session, so they look up the current state
            // when clicked.
            tab = new SessionTab([this, id] { manager_->activate(id); }, [this, id] { closeSession(id); }, row_);
        }
        tab->setSession(*session, session->id == activeId);
        kept.insert(session->id, tab);
        order.append(session->id);
    }
    // Tabs of sessions that are gone; deleted later, since the click that closed one is still being delivered.
    for (SessionTab* gone : std::as_const(tabs_)) {
        gone->hide();
        gone->deleteLater();
    }
    // Must come before the reordering below, which looks up new tabs in tabs_ too.
    tabs_ = std::move(kept);
    if (order != order_) {
        // Going from A, B, C to A, C, the row is left with B and the stretch, then becomes A, C,
        // B, stretch. B is hidden, so it takes no space, and it leaves the layout when it is
        // deleted. Removing a tab that was not in the row yet does nothing.
        for (const QString& id : std::as_const(order)) rowLayout_->removeWidget(tabs_.value(id));
        for (int i = 0; i < order.size(); ++i) rowLayout_->insertWidget(i, tabs_.value(order[i]), 0, Qt::AlignVCenter);
        order_ = std::move(order);
    }

    const bool none = order_.isEmpty();
    empty_->setVisible(none);
    scroll_->setVisible(!none);
    setFixedHeight(none ? kEmptyHeight : (landscape_ ? kLandscapeHeight : kPortraitHeight));
    // Scrolls only when the active session has changed; doing so on every refresh would undo the
    // user's own scrolling each time a session changed state.
    if (!none && activeId != shownActive_) {
        if (SessionTab* active = tabs_.value(activeId)) scroll_->ensureWidgetVisible(active, 8, 0);
    }
    shownActive_ = activeId;
}

void SessionTabs::closeSession(const QString& id) {
    const auto session = manager_->find(id);
    if (!session) return;
    // Asset and kind are read before closing, since the manager may no longer find the session
    // afterwards. The in-flight work is named by these two and not by the session id.
    const QString assetId = session->asset.id;
    const SessionKind kind = session->kind;
    // The id refers to a string held by the tab's own callback. It outlives a refresh set off by
    // this call because refresh removes tabs with deleteLater.
    manager_->close(id);
    if (cancelInflight_) cancelInflight_(assetId, kind);
}

bool SessionTabs::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Touchpads may report pixels, which are used as they are. Otherwise the angle is halved,
        // so a usual wheel notch of 120 moves the row by 60.
        const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 2 : wheel->pixelDelta();
        // A sideways movement wins; without one the vertical wheel drives the row. Turning it up
        // gives a positive step and moves towards the first tab, and the scroll bar clamps the
        // value at both ends.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar* bar = scroll_->horizontalScrollBar();
        bar->setValue(bar->value() - step);
        // Stops the event here, so the scroll area does not handle the same turn again.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace virel
