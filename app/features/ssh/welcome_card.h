#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace virel {

class SshTerminalHandle;
namespace design {
class VirelButton;
class FingerprintLabel;
class VirelLabel;
}  // namespace design

// The card that greets a new SSH screen: the remote label beside a green dot, the short host-key fingerprint
// when there is one, and "进入", which calls onEnter. At most 420 wide and 80 % of the window high; its content
// scrolls when it does not fit.
class WelcomeCard : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxWidth = 420;
    static constexpr double kMaxHeightShare = 0.8;
    static constexpr int kElevation = 8;

    WelcomeCard(std::shared_ptr<SshTerminalHandle> handle, std::function<void()> onEnter, QWidget* parent = nullptr);
    ~WelcomeCard() override;

    design::VirelLabel* remoteLabel() const { return remote_; }
    // Null when the handle has no fingerprint.
    design::FingerprintLabel* fingerprintLabel() const { return fingerprint_; }
    design::VirelButton* enterButton() const { return enter_; }

    // The card's size inside an area of the given size.
    QSize sizeWithin(const QSize& area) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::shared_ptr<SshTerminalHandle> handle_;
    design::VirelLabel* remote_;
    design::FingerprintLabel* fingerprint_ = nullptr;
    design::VirelButton* enter_;
    QWidget* content_;
};

}  // namespace virel
