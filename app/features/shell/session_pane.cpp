#include "app/features/shell/session_pane.h"

#include "app/application/sessions/session_manager.h"
#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_icon.h"
#include "virel_design/src/virel_palette.h"

#include <QPainter>
#include <QVBoxLayout>

namespace virel {

using design::VirelColorRole;

namespace {

constexpr int kErrorIconSize = 36;
constexpr int kFailedMaxWidth = 420;

class ErrorIcon : public QWidget {
  public:
    explicit ErrorIcon(QWidget* parent) : QWidget(parent) { setFixedSize(kErrorIconSize, kErrorIconSize); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        design::VirelIcon::material(QStringLiteral("error"))
            .paint(p, QRectF(rect()), design::VirelPalette::of(this).danger());
    }
};

QString failureText(const LiveSession& session) {
    if (session.error && !session.error->isEmpty()) return *session.error;
    return QStringLiteral("连接失败");
}

SessionPane::View viewFor(const LiveSession& session, bool keptAlive) {
    if (session.status == LiveSessionStatus::error) return SessionPane::View::failed;
    if (session.status != LiveSessionStatus::ready || isEmptySessionHandle(session.handle)) {
        return SessionPane::View::progress;
    }
    return keptAlive ? SessionPane::View::screen : SessionPane::View::dormant;
}

}  // namespace

SessionPane::SessionPane(ProviderContainer& container, const ShellScreens& screens,
                         std::shared_ptr<SessionManager> manager, QString sessionId, QWidget* parent)
    : QWidget(parent),
      container_(container),
      screens_(screens),
      manager_(std::move(manager)),
      sessionId_(std::move(sessionId)) {
    setObjectName(QStringLiteral("sessionPane"));
}

SessionPane::~SessionPane() = default;

void SessionPane::refresh(const LiveSession& session, bool active) {
    const View next = viewFor(session, manager_->keepAliveUi(session.id));
    if (next == View::screen) {
        // A replaced handle (a reconnect that trusted a new host key) gets a screen of its own: the old screen
        // is bound to a handle that has been disposed.
        if (view_ != View::screen || !isSameSessionHandle(screenHandle_, session.handle)) {
            buildScreen(session, active);
        } else if (active != screenActive_) {
            screenActive_ = active;
            if (screen_.setActive) screen_.setActive(active);
        }
        view_ = next;
        return;
    }
    if (next != view_) {
        screen_ = {};
        screenHandle_ = {};
        errorLabel_ = nullptr;
        closeButton_ = nullptr;
        QWidget* content = nullptr;
        if (next == View::failed) content = buildFailed();
        if (next == View::progress) content = buildProgress();
        setContent(content);
        view_ = next;
    }
    if (errorLabel_) errorLabel_->setText(failureText(session));
}

void SessionPane::buildScreen(const LiveSession& session, bool active) {
    screen_ = {};
    errorLabel_ = nullptr;
    closeButton_ = nullptr;
    const SessionScreenFactory& factory = screens_.forKind(session.kind);
    std::shared_ptr<const LiveSession> live = manager_->find(session.id);
    if (live && factory) screen_ = factory(container_, std::move(live), active);
    // No screen of this kind yet: the pane stays an empty surface.
    setContent(screen_.widget ? screen_.widget : new QWidget);
    screenHandle_ = session.handle;
    screenActive_ = active;
}

QWidget* SessionPane::buildFailed() {
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("sessionPaneFailed"));
    auto* outer = new QVBoxLayout(area);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto* column = new QWidget(area);
    column->setMaximumWidth(kFailedMaxWidth);
    auto* inner = new QVBoxLayout(column);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(new ErrorIcon(column), 0, Qt::AlignHCenter);
    inner->addSpacing(12);
    errorLabel_ = new design::VirelLabel(QString(), design::interfaceFont(13), VirelColorRole::danger, column);
    errorLabel_->setObjectName(QStringLiteral("sessionPaneError"));
    errorLabel_->setWordWrap(true);
    errorLabel_->setAlignment(Qt::AlignHCenter);
    inner->addWidget(errorLabel_);
    inner->addSpacing(16);
    const QString id = sessionId_;
    std::weak_ptr<SessionManager> manager = manager_;
    closeButton_ = new design::VirelButton(
        QStringLiteral("关闭"),
        [manager, id] {
            if (auto m = manager.lock()) m->close(id);
        },
        design::VirelButtonVariant::ghost, {}, false, column);
    closeButton_->setObjectName(QStringLiteral("sessionPaneClose"));
    inner->addWidget(closeButton_, 0, Qt::AlignHCenter);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return area;
}

QWidget* SessionPane::buildProgress() {
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("sessionPaneProgress"));
    auto* column = new QVBoxLayout(area);
    column->addStretch(1);
    column->addWidget(new design::BusySpinner(28, 2.5, VirelColorRole::accent, area), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return area;
}

void SessionPane::setContent(QWidget* content) {
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    if (!content) return;
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
}

void SessionPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) content_->setGeometry(rect());
}

}  // namespace virel
