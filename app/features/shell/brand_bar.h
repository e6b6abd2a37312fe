#pragma once

#include <QWidget>

#include <functional>

namespace virel {

namespace design {
class IconButton;
}

// The header of the wide layout's assets pane: an online dot, "Velmora" over "运维工作台", and the icon
// buttons "新建" (the new-asset action), "设置" (the settings dialog) and "锁定" (the lock action), over a
// 1-px line in the border colour.
class BrandBar : public QWidget {
    Q_OBJECT
  public:
    BrandBar(std::function<void()> onLock, std::function<void()> onCreate, std::function<void()> onSettings,
             QWidget* parent = nullptr);

    design::IconButton* createButton() const { return create_; }
    design::IconButton* settingsButton() const { return settings_; }
    design::IconButton* lockButton() const { return lock_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    design::IconButton* create_;
    design::IconButton* settings_;
    design::IconButton* lock_;
};

}  // namespace virel
