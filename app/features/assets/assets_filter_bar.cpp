#include "app/features/assets/assets_filter_bar.h"

#include "app/core/di/provider_container.h"
#include "app/features/assets/asset_providers.h"
#include "app/features/assets/asset_type_ui.h"
#include "virel_design/src/controls/category_chip.h"
#include "virel_design/src/controls/icon_mark.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/virel_asset_kind.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace virel {
namespace {

// A row of chips that scrolls sideways when it is wider than the page. The wheel scrolls it sideways too: its
// bar is a few pixels high, and chips past the page's edge were reachable only by dragging it.
class ChipRowArea : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;

  protected:
    void wheelEvent(QWheelEvent* event) override {
        QScrollBar* bar = horizontalScrollBar();
        const QPoint pixels = event->pixelDelta();
        const QPoint angle = event->angleDelta();
        if (bar->maximum() <= 0 || angle.x() != 0 || angle.y() == 0) {
            QScrollArea::wheelEvent(event);
            return;
        }
        // Turned towards the user (a negative delta), the row moves on to its later chips. A touchpad's pixels
        // are taken as they are; a wheel's notches of 120 as the lines of a notch, each a bar step.
        int by = 0;
        if (!pixels.isNull()) {
            by = -pixels.y();
        } else {
            wheelRest_ += angle.y();
            const int notches = wheelRest_ / 120;
            wheelRest_ -= notches * 120;
            by = -notches * QApplication::wheelScrollLines() * bar->singleStep();
        }
        bar->setValue(bar->value() + by);
        event->accept();
    }

  private:
    int wheelRest_ = 0;
};

QScrollArea* chipRow(QWidget* content, QWidget* parent) {
    auto* area = new ChipRowArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return area;
}

QHBoxLayout* chipLayout(QWidget* content) {
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(AssetsFilterBar::kSide, 0, AssetsFilterBar::kSide, 0);
    row->setSpacing(8);
    return row;
}

void fitHeight(QScrollArea* area) {
    const int chips = area->widget()->sizeHint().height();
    // Room for the bar below the chips when the row is wider than the page.
    area->setFixedHeight(chips + area->horizontalScrollBar()->sizeHint().height() + 2);
}

}  // namespace

AssetsFilterBar::AssetsFilterBar(ProviderContainer& container, std::function<void()> onCreate, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("assetsFilterBar"));
    // As tall as its shown rows: the list below takes the rest of the page.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(kSide, 0, kSide, 0);
    top->setSpacing(8);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("assetSearch"));
    search_->setPlaceholderText(QStringLiteral("搜索名称 / 主机 / 备注"));
    search_->setTextMargins(24, 0, 0, 0);
    search_->setMinimumHeight(34);
    auto* icon = new design::IconMark(design::VirelIcon::material(QStringLiteral("search")), 16,
                                      design::VirelColorRole::textSecondary, search_);
    icon->setGeometry(8, 9, 16, 16);
    create_ = new design::VirelButton(QStringLiteral("新建"), std::move(onCreate), design::VirelButtonVariant::primary,
                                      design::VirelIcon::material(QStringLiteral("add")));
    top->addWidget(search_, 1);
    top->addWidget(create_);
    column->addLayout(top);

    auto* categories = new QWidget;
    QHBoxLayout* categoryLayout = chipLayout(categories);
    for (AssetCategoryFilter filter : kAssetCategoryFilters) {
        auto* chip = new design::CategoryChip(
            categoryLabel(filter), false,
            [this, filter] {
                container_.set(assetCategoryProvider, filter);
                if (filter != AssetCategoryFilter::database) {
                    container_.set(assetDbSubFilterProvider, std::optional<AssetType>());
                }
            },
            std::nullopt, categoryIcon(filter));
        categoryLayout->addWidget(chip);
        categoryChips_.append(chip);
    }
    categoryLayout->addStretch(1);
    categoryRow_ = chipRow(categories, this);
    fitHeight(categoryRow_);
    column->addWidget(categoryRow_);

    auto* databases = new QWidget;
    QHBoxLayout* databaseLayout = chipLayout(databases);
    auto* allDatabases = new design::CategoryChip(
        QStringLiteral("全部库"), false,
        [this] { container_.set(assetDbSubFilterProvider, std::optional<AssetType>()); },
        design::VirelColorRole::amber);
    databaseLayout->addWidget(allDatabases);
    databaseChips_.append(allDatabases);
    for (AssetType type : kDatabaseTypes) {
        auto* chip = new design::CategoryChip(
            assetTypeLabel(type), false,
            [this, type] { container_.set(assetDbSubFilterProvider, std::optional<AssetType>(type)); },
            design::assetKindInfo(assetKind(type)).color);
        databaseLayout->addWidget(chip);
        databaseChips_.append(chip);
    }
    databaseLayout->addStretch(1);
    databaseRow_ = chipRow(databases, this);
    fitHeight(databaseRow_);
    column->addWidget(databaseRow_);

    tagRowContent_ = new QWidget;
    chipLayout(tagRowContent_)->addStretch(1);
    tagRow_ = chipRow(tagRowContent_, this);
    column->addWidget(tagRow_);

    // The field starts with the held text: a lock and unlock, or a rebuilt pane, keeps what the list is
    // filtered by in view.
    search_->setText(container_.read(assetQueryProvider));
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (container_.read(assetQueryProvider) != text) container_.set(assetQueryProvider, text);
    });
    container_.listen(assetQueryProvider, this, [this] { syncSearchField(); });
    container_.listen(assetCategoryProvider, this, [this] { syncChips(); });
    container_.listen(assetDbSubFilterProvider, this, [this] { syncChips(); });
    container_.listen(selectedTagIdsProvider, this, [this] { syncChips(); });
    syncChips();
    setTags({});
}

