#pragma once

#include "app/features/assets/asset_list_model.h"
#include "app/features/assets/asset_quick_actions.h"
#include "virel_design/src/virel_color.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QMenu;
class QVBoxLayout;

namespace virel {

namespace design {
class QuickActionBar;
class TypeBadge;
class VirelButton;
class VirelLabel;
}  // namespace design

class ClampedText;

// One asset of the list: kind badge, name and the "更多" menu ("编辑", "删除"); the address line; the linked host
// or panels; up to two lines of notes; the tags; the quick actions. The card only reports what was asked
// (handler): the assets screen runs it, so that a dialog or notice does not depend on this card, which the list
// reuses for another asset as soon as it scrolls away. Every asset text is drawn as plain text.
class AssetCard : public QWidget {
    Q_OBJECT
  public:
    using Handler = std::function<void(const AssetCardData& data, AssetCardCommand command)>;

    explicit AssetCard(Handler handler, QWidget* parent = nullptr);

    void setData(AssetCardData data);
    const AssetCardData& data() const { return data_; }

    // What the card shows ("" for a line it leaves out), for tests and the list.
    QString nameText() const;
    QString addressText() const;
    QString linkedHostText() const;
    QString linkedPanelsText() const;
    QStringList tagTexts() const;
    QList<design::VirelButton*> actionButtons() const;
    QAbstractButton* menuButton() const { return menuButton_; }
    // Runs a menu item as if picked: "edit" or "delete".
    void pickMenuItem(const QString& value);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void rebuildActions();
    void rebuildTags();
    void run(AssetCardCommand command);

    Handler handler_;
    AssetCardData data_;
    bool bound_ = false;
    QVBoxLayout* column_;
    design::TypeBadge* badge_;
    design::VirelLabel* name_;
    QAbstractButton* menuButton_;
    QMenu* menu_;
    design::VirelLabel* address_;
    design::VirelLabel* linkedHost_;
    design::VirelLabel* linkedPanels_;
    ClampedText* notes_;
    QWidget* tagsRow_;
    QList<design::VirelLabel*> tags_;
    design::QuickActionBar* actions_ = nullptr;
    std::optional<AssetType> actionsType_;
};

// Text clamped to a number of lines, the last one cut with an ellipsis; plain text, in a palette colour.
class ClampedText : public QWidget {
    Q_OBJECT
  public:
    ClampedText(int maxLines, const QFont& font, design::VirelColor color, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The lines shown at the width, the last one elided when the text goes on.
    QStringList lines(int width) const;

    int maxLines_;
    QFont font_;
    design::VirelColor color_;
    QString text_;
};

}  // namespace virel
