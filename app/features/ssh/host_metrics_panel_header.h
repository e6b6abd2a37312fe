#pragma once

#include "app/features/ssh/host_metrics_panel_icons.h"
#include "virel_design/src/controls/edged_bar.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace virel {

namespace design {
class BusySpinner;
}

// A borderless square button of at least 32 x 32 with one glyph of 16 in textSecondary; its tooltip names what
// it does. While busy it shows a small progress circle instead and takes no clicks.
class HostMetricsHeaderButton : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int kSize = 32;

    HostMetricsHeaderButton(HostMetricsGlyph glyph, const QString& tooltip, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

    QSize sizeHint() const override { return QSize(kSize, kSize); }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    HostMetricsGlyph glyph_;
    bool busy_ = false;
    design::BusySpinner* spinner_;
};

// The panel's header, 36 high: the monitor glyph, the title "主机", refresh and close.
class HostMetricsPanelHeader : public design::EdgedBar {
    Q_OBJECT
  public:
    static constexpr int kHeight = 36;

    HostMetricsPanelHeader(std::function<void()> onRefresh, std::function<void()> onClose, QWidget* parent = nullptr);

    void setBusy(bool busy) { refresh_->setBusy(busy); }
    HostMetricsHeaderButton* refreshButton() const { return refresh_; }
    HostMetricsHeaderButton* closeButton() const { return close_; }

  private:
    HostMetricsHeaderButton* refresh_;
    HostMetricsHeaderButton* close_;
};

}  // namespace virel
