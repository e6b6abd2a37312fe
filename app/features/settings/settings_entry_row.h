#pragma once

#include "virel_design/src/virel_icon.h"

#include <QAbstractButton>

#include <functional>

namespace virel {

namespace design {
class InkEffect;
}

// A row of the settings page that opens another screen: a leading icon, the title filling the row and a trailing
// icon (a chevron unless told otherwise). The whole row is the tap target.
class SettingsEntryRow : public QAbstractButton {
    Q_OBJECT
  public:
    SettingsEntryRow(const QString& title, design::VirelIcon leading, std::function<void()> onTap,
                     design::VirelIcon trailing = design::VirelIcon::material(QStringLiteral("chevron_right")),
                     QWidget* parent = nullptr);

    QString title() const { return text(); }
    const design::VirelIcon& trailingIcon() const { return trailing_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    design::VirelIcon leading_;
    design::VirelIcon trailing_;
    design::InkEffect* ink_;
};

}  // namespace virel
