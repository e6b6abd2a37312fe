#pragma once

#include "virel_design/src/controls/edged_bar.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>

namespace virel {

class OpsAssistantMark;
class SshTerminalHandle;
namespace design {
class FingerprintLabel;
class VirelLabel;
}  // namespace design

// A compact button of at least 36 x 28 around a 16-px glyph: enabled exactly while it has a callback.
class ChromeButton : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int kMinWidth = 36;
    static constexpr int kMinHeight = 28;
    static constexpr int kGlyph = 16;

    explicit ChromeButton(QWidget* parent = nullptr);
    void setOnPressed(std::function<void()> onPressed);

    QSize sizeHint() const override { return QSize(kMinWidth, kMinHeight); }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<void()> onPressed_;
};

// The thin bar above the SSH terminal: whether the shell is connected, the remote label and the short host-key
// fingerprint, and the buttons of the operations assistant and the host metrics. Without callbacks (the remote
// side has gone) both buttons are disabled. Clicking the status or the label gives the terminal the focus.
class SessionChrome : public design::EdgedBar {
    Q_OBJECT
  public:
    static constexpr int kHeight = 32;

    SessionChrome(std::shared_ptr<SshTerminalHandle> handle, QWidget* parent = nullptr);
    ~SessionChrome() override;

    void setClosed(bool closed);
    bool isClosed() const { return closed_; }
    void setMetricsOpen(bool open);
    bool isMetricsOpen() const { return metricsOpen_; }
    void setOnFocusTerminal(std::function<void()> callback) { onFocusTerminal_ = std::move(callback); }
    void setOnToggleMetrics(std::function<void()> callback);
    void setOnOpenAssistant(std::function<void()> callback);

    QString statusText() const;
    design::VirelLabel* remoteLabel() const { return remote_; }
    // Null when the handle has no fingerprint.
    design::FingerprintLabel* fingerprintLabel() const { return fingerprint_; }
    ChromeButton* assistantButton() const { return assistant_; }
    ChromeButton* metricsButton() const { return metrics_; }
    OpsAssistantMark* assistantMark() const { return mark_; }

    QSize sizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();

    std::shared_ptr<SshTerminalHandle> handle_;
    bool closed_ = false;
    bool metricsOpen_ = false;
    std::function<void()> onFocusTerminal_;
    QWidget* status_;
    design::VirelLabel* remote_;
    design::FingerprintLabel* fingerprint_ = nullptr;
    ChromeButton* assistant_;
    OpsAssistantMark* mark_;
    ChromeButton* metrics_;
};

}  // namespace virel
