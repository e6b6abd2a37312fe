#include "app/features/shell/session_pane.h"

#include "app/application/sessions/session_manager.h"
#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/controls/fingerprint_label.h"
#include "virel_design/src/controls/icon_mark.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_icon.h"
#include "virel_design/src/virel_palette.h"

#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace virel {

using design::VirelColorRole;

namespace {

constexpr int kErrorIconSize = 36;
constexpr int kFailedMaxWidth = 420;

// The failure's icon, text and close button, centred in a column at most 420 wide, placed by hand: a box layout
// sized the wrapped text by its one-line size hint, and a text of three lines lost its first and last.
class FailedBody : public QWidget {
  public:
    static constexpr int kInset = 24;

    using QWidget::QWidget;
    void setParts(QWidget* icon, design::VirelLabel* text, QWidget* button) {
        icon_ = icon;
        text_ = text;
        button_ = button;
    }
    // A fingerprint below the text, or none.
    void setFingerprint(QWidget* fingerprint) { fingerprint_ = fingerprint; }
    // The height that shows everything at this width.
    int heightFor(int width) const { return partsHeight(columnWidth(width)) + 2 * kInset; }
    // Places the parts for the current size and text.
    void place() {
        if (!icon_) return;
        const int column = columnWidth(width());
        int y = std::max(kInset, (height() - partsHeight(column)) / 2);
        icon_->move((width() - icon_->width()) / 2, y);
        y += icon_->height() + 12;
        const int textHeight = text_->heightForWidth(column);
        text_->setGeometry((width() - column) / 2, y, column, textHeight);
        y += textHeight + 16;
        if (fingerprint_) {
            const int fingerprintHeight = fingerprint_->heightForWidth(column);
            fingerprint_->setGeometry((width() - column) / 2, y, column, fingerprintHeight);
            y += fingerprintHeight + 16;
        }
        const QSize button = button_->sizeHint();
        button_->setGeometry((width() - button.width()) / 2, y, button.width(), button.height());
    }

  protected:
    void resizeEvent(QResizeEvent*) override { place(); }

  private:
    static int columnWidth(int width) { return std::clamp(width - 2 * kInset, 1, kFailedMaxWidth); }
    int partsHeight(int column) const {
        if (!icon_) return 0;
        const int fingerprint = fingerprint_ ? fingerprint_->heightForWidth(column) + 16 : 0;
        return icon_->height() + 12 + text_->heightForWidth(column) + 16 + fingerprint + button_->sizeHint().height();
    }

    QWidget* icon_ = nullptr;
    design::VirelLabel* text_ = nullptr;
    QWidget* fingerprint_ = nullptr;
    QWidget* button_ = nullptr;
};

// The failure pane: the body at the pane's size, or taller and scrolling when the text needs more.
class FailedArea : public QScrollArea {
  public:
    FailedArea() : body_(new FailedBody) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(false);
        viewport()->setAutoFillBackground(false);
        body_->setAutoFillBackground(false);
        setWidget(body_);
    }
    FailedBody* body() const { return body_; }
    // Sizes the body for the viewport's width (once more when the scroll bar came or went with it).
    void fit() {
        for (int pass = 0; pass < 2; ++pass) {
            const int width = viewport()->width();
            body_->resize(width, std::max(viewport()->height(), body_->heightFor(width)));
        }
        // The text may have changed at the same size.
        body_->place();
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        fit();
    }

  private:
    FailedBody* body_;
};

QString failureText(const LiveSession& session) {
    if (session.error && !session.error->isEmpty()) return *session.error;
    return QStringLiteral("连接失败");
}

// A host key's fingerprint as the SSH layer writes it into a failure ("SHA256:" and unpadded base64).
const QRegularExpression& fingerprintPattern() {
    static const QRegularExpression pattern(QStringLiteral("SHA256:[A-Za-z0-9+/]{43}"));
    return pattern;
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
        fingerprintLabel_ = nullptr;
        closeButton_ = nullptr;
        QWidget* content = nullptr;
        if (next == View::failed) content = buildFailed();
        if (next == View::progress) content = buildProgress();
        setContent(content);
        view_ = next;
    }
    if (errorLabel_) showFailure(failureText(session));
}

void SessionPane::showFailure(const QString& text) {
    auto* area = dynamic_cast<FailedArea*>(content_.data());
    const QRegularExpressionMatch fingerprint = fingerprintPattern().match(text);
    const QString shown = fingerprint.hasMatch() ? fingerprint.captured() : QString();
    // The text keeps its words; the fingerprint leaves it for a label of its own.
    errorLabel_->setText(fingerprint.hasMatch()
                             ? QString(text).remove(fingerprint.capturedStart(), fingerprint.capturedLength()).trimmed()
                             : text);
    if (area && (fingerprintLabel_ ? fingerprintLabel_->text() : QString()) != shown) {
        delete fingerprintLabel_;
        fingerprintLabel_ = nullptr;
        if (!shown.isEmpty()) {
            fingerprintLabel_ = new design::FingerprintLabel(shown, 13, VirelColorRole::text, true, area->body());
            fingerprintLabel_->setObjectName(QStringLiteral("sessionPaneFingerprint"));
            fingerprintLabel_->setAlignment(Qt::AlignHCenter);
            fingerprintLabel_->show();
        }
        area->body()->setFingerprint(fingerprintLabel_);
    }
    if (area) area->fit();
}

void SessionPane::buildScreen(const LiveSession& session, bool active) {
    screen_ = {};
    errorLabel_ = nullptr;
    fingerprintLabel_ = nullptr;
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
    auto* area = new FailedArea;
    area->setObjectName(QStringLiteral("sessionPaneFailed"));
    auto* body = area->body();
    errorLabel_ = new design::VirelLabel(QString(), design::interfaceFont(13), VirelColorRole::danger, body);
    errorLabel_->setObjectName(QStringLiteral("sessionPaneError"));
    errorLabel_->setWordWrap(true);
    errorLabel_->setAlignment(Qt::AlignHCenter);
    const QString id = sessionId_;
    std::weak_ptr<SessionManager> manager = manager_;
    closeButton_ = new design::VirelButton(
        QStringLiteral("关闭"),
        [manager, id] {
            if (auto m = manager.lock()) m->close(id);
        },
        design::VirelButtonVariant::ghost, {}, false, body);
    closeButton_->setObjectName(QStringLiteral("sessionPaneClose"));
    body->setParts(new design::IconMark(design::VirelIcon::material(QStringLiteral("error")), kErrorIconSize,
                                        design::VirelColorRole::danger, body),
                   errorLabel_, closeButton_);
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
