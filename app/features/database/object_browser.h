#pragma once

#include "app/features/database/object_tree_model.h"

#include <QListView>
#include <QWidget>

#include <functional>

class QLineEdit;
class QStackedLayout;
class QTimer;
class QVariantAnimation;

namespace virel {

namespace design {
class IconButton;
class VirelLabel;
}  // namespace design

// The list of the object browser: every line painted by one delegate, no widget per line. Its tooltips come
// from its own 400 ms timer (Qt's delay is one setting for the whole style), and a spinner turns on the roots
// being listed.
class ObjectListView : public QListView {
    Q_OBJECT
  public:
    static constexpr int kTooltipDelayMs = 400;
    static constexpr int kRootHeight = 30;
    static constexpr int kTableHeight = 28;
    static constexpr int kTableIndent = 28;

    ObjectListView(ObjectTreeModel* model, bool mysqlLook, QWidget* parent = nullptr);

    // The angle of the spinners, in degrees.
    double spinAngle() const { return angle_; }
    bool isSpinning() const;
    // The line whose tooltip is due or shown, or -1.
    int tooltipRow() const { return tooltipRow_; }
    QTimer* tooltipTimer() const { return tooltipTimer_; }
    // The text of the last tooltip this view showed.
    const QString& shownTooltip() const { return shownTooltip_; }
    void syncSpinner();

  protected:
    bool viewportEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void showTooltip();

    ObjectTreeModel* model_;
    QVariantAnimation* spin_;
    double angle_ = 0;
    QTimer* tooltipTimer_;
    int tooltipRow_ = -1;
    QString shownTooltip_;
};

// The left pane of the database screen: "对象浏览器" with a refresh button (disabled while busy), the filter
// field and the list of roots and their tables. It holds no state of its own: the screen gives it what to show
// and hears of every tap.
class ObjectBrowser : public QWidget {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> refresh;
        std::function<void(const QString& root)> expand;
        std::function<void(const QString& root, const QString& table)> open;
        // Every change of the filter field, untrimmed.
        std::function<void(const QString& text)> filter;
    };

    ObjectBrowser(Actions actions, bool mysqlLook, QWidget* parent = nullptr);

    void present(const ObjectTreeState& state, bool busy);

    ObjectTreeModel* model() const { return model_; }
    ObjectListView* list() const { return list_; }
    QLineEdit* filterField() const { return filter_; }
    design::IconButton* refreshButton() const { return refresh_; }
    // "加载中…" or "无对象" while nothing is listed, else hidden.
    design::VirelLabel* emptyLabel() const { return empty_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void onClicked(const QModelIndex& index);

    Actions actions_;
    ObjectTreeModel* model_;
    ObjectListView* list_;
    QLineEdit* filter_;
    design::IconButton* refresh_;
    design::VirelLabel* empty_;
    QStackedLayout* body_;
};

}  // namespace virel
