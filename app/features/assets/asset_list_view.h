#pragma once

#include "app/features/assets/asset_card.h"
#include "app/features/assets/asset_list_model.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>

#include <memory>
#include <vector>

namespace virel {

namespace design {
class SectionHeader;
}

// The grouped list: for each group a section header (title, count, kind colour) followed by its cards. Only
// the rows in view and a margin of one view height above and below have widgets; they are taken from a small
// pool and bound to other assets as the list scrolls, so the number of widgets does not grow with the assets.
// Rows not measured yet count with the height of the last measured card; at the end of the list the view stays at
// the end while the rows there are measured, so the bar's end is the last card's.
class AssetListView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit AssetListView(AssetCard::Handler handler = {}, QWidget* parent = nullptr);

    // fromTop: the list starts at its first row (a new query or filter); otherwise it keeps its position.
    void setContent(std::shared_ptr<const AssetListSource> source, AssetListResult result, bool fromTop = false);

    // The widgets alive now (for tests that the list stays lazy, and to find a card).
    QList<AssetCard*> cardsInView() const;
    QList<design::SectionHeader*> headersInView() const;
    AssetCard* cardFor(const QString& assetId) const;
    int rowCount() const { return static_cast<int>(rows_.size()); }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    struct Row {
        int group;  // index in result_.groups
        int asset;  // source index; -1 for the group's header
        int height = 0;
        bool measured = false;
    };

    void layoutRows();
    int rowWidth() const;
    QWidget* widgetFor(int row);
    void release(int row);

    AssetCard::Handler handler_;
    std::shared_ptr<const AssetListSource> source_;
    AssetListResult result_;
    std::vector<Row> rows_;
    QHash<int, QWidget*> live_;  // row -> widget
    QList<AssetCard*> freeCards_;
    QList<design::SectionHeader*> freeHeaders_;
    int estimate_ = 150;
    int headerHeight_ = 0;
    int lastWidth_ = -1;
    bool laying_ = false;
};

}  // namespace virel
