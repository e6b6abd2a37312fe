#pragma once

#include "virel_design/src/virel_icon.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace virel {

namespace design {
class VirelLabel;
}

// What one row of a settings list shows. Title and subtitle are plain text, whatever they hold.
struct SettingsListRowSpec {
    // Painted in the accent colour before the texts; none when null.
    design::VirelIcon leading;
    QString title;
    QFont titleFont;
    // Muted, under the title.
    QString subtitle;
    QFont subtitleFont;
    // 0: as many lines as it takes.
    int subtitleMaxLines = 0;
    // The bin's tooltip.
    QString deleteLabel;
};

// A row of the credential and host-key lists: the optional leading icon, the title, the subtitle and a bin in
// the danger colour at the end, which calls onDelete.
class SettingsListRow : public QWidget {
    Q_OBJECT
  public:
    SettingsListRow(const SettingsListRowSpec& spec, std::function<void()> onDelete, QWidget* parent = nullptr);

    const design::VirelIcon& leadingIcon() const { return leading_; }
    design::VirelLabel* titleLabel() const { return title_; }
    design::VirelLabel* subtitleLabel() const { return subtitle_; }
    QAbstractButton* deleteButton() const { return delete_; }

  private:
    design::VirelIcon leading_;
    design::VirelLabel* title_;
    design::VirelLabel* subtitle_;
    QAbstractButton* delete_;
};

}  // namespace virel
