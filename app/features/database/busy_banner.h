#pragma once

#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

namespace virel {

namespace design {
class BusySpinner;
class IconButton;
class VirelLabel;
}  // namespace design

// The strip shown while the database screen is busy: a spinner, the operation's label and elapsed time, and a
// stop button. Below 2 whole seconds it is in the accent look, from then on amber.
class BusyBanner : public QWidget {
    Q_OBJECT
  public:
    explicit BusyBanner(std::function<void()> onStop, QWidget* parent = nullptr);

    void present(const QString& label, std::chrono::milliseconds elapsed);
    QString text() const;
    bool isAmber() const { return amber_; }
    design::IconButton* stopButton() const { return stop_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    design::BusySpinner* spinner_;
    design::VirelLabel* text_;
    design::IconButton* stop_;
    bool amber_ = false;
};

}  // namespace virel
