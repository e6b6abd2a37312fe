/*
 * Builds the bar's row of widgets once and from then on only updates them. The setters defined
 * here store their value or hand on a callback and then call refresh(), which pushes the state
 * into the status mark, the assistant mark and the metrics tooltip. Whether a button is enabled
 * follows from its callback, so refresh() reads that back from the button instead of keeping a
 * flag. Clicks on the status and the remote label come in through an event filter and lead to the
 * focus callback.
 */
#include "app/features/ssh/session_chrome.h"

#include "app/application/sessions/ssh_terminal_handle.h"
#include "app/features/ssh/ops_assistant/ops_assistant_mark.h"
#include "app/features/ssh/ssh_icons.h"
#include "virel_design/src/controls/fingerprint_label.h"
#include "virel_design/src/controls/icon_mark.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace virel {

namespace {

constexpr int kDot = 8;
constexpr int kDotGap = 8;

// The status: a dot and "已连接" or "已断开" in the same colour.
class StatusMark : public QWidget {
  public:
    explicit StatusMark(QWidget* parent) : QWidget(parent) {
        // The fixed horizontal policy makes the width follow sizeHint(), which depends on the
        // current text.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        setCursor(Qt::PointingHandCursor);
    }
    void setClosed(bool closed) {
        closed_ = closed;
        // The two texts can differ in width; without this the layout would keep the width of the
        // old one.
        updateGeometry();
        update();
    }
    QString text() const { return closed_ ? QStringLiteral("已断开") : QStringLiteral("已连接"); }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // One pixel less than the bar, 31 of 32, to match the row's bottom margin of 1.
        return QSize(kDot + kDotGap + metrics.horizontalAdvance(text()) + 1, SessionChrome::kHeight - 1);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const design::VirelPalette palette = design::VirelPalette::of(this);
        const QColor colour = closed_ ? palette.danger() : palette.success();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // Divided as a double so that the dot stays centred: at a height of 31 its top is at 11.5.
        p.drawEllipse(QRectF(0, (height() - kDot) / 2.0, kDot, kDot));
        p.setPen(colour);
        p.setFont(font());
        p.drawText(QRect(kDot + kDotGap, 0, width() - kDot - kDotGap, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   text());
    }

  private:
    bool closed_ = false;
};

}  // namespace

ChromeButton::ChromeButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // There is no callback yet; setOnPressed() enables the button once it gets one.
    setEnabled(false);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPressed_) {
            // Calls a copy, because the callback may lead back to setOnPressed() and replace the
            // function while it is still running.
            const std::function<void()> call = onPressed_;
            call();
        }
    });
}

void ChromeButton::setOnPressed(std::function<void()> onPressed) {
    onPressed_ = std::move(onPressed);
    // Tests the member, since the parameter has been moved from by now.
    setEnabled(static_cast<bool>(onPressed_));
}

void ChromeButton::paintEvent(QPaintEvent*) {
    // At rest or disabled the button paints nothing of its own; the glyph is a child widget. Only
    // the hover and pressed backgrounds are drawn here.
    if (!underMouse() || !isEnabled()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(design::withAlpha(design::VirelPalette::of(this).text(), isDown() ? 0.12 : 0.06));
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 4, 4);
}

