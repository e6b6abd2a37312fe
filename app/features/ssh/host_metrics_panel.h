#pragma once

#include "app/application/metrics/host_metrics_source.h"
#include "app/application/sessions/ssh_terminal_handle.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace virel {

namespace design {
class VirelButton;
class VirelLabel;
}  // namespace design

class HostMetricsPanelHeader;
class HostMetricsSampleView;

// The SSH screen's side panel of host metrics: it polls the host over the session's own connection (one probe
// at once, then one every interval) and shows the last sample. The panel owns its collector and timer and
// borrows the handle. Deleting the panel takes it down: its timer stops and a probe still in flight is ignored.
class HostMetricsPanel : public QWidget {
    Q_OBJECT
  public:
    // Makes the sample source for a handle: the collector over its connection, or a test's stand-in.
    using SourceFactory = std::function<std::unique_ptr<HostMetricsSource>(const std::shared_ptr<SshTerminalHandle>&)>;

    enum class Body { closed, loading, sample, error };

    // interval: the time between polls (the screen passes hostMetricsPollSec); width in logical pixels.
    HostMetricsPanel(std::shared_ptr<SshTerminalHandle> handle, std::chrono::microseconds interval,
                     std::function<void()> onClose, int width, QWidget* parent = nullptr,
                     SourceFactory makeSource = {});
    ~HostMetricsPanel() override;

    // The screen's rebuild with new values. A new handle gets a new collector, drops the sample and polls at
    // once; a new interval restarts the timer; the same value changes nothing.
    void setHandle(std::shared_ptr<SshTerminalHandle> handle);
    void setInterval(std::chrono::microseconds interval);
    void setPanelWidth(int width);

    // One poll, as the timer, the refresh button and the retry button run it.
    void tick();

    const std::shared_ptr<SshTerminalHandle>& handle() const { return handle_; }
    std::chrono::microseconds interval() const { return interval_; }
    int generation() const { return generation_; }
    bool isBusy() const { return busy_; }
    bool isLoading() const { return loading_; }
    const std::optional<HostMetrics>& sample() const { return sample_; }
    const std::optional<QString>& error() const { return error_; }
    Body body() const;
    QTimer* pollTimer() { return &timer_; }
    // How often the poll timer was (re)started.
    int timerStarts() const { return timerStarts_; }
    HostMetricsPanelHeader* header() const { return header_; }
    HostMetricsSampleView* sampleView() const { return sampleView_; }
    design::VirelButton* retryButton() const { return retry_; }
    design::VirelLabel* errorLabel() const { return errorLabel_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    static QCoro::Task<void> runTick(QPointer<HostMetricsPanel> self);
    bool handleClosed() const;
    void rebuild();
    void startTimer();

    std::shared_ptr<SshTerminalHandle> handle_;
    std::chrono::microseconds interval_;
    std::function<void()> onClose_;
    SourceFactory makeSource_;
    std::unique_ptr<HostMetricsSource> collector_;
    QTimer timer_;
    std::optional<HostMetrics> sample_;
    std::optional<QString> error_;
    bool loading_ = true;
    bool busy_ = false;
    int generation_ = 0;
    int timerStarts_ = 0;
    // Raised whenever sample_ changes, so that the sample view is rebuilt only then.
    int sampleSerial_ = 0;
    int shownSample_ = -1;

    HostMetricsPanelHeader* header_;
    QStackedLayout* bodies_;
    QWidget* closedBody_;
    QWidget* loadingBody_;
    HostMetricsSampleView* sampleView_;
    QWidget* errorBody_;
    design::VirelLabel* errorLabel_;
    design::VirelButton* retry_;
};

}  // namespace virel
