#pragma once

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace virel::design {

struct VirelPalette;

enum class VirelStatus { idle, connecting, online, warning, offline };

// The dot colour of a status: idle textMuted, connecting and warning amber, online success, offline danger.
QColor statusColor(VirelStatus status, const VirelPalette& palette);

// A status dot of the given diameter. While connecting its opacity pulses between 0.55 and 1 (900 ms each way,
// endlessly); in every other status it is opaque and nothing animates. The pulse animation exists exactly
// while the status is connecting, and pauses while the dot is hidden.
class StatusPulse : public QWidget {
    Q_OBJECT
  public:
    explicit StatusPulse(VirelStatus status = VirelStatus::idle, double size = 8, QWidget* parent = nullptr);

    void setStatus(VirelStatus status);
    VirelStatus status() const { return status_; }
    void setDiameter(double size);

    bool isPulsing() const;
    // The dot's opacity right now.
    double opacity() const;
    // The running pulse, or nullptr (for tests).
    QVariantAnimation* pulseAnimation() const { return pulse_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void startPulse();
    void stopPulse();

    VirelStatus status_;
    double size_;
    QPointer<QVariantAnimation> pulse_;
};

}  // namespace virel::design