// A null handle is accepted: the remote label is then empty and no fingerprint label is made.
SessionChrome::SessionChrome(std::shared_ptr<SshTerminalHandle> handle, QWidget* parent)
    : design::EdgedBar(design::VirelColorRole::panel, design::BarEdge::bottom, parent), handle_(std::move(handle)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    // The bottom pixel is left free for the bar's edge line.
    row->setContentsMargins(12, 0, 6, 1);
    row->setSpacing(0);

    auto* status = new StatusMark(this);
    status->setFont(design::interfaceFont(11, 600));
    status->installEventFilter(this);
    status_ = status;
    row->addWidget(status_);
    row->addSpacing(10);

    remote_ = new design::VirelLabel(handle_ ? handle_->remoteLabel() : QString(), design::monoFont(12),
                                     design::VirelColorRole::text, this);
    // With its width hint ignored and a stretch of 1, the label takes just the space that is left,
    // so a long remote name cannot push the buttons out.
    remote_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    remote_->setCursor(Qt::PointingHandCursor);
    remote_->installEventFilter(this);
    row->addWidget(remote_, 1);

    const QString shortFingerprint = handle_ ? handle_->fingerprintShort() : QString();
    if (!shortFingerprint.isEmpty()) {
        row->addSpacing(6);
        // Whole, in the monospaced font: the remote label beside it gives way instead.
        fingerprint_ =
            new design::FingerprintLabel(shortFingerprint, 10, design::VirelColorRole::textMuted, false, this);
        fingerprint_->setAlignment(Qt::AlignRight);
        row->addWidget(fingerprint_);
    }

    assistant_ = new ChromeButton(this);
    assistant_->setToolTip(QStringLiteral("运维助手"));
    auto* assistantLayout = new QHBoxLayout(assistant_);
    assistantLayout->setContentsMargins(0, 0, 0, 0);
    mark_ = new OpsAssistantMark(ChromeButton::kGlyph, false, true, assistant_);
    // The mark covers part of the button; letting the mouse through keeps hover and clicks with
    // the button.
    mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    assistantLayout->addWidget(mark_, 0, Qt::AlignCenter);
    row->addSpacing(4);
    row->addWidget(assistant_);

    metrics_ = new ChromeButton(this);
    auto* metricsLayout = new QHBoxLayout(metrics_);
    metricsLayout->setContentsMargins(0, 0, 0, 0);
    // The metrics button's glyph is drawn by the button itself, in the colour of its state.
    auto* glyph =
        new design::IconMark(heartMonitorIcon(), ChromeButton::kGlyph, design::VirelColorRole::textSecondary, metrics_);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Reads the state at each call instead of capturing it. An open panel comes first, so the
    // accent wins over the enabled and disabled colours.
    glyph->setColorSource([this]() -> design::VirelColor {
        if (isMetricsOpen()) return design::VirelColorRole::accent;
        return metrics_->isEnabled() ? design::VirelColorRole::textSecondary : design::VirelColorRole::textMuted;
    });
    metricsLayout->addWidget(glyph, 0, Qt::AlignCenter);
    row->addWidget(metrics_);
    // Must stay last: refresh() dereferences the status, both buttons and the mark.
    refresh();
}

SessionChrome::~SessionChrome() = default;

QSize SessionChrome::sizeHint() const { return QSize(QWidget::sizeHint().width(), kHeight); }

// The cast holds because status_ is set once, in the constructor, to a StatusMark; that type is
// local to this file, so the member is a plain QWidget.
QString SessionChrome::statusText() const { return static_cast<StatusMark*>(status_)->text(); }

void SessionChrome::setClosed(bool closed) {
    closed_ = closed;
    refresh();
}

void SessionChrome::setMetricsOpen(bool open) {
    metricsOpen_ = open;
    refresh();
}

void SessionChrome::setOnToggleMetrics(std::function<void()> callback) {
    metrics_->setOnPressed(std::move(callback));
    // Setting or clearing the callback may have changed the enabled state, on which the glyph's
    // colour depends.
    refresh();
}

void SessionChrome::setOnOpenAssistant(std::function<void()> callback) {
    assistant_->setOnPressed(std::move(callback));
    refresh();
}

void SessionChrome::refresh() {
    static_cast<StatusMark*>(status_)->setClosed(closed_);
    // The mark is a separate widget with its own disabled look, so it has to be told whenever the
    // button's state may have changed.
    mark_->setMarkDisabled(!assistant_->isEnabled());
    metrics_->setToolTip(metricsOpen_ ? QStringLiteral("关闭") : QStringLiteral("主机"));
    metrics_->update();
    update();
}

bool SessionChrome::eventFilter(QObject* watched, QEvent* event) {
    // Acts on the release of the left button only; presses and other buttons go on to normal
    // handling. The release is consumed even when no focus callback is set.
    if ((watched == status_ || watched == remote_) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (onFocusTerminal_) onFocusTerminal_();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace virel
