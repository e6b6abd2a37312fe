#pragma once

#include <QDialog>
#include <QSize>

#include <functional>

class QAbstractButton;
class QPropertyAnimation;

namespace virel {

// A dialog of the shell: it covers the shell's window with a scrim and shows its content on a card in the
// surface colour (or a transparent one for a page with a frame of its own), centred; a press on the scrim, Escape or
// closing it rejects. Open it with open() and wait for it with design::dialogOutcome: the shell never runs a nested
// event loop. Parented to the shell, it goes when a lock takes the shell down.
class ShellDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kInset = 24;
    static constexpr int kInsetAnimationMs = 100;

    // How the card is drawn.
    enum class CardFrame {
        // A card in the surface colour with a 1-px border.
        surface,
        // A transparent card for a page that draws its own frame; when the window around it changes size, the
        // card moves to its new place in 100 ms.
        page,
    };

    // cardSize: the card's size in a window of the given size.
    ShellDialog(QWidget* content, std::function<QSize(QSize window)> cardSize, QWidget* parent,
                CardFrame frame = CardFrame::surface);

    CardFrame cardFrame() const { return frame_; }

    // Shows the dialog without Qt's window modality, as design::showModal does (design::showWithoutModality).
    void open() override;

    QWidget* card() const { return card_; }
    QWidget* content() const { return content_; }

    // The card of the settings dialog: at most 480 wide and 88 % of the window high, inside a 24-px inset.
    static QSize settingsCardSize(QSize window);
    // The card of the cloud sync dialog: 480 x 420, inside the same inset.
    static QSize cloudSyncCardSize(QSize window);
    // A card at most maxWidth wide and heightPercent of the window high, inside the inset. A content that does
    // not grow vertically keeps its own height below that limit.
    static QSize pageCardSize(QSize window, const QWidget* content, int maxWidth, int heightPercent);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    // Covers the parent's window and places the card; animated: a page card moves there in 100 ms.
    void coverWindow(bool animated);
    // The window is only its card: the card's rectangle, or a chamfered page's outline.
    void maskToCard();

    QWidget* card_;
    QWidget* content_;
    std::function<QSize(QSize)> cardSize_;
    CardFrame frame_;
    QPropertyAnimation* insetAnimation_ = nullptr;
};

// The first-run offer "云端配置": "稍后" and a press outside reject, the filled "同步" accepts.
class CloudOfferDialog : public ShellDialog {
    Q_OBJECT
  public:
    explicit CloudOfferDialog(QWidget* parent);

    QAbstractButton* laterButton() const { return later_; }
    QAbstractButton* syncButton() const { return sync_; }

  private:
    QAbstractButton* later_ = nullptr;
    QAbstractButton* sync_ = nullptr;
};

}  // namespace virel
