#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

namespace virel {

namespace design {
class IconButton;
class VirelIcon;
}  // namespace design

// One destination of the bottom navigation bar: an icon over its label, with the selection indicator behind
// the icon while selected.
class NavDestination : public QAbstractButton {
    Q_OBJECT
  public:
    NavDestination(const QString& label, const QString& iconName, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    const QString& iconName() const { return iconName_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString iconName_;
    bool selected_ = false;
};

// The narrow layout: an app bar with "Velmora" over "运维工作台" and the actions "新建资产" and "锁定"; the
// three areas stacked, all kept built, only the selected one visible (0 assets, 1 sessions, 2 settings); and
// the bottom navigation bar "资产", "会话", "设置". The selected tab is the caller's: choosing a destination
// only reports it, and setSelectedTab shows it.
class NarrowShell : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kAssetsTab = 0;
    static constexpr int kSessionsTab = 1;
    static constexpr int kSettingsTab = 2;
    static constexpr int kAppBarHeight = 56;
    static constexpr int kNavBarHeight = 64;

    // settingsPage: the third area (nullptr: an empty surface); the other two areas are slots the caller
    // moves its widgets into.
    NarrowShell(std::function<void()> onCreate, std::function<void()> onLock, std::function<void(int)> onTabChosen,
                QWidget* settingsPage, QWidget* parent = nullptr);

    void setSelectedTab(int tab);
    int selectedTab() const { return selected_; }

    // Holders that lay out the one widget placed in them over their whole area.
    QWidget* assetsSlot() const { return areas_[kAssetsTab]; }
    QWidget* sessionsSlot() const { return areas_[kSessionsTab]; }
    QWidget* settingsArea() const { return areas_[kSettingsTab]; }
    QWidget* appBar() const { return appBar_; }
    QWidget* navigationBar() const { return navBar_; }
    NavDestination* destination(int tab) const { return destinations_.value(tab); }
    design::IconButton* createButton() const { return create_; }
    design::IconButton* lockButton() const { return lock_; }

  private:
    QWidget* appBar_;
    QWidget* navBar_;
    QList<QWidget*> areas_;
    QList<NavDestination*> destinations_;
    design::IconButton* create_;
    design::IconButton* lock_;
    int selected_ = kAssetsTab;
};

}  // namespace virel
