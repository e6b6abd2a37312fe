/*
 * Polls a host for metrics and switches between four bodies by the outcome. The timer, the refresh
 * button and the retry button run tick(), which starts the runTick() coroutine unless a probe is
 * running or the handle is closed. runTick() awaits the collector and stores a sample or an error;
 * rebuild() then maps that state to the header, the retry button and the visible body. A change of
 * state shows only once rebuild() has run.
 */
#include "app/features/ssh/host_metrics_panel.h"

#include "app/application/metrics/host_metrics_collector.h"
#include "app/features/ssh/host_metrics_panel_header.h"
#include "app/features/ssh/host_metrics_panel_sample_view.h"
#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace virel {

namespace {

const QString kFailed = QStringLiteral("采集失败");

std::unique_ptr<HostMetricsSource> collectorFor(const std::shared_ptr<SshTerminalHandle>& handle) {
    // Without a handle the collector gets a null client, but tick() does not ask it then, because
    // handleClosed() is true for a null handle.
    return std::make_unique<HostMetricsCollector>(handle ? handle->client() : nullptr);
}

// Equal stretches above and below keep the group in the middle. The number in each pair is the gap
// above that widget, so {retry_, 12} sits 12 px under the error label.
QWidget* centred(QWidget* parent, std::initializer_list<std::pair<QWidget*, int>> items) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    column->addStretch(1);
    for (const auto& [widget, gapBefore] : items) {
        if (gapBefore > 0) column->addSpacing(gapBefore);
        column->addWidget(widget, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return box;
}

}  // namespace

HostMetricsPanel::HostMetricsPanel(std::shared_ptr<SshTerminalHandle> handle, std::chrono::microseconds interval,
                                   std::function<void()> onClose, int width, QWidget* parent, SourceFactory makeSource)
    : QWidget(parent),
      handle_(std::move(handle)),
      interval_(interval),
      onClose_(std::move(onClose)),
      makeSource_(makeSource ? std::move(makeSource) : SourceFactory(collectorFor)) {
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    // The 1-px border line along the left edge is painted; the content starts right of it.
    column->setContentsMargins(1, 0, 0, 0);
    column->setSpacing(0);
    header_ = new HostMetricsPanelHeader([this] { tick(); },
                                         [this] {
                                             if (onClose_) onClose_();
                                         },
                                         this);
    column->addWidget(header_);

    bodies_ = new QStackedLayout;
    auto* closedText = new design::VirelLabel(QStringLiteral("会话已断开"), design::interfaceFont(12),
                                              design::VirelColorRole::danger, this);
    closedBody_ = centred(this, {{closedText, 0}});
    loadingBody_ = centred(this, {{new design::BusySpinner(22, 2.0, design::VirelColorRole::accent, this), 0}});
    sampleView_ = new HostMetricsSampleView(this);
    errorLabel_ = new design::VirelLabel(kFailed, design::interfaceFont(12), design::VirelColorRole::amber, this);
    retry_ = new design::VirelButton(
        QStringLiteral("重试"), [this] { tick(); }, design::VirelButtonVariant::ghost);
    errorBody_ = centred(this, {{errorLabel_, 0}, {retry_, 12}});
    for (QWidget* body : {closedBody_, loadingBody_, static_cast<QWidget*>(sampleView_), errorBody_}) {
        bodies_->addWidget(body);
    }
    column->addLayout(bodies_, 1);

    // The collector and the child widgets must exist before the first rebuild() and tick(). The
    // explicit tick() probes at once, where the timer alone would wait a whole interval.
    collector_ = makeSource_(handle_);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    rebuild();
    tick();
    startTimer();
}

HostMetricsPanel::~HostMetricsPanel() {
    timer_.stop();
    // A probe still in flight finds its tick outdated.
    ++generation_;
}

bool HostMetricsPanel::handleClosed() const { return !handle_ || handle_->isRemoteClosed() || handle_->isDisposed(); }

void HostMetricsPanel::startTimer() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(interval_);
    // The cast cuts off fractions, so 500 µs becomes 0 ms, and a QTimer of 0 ms fires on every
    // turn of the event loop. Hence the floor of 1 ms.
    timer_.start(std::max(ms, std::chrono::milliseconds(1)));
    ++timerStarts_;
}

