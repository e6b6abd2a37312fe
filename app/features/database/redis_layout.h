#pragma once

#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QListWidget;
class QListWidgetItem;

namespace virel {

class BusyBanner;
class DbFilterField;
class ErrorBanner;
class ResultGrid;
namespace design {
class IconButton;
class VirelButton;
}  // namespace design

// What the Redis layout shows; the screen holds all of it.
struct RedisLayoutState {
    QStringList keys;
    bool busy = false;
    QString command;
    // The last reply, and a number that moves on with every reply stored, so the grid takes a new one only then.
    const std::optional<QVariant>* reply = nullptr;
    quint64 replyGeneration = 0;
};

// The database screen of a Redis session: the key pane (240 wide: "Keys" with a refresh button that works also
// while busy, then the keys in monospaced "Consolas" 12), a 1-pixel divider, and the command area: the screen's
// busy and error banners, the "执行" row, the one-line command field and the reply as a grid of one column
// "result" and one row. A tap on a key only writes "GET <key>" into the field. It holds nothing of its own
// beyond its controls: the screen gives it what to show and hears of every action.
class RedisLayout : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kKeyPaneWidth = 240;

    struct Actions {
        std::function<void()> refresh;
        std::function<void(const QString& key)> pickKey;
        std::function<void(const QString& text)> edit;
        std::function<void()> run;
    };

    // The banners are the screen's own, placed here above the run row.
    RedisLayout(Actions actions, BusyBanner* busyBanner, ErrorBanner* errorBanner, QWidget* parent = nullptr);

    void present(const RedisLayoutState& state);

    design::IconButton* refreshButton() const { return refresh_; }
    QListWidget* keyList() const { return keys_; }
    design::VirelButton* runButton() const { return run_; }
    DbFilterField* commandField() const { return field_; }
    ResultGrid* grid() const { return grid_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void applyPalette();

    Actions actions_;
    design::IconButton* refresh_;
    QListWidget* keys_;
    design::VirelButton* run_;
    DbFilterField* field_;
    ResultGrid* grid_;
    QStringList shownKeys_;
    std::optional<quint64> gridGeneration_;
    bool busy_ = false;
    bool presented_ = false;
};

}  // namespace virel
