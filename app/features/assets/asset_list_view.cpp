/*
 * Shows a grouped list while keeping widgets only for the rows near the viewport. setContent
 * flattens the filter result into rows, each group's header followed by its cards; layoutRows then
 * finds the rows in range, gets their widgets from widgetFor, measures the cards, gives back the
 * others through release and places what remains. Resizing and scrolling run the same layoutRows.
 * Hidden widgets wait in the two free lists until a row needs one.
 */
#include "app/features/assets/asset_list_view.h"

#include "app/features/assets/asset_type_ui.h"
#include "virel_design/src/controls/section_header.h"
#include "virel_design/src/virel_asset_kind.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace virel {
namespace {

constexpr int kListSide = 12;
constexpr int kListGap = 8;
constexpr int kGroupGap = 12;
constexpr int kMaxPasses = 4;

}  // namespace

AssetListView::AssetListView(AssetCard::Handler handler, QWidget* parent)
    : QAbstractScrollArea(parent), handler_(std::move(handler)) {
    setObjectName(QStringLiteral("assetListView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    headerHeight_ = design::SectionHeader(QStringLiteral("X"), 0, Qt::white).sizeHint().height();
}

// Pooling the old widgets comes first because live_ is keyed by row numbers, which mean other rows
// once rows_ is rebuilt. Card heights start again from the current estimate, while header rows
// count as measured.
void AssetListView::setContent(std::shared_ptr<const AssetListSource> source, AssetListResult result, bool fromTop) {
    for (auto it = live_.begin(); it != live_.end(); ++it) {
        it.value()->hide();
        if (auto* card = qobject_cast<AssetCard*>(it.value())) {
            freeCards_.append(card);
        } else {
            freeHeaders_.append(static_cast<design::SectionHeader*>(it.value()));
        }
    }
    live_.clear();
    source_ = std::move(source);
    result_ = std::move(result);
    rows_.clear();
    for (int g = 0; g < static_cast<int>(result_.groups.size()); ++g) {
        rows_.push_back(Row{g, -1, headerHeight_, true});
        for (int asset : result_.groups[static_cast<std::size_t>(g)].rows) rows_.push_back(Row{g, asset, estimate_});
    }
    if (fromTop) {
        // With its signals blocked the bar does not trigger scrollContentsBy here; the one
        // layoutRows call below does the work.
        const QSignalBlocker blocker(verticalScrollBar());
        verticalScrollBar()->setValue(0);
    }
    layoutRows();
}

int AssetListView::rowWidth() const { return std::max(0, viewport()->width() - 2 * kListSide); }

QWidget* AssetListView::widgetFor(int row) {
    if (QWidget* w = live_.value(row)) return w;
    const Row& r = rows_[static_cast<std::size_t>(row)];
    const AssetGroup& group = result_.groups[static_cast<std::size_t>(r.group)];
    QWidget* widget = nullptr;
    if (r.asset < 0) {
        design::SectionHeader* header = freeHeaders_.isEmpty() ? nullptr : freeHeaders_.takeLast();
        const QColor color = design::assetKindInfo(assetKind(group.type)).color;
        if (!header) {
            header = new design::SectionHeader(assetGroupTitle(group.type), 0, color, viewport());
        } else {
            header->setTitle(assetGroupTitle(group.type));
            header->setColor(color);
        }
        header->setCount(static_cast<int>(group.rows.size()));
        widget = header;
    } else {
        // A card that showed this asset before is bound again at no cost.
        const QString& id = source_->assets[r.asset].id;
        AssetCard* card = nullptr;
        for (qsizetype i = 0; i < freeCards_.size(); ++i) {
            if (freeCards_[i]->data().asset.id == id) {
                card = freeCards_.takeAt(i);
                break;
            }
        }
        if (!card && !freeCards_.isEmpty()) card = freeCards_.takeLast();
        if (!card) card = new AssetCard(handler_, viewport());
        card->setData(assetCardData(*source_, result_, r.asset));
        widget = card;
    }
    live_.insert(row, widget);
    return widget;
}

// The widget is hidden, not deleted, and a card keeps its data, which lets widgetFor recognise it
// by asset id later. A row without a widget is ignored.
void AssetListView::release(int row) {
    QWidget* w = live_.take(row);
    if (!w) return;
    w->hide();
    if (auto* card = qobject_cast<AssetCard*>(w)) {
        freeCards_.append(card);
    } else {
        freeHeaders_.append(static_cast<design::SectionHeader*>(w));
    }
}

void AssetListView::layoutRows() {
    // setRange and setValue below can reach scrollContentsBy and so this method again; the nested
    // call returns at once, and the placement reads the bar only after both.
    if (laying_) return;
    laying_ = true;
    const int width = rowWidth();
    // Card heights depend on the width, so a new width discards them all. lastWidth_ starts at -1,
    // which rowWidth never returns, so the first layout takes this branch.
    if (width != lastWidth_) {
        for (Row& r : rows_) {
            if (r.asset >= 0) {
                r.measured = false;
                r.height = estimate_;
            }
        }
        lastWidth_ = width;
    }
    const int count = static_cast<int>(rows_.size());
    std::vector<int> offsets(static_cast<std::size_t>(count) + 1, 0);
    auto computeOffsets = [&] {
        // With headers of 30 and cards of 150, a header and one card start at 8 and 46, and the
        // next group's header at 204 + 12 = 216. The extra last entry is the total height.
        int y = kListGap;
        for (int i = 0; i < count; ++i) {
            const Row& r = rows_[static_cast<std::size_t>(i)];
            if (r.asset < 0 && i > 0) y += kGroupGap;
            offsets[static_cast<std::size_t>(i)] = y;
            y += r.height + kListGap;
        }
        offsets[static_cast<std::size_t>(count)] = y;
    };
    const int viewHeight = viewport()->height();
    // At the end (the bar dragged there): the rows there are measured from the end, and the view stays at the
    // end of what they measure. Measured from the bar's old value instead, rows taller than the estimate would
    // leave the last ones below the bar's end.
    QScrollBar* bar = verticalScrollBar();
    // The value > 0 test keeps a list that fits the view, where value and maximum are both 0, from
    // counting as scrolled to its end.
    const bool atEnd = bar->value() > 0 && bar->value() >= bar->maximum();
    QList<int> inRange;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        computeOffsets();
        const int top =
            atEnd ? std::max(0, offsets[static_cast<std::size_t>(count)] - viewHeight) : verticalScrollBar()->value();
        const int from = top - viewHeight;
        const int to = top + 2 * viewHeight;
        // The first row that ends below from.
        auto first = std::upper_bound(offsets.begin(), offsets.begin() + count, from);
        // Stepping back one includes the row that straddles from: with offsets 8, 46 and 204 and
        // from at 100, upper_bound finds index 2, so the start is row 1, which covers 46 to 196.
        int start = std::max(0, static_cast<int>(first - offsets.begin()) - 1);
        inRange.clear();
        bool changed = false;
        for (int i = start; i < count && offsets[static_cast<std::size_t>(i)] < to; ++i) {
            inRange.append(i);
            QWidget* w = widgetFor(i);
            Row& r = rows_[static_cast<std::size_t>(i)];
            if (r.asset >= 0 && !r.measured) {
                const int h = w->heightForWidth(width);
                r.measured = true;
                estimate_ = h;
                if (h != r.height) {
                    r.height = h;
                    changed = true;
                }
            }
        }
        if (!changed) break;
    }
    const QList<int> liveRows = live_.keys();
    for (int row : liveRows) {
        if (!inRange.contains(row)) release(row);
    }
    // The last pass may have changed heights after its offsets were computed, so they are computed
    // once more before the range and the positions use them.
    computeOffsets();
    verticalScrollBar()->setPageStep(viewHeight);
    verticalScrollBar()->setRange(0, std::max(0, offsets[static_cast<std::size_t>(count)] - viewHeight));
    if (atEnd) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    const int top = verticalScrollBar()->value();
    for (int row : std::as_const(inRange)) {
        QWidget* w = live_.value(row);
        if (!w) continue;
        const Row& r = rows_[static_cast<std::size_t>(row)];
        w->setGeometry(kListSide, offsets[static_cast<std::size_t>(row)] - top, width, r.height);
        w->show();
    }
    laying_ = false;
}

void AssetListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutRows();
}

// The deltas are ignored: rows are placed from the bar's current value, and scrolling may need
// other widgets.
void AssetListView::scrollContentsBy(int, int) { layoutRows(); }

// Includes the cards in the margins above and below the view, in no particular order, since live_
// is a hash.
QList<AssetCard*> AssetListView::cardsInView() const {
    QList<AssetCard*> out;
    for (QWidget* w : live_) {
        if (auto* card = qobject_cast<AssetCard*>(w)) out.append(card);
    }
    return out;
}

QList<design::SectionHeader*> AssetListView::headersInView() const {
    QList<design::SectionHeader*> out;
    for (QWidget* w : live_) {
        if (auto* header = qobject_cast<design::SectionHeader*>(w)) out.append(header);
    }
    return out;
}

AssetCard* AssetListView::cardFor(const QString& assetId) const {
    for (AssetCard* card : cardsInView()) {
        if (card->data().asset.id == assetId) return card;
    }
    return nullptr;
}

}  // namespace virel