void AssetsFilterBar::syncSearchField() {
    const QString held = container_.read(assetQueryProvider);
    if (search_->text() != held) search_->setText(held);
}

void AssetsFilterBar::syncChips() {
    const AssetCategoryFilter category = container_.read(assetCategoryProvider);
    for (qsizetype i = 0; i < categoryChips_.size(); ++i) {
        categoryChips_[i]->setSelected(kAssetCategoryFilters[static_cast<std::size_t>(i)] == category);
    }
    databaseRow_->setVisible(category == AssetCategoryFilter::database);
    const std::optional<AssetType> dbType = container_.read(assetDbSubFilterProvider);
    databaseChips_[0]->setSelected(!dbType);
    for (qsizetype i = 1; i < databaseChips_.size(); ++i) {
        databaseChips_[i]->setSelected(dbType == kDatabaseTypes[static_cast<std::size_t>(i - 1)]);
    }
    const QSet<QString> selected = container_.read(selectedTagIdsProvider);
    for (qsizetype i = 0; i < tagChips_.size() && i < chipTags_.size(); ++i) {
        tagChips_[i]->setSelected(selected.contains(chipTags_[i].id));
    }
}

void AssetsFilterBar::setTags(const QList<Tag>& tags) {
    if (tags == chipTags_ && tagChips_.size() == tags.size()) {
        tagRow_->setVisible(!tags.isEmpty());
        return;
    }
    for (design::CategoryChip* chip : tagChips_) delete chip;
    tagChips_.clear();
    chipTags_ = tags;
    auto* row = static_cast<QHBoxLayout*>(tagRowContent_->layout());
    const QSet<QString> selected = container_.read(selectedTagIdsProvider);
    for (qsizetype i = 0; i < tags.size(); ++i) {
        const QString id = tags[i].id;
        auto* chip = new design::CategoryChip(
            tags[i].name, selected.contains(id),
            [this, id] {
                QSet<QString> next = container_.read(selectedTagIdsProvider);
                if (next.contains(id)) {
                    next.remove(id);
                } else {
                    next.insert(id);
                }
                container_.set(selectedTagIdsProvider, next);
            },
            design::VirelColorRole::accent);
        row->insertWidget(static_cast<int>(i), chip);
        // Shown now, so that the row's height below counts it: a chip added to a row on screen stays hidden
        // until the layout shows it later, and a hidden chip adds nothing to the row's size.
        chip->show();
        tagChips_.append(chip);
    }
    if (!tags.isEmpty()) fitHeight(tagRow_);
    tagRow_->setVisible(!tags.isEmpty());
}

}  // namespace virel