void HostMetricsPanel::setHandle(std::shared_ptr<SshTerminalHandle> handle) {
    if (handle == handle_) return;
    handle_ = std::move(handle);
    collector_ = makeSource_(handle_);
    sample_.reset();
    // Raised for the emptied sample too, so that rebuild() also clears the old host's figures from
    // the view.
    ++sampleSerial_;
    error_.reset();
    loading_ = true;
    rebuild();
    // Not a new generation: a probe of the old handle still in flight makes this tick a no-op and is applied
    // when it arrives; the next timer tick then probes the new handle.
    tick();
}

void HostMetricsPanel::setInterval(std::chrono::microseconds interval) {
    if (interval == interval_) return;
    interval_ = interval;
    startTimer();
}

void HostMetricsPanel::setPanelWidth(int width) { setFixedWidth(width); }

void HostMetricsPanel::tick() {
    // Ticks during a slow probe are dropped, not queued: at a 5 s interval a probe of 12 s
    // swallows the ticks at 5 s and 10 s.
    if (handleClosed() || busy_) {
        // A closed session shows its text from the next tick on (the handle tells no one else here).
        rebuild();
        return;
    }
    runTick(QPointer<HostMetricsPanel>(this));
}

// Static and on a QPointer, because the panel can be deleted while the probe is awaited. The
// caller drops the returned task; a QCoro task starts at once and runs on without it.
QCoro::Task<void> HostMetricsPanel::runTick(QPointer<HostMetricsPanel> self) {
    const int generation = ++self->generation_;
    self->busy_ = true;
    self->rebuild();
    std::optional<HostMetrics> result;
    bool failed = false;
    // Covers a throw from collect() itself as well as one from the awaited task. Only a local flag
    // is set here, so no member is touched before the check below.
    try {
        QCoro::Task<std::optional<HostMetrics>> probing = self->collector_->collect();
        result = co_await std::move(probing);
    } catch (...) {
        failed = true;
    }
    // The null test must come first, since the generation is read through the same pointer.
    if (!self || self->generation_ != generation) co_return;
    if (failed) {
        // sample_ is kept, so after an earlier success body() goes on showing the old figures and
        // the error text stays hidden.
        self->error_ = kFailed;
        self->loading_ = false;
        self->busy_ = false;
        self->rebuild();
    } else if (result) {
        self->sample_ = std::move(result);
        ++self->sampleSerial_;
        self->error_.reset();
        self->loading_ = false;
        self->busy_ = false;
        // An empty result is neither a sample nor a failure: loading_ and error_ stay as they
        // were, so an empty first answer leaves the loading body up until a later poll.
        self->rebuild();
    } else if (self->busy_) {
        self->busy_ = false;
        self->rebuild();
    }
}

// The order of the tests sets the precedence: a closed session hides even a good sample, and a
// sample outranks a later error.
HostMetricsPanel::Body HostMetricsPanel::body() const {
    if (handleClosed()) return Body::closed;
    if (loading_ && !sample_) return Body::loading;
    if (sample_ || !error_) return Body::sample;
    return Body::error;
}

void HostMetricsPanel::rebuild() {
    header_->setBusy(busy_);
    // While a probe runs the retry button holds an empty callback; the rebuild() that ends the
    // probe puts tick() back.
    retry_->setOnPressed(busy_ ? std::function<void()>() : std::function<void()>([this] { tick(); }));
    errorLabel_->setText(error_.value_or(QString()));
    switch (body()) {
        case Body::closed:
            bodies_->setCurrentWidget(closedBody_);
            break;
        case Body::loading:
            bodies_->setCurrentWidget(loadingBody_);
            break;
        case Body::sample:
            bodies_->setCurrentWidget(sampleView_);
            break;
        case Body::error:
            bodies_->setCurrentWidget(errorBody_);
            break;
    }
    // shownSample_ starts at -1 and the serial at 0, so the first rebuild() hands over the empty
    // sample. Rebuilds that only flip busy_ leave the view alone.
    if (shownSample_ != sampleSerial_) {
        shownSample_ = sampleSerial_;
        sampleView_->setSample(sample_);
    }
}

void HostMetricsPanel::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    // The fill covers the whole widget, so the border strip has to be painted after it.
    p.fillRect(rect(), palette.panel());
    p.fillRect(QRect(0, 0, 1, height()), palette.border());
}

}  // namespace virel
