#include "app/features/assets/assets_page.h"

#include "app/application/assets/asset_catalog_providers.h"
#include "app/core/di/provider_container.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/features/assets/asset_delete_dialog.h"
#include "app/features/assets/asset_list_view.h"
#include "app/features/assets/asset_providers.h"
#include "app/features/assets/asset_type_ui.h"
#include "app/features/assets/open_safe.h"
#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/controls/category_chip.h"
#include "virel_design/src/controls/empty_guide.h"
#include "virel_design/src/controls/icon_mark.h"
#include "virel_design/src/controls/notice_area.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_asset_kind.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <qcoro/qcorofuture.h>

namespace virel {
namespace {

constexpr int kPageSide = 12;
// The inner margins of the panes below the filters (the guide's, the error's), as the session area's guide has.
constexpr int kPaneInset = 24;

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
    row->setContentsMargins(kPageSide, 0, kPageSide, 0);
    row->setSpacing(8);
    return row;
}

void fitHeight(QScrollArea* area) {
    const int chips = area->widget()->sizeHint().height();
    // Room for the bar below the chips when the row is wider than the page.
    area->setFixedHeight(chips + area->horizontalScrollBar()->sizeHint().height() + 2);
}

QCoro::Task<void> runOpen(QPointer<QWidget> context, AssetOpeners openers, AssetCardData data,
                          AssetCardCommand command) {
    const Asset asset = data.asset;
    switch (command) {
        case AssetCardCommand::ssh:
        case AssetCardCommand::sftp: {
            auto open = command == AssetCardCommand::ssh ? openers.openSsh : openers.openSftp;
            std::function<QCoro::Task<void>()> action = [open, asset] { return open(asset, false, QString()); };
            std::function<QCoro::Task<void>(QString)> replace = [open, asset](QString approved) {
                return open(asset, true, std::move(approved));
            };
            QCoro::Task<void> opening = openSafe(context, std::move(action), std::move(replace));
            co_await std::move(opening);
            break;
        }
        case AssetCardCommand::query: {
            auto open = openers.openDatabase;
            std::function<QCoro::Task<void>()> action = [open, asset] { return open(asset); };
            QCoro::Task<void> opening = openSafe(context, std::move(action));
            co_await std::move(opening);
            break;
        }
        case AssetCardCommand::panel:
        case AssetCardCommand::linkedPanel: {
            const Asset panel = command == AssetCardCommand::panel ? asset : data.linkedPanels.value(0);
            if (panel.id.isEmpty()) break;
            try {
                QCoro::Task<void> opening = openers.openBaotaAccess(context, panel);
                co_await std::move(opening);
            } catch (const std::exception& e) {
                logWarn(QStringLiteral("server-panel access failed: ") + errorText(e));
            }
            break;
        }
        default:
            break;
    }
}

QCoro::Task<void> runEdit(QPointer<QWidget> context, ProviderContainer* container, AssetOpeners openers, Asset asset) {
    try {
        QCoro::Task<std::optional<std::optional<Asset>>> editing = openers.editAsset(context, asset);
        const std::optional<std::optional<Asset>> outcome = co_await std::move(editing);
        // An edit never opens a session: only the list follows.
        if (outcome) raiseAssetsRefresh(*container);
    } catch (const std::exception& e) {
        logWarn(QStringLiteral("asset editor failed: ") + errorText(e));
    }
}

}  // namespace

AssetsPage::AssetsPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), loader_(new AssetListLoader(this)) {
    setObjectName(QStringLiteral("assetsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kPageSide, 0, 0);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(kPageSide, 0, kPageSide, 0);
    top->setSpacing(8);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("assetSearch"));
    search_->setPlaceholderText(QStringLiteral("搜索名称 / 主机 / 备注"));
    search_->setTextMargins(24, 0, 0, 0);
    search_->setMinimumHeight(34);
    auto* icon = new design::IconMark(design::VirelIcon::material(QStringLiteral("search")), 16,
                                      design::VirelColorRole::textSecondary, search_);
    icon->setGeometry(8, 9, 16, 16);
    create_ = new design::VirelButton(
        QStringLiteral("新建"), [this] { openCreate(); }, design::VirelButtonVariant::primary,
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

    stack_ = new QStackedWidget(this);
    loadingPane_ = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loadingPane_);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new design::BusySpinner(28, 2.5), 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    error_ = new design::VirelLabel(QString(), design::interfaceFont(13), design::VirelColorRole::danger);
    error_->setAlignment(Qt::AlignHCenter);
    error_->setWordWrap(true);
    auto* errorPane = new QWidget;
    auto* errorLayout = new QVBoxLayout(errorPane);
    errorLayout->setContentsMargins(kPaneInset, 0, kPaneInset, 0);
    errorLayout->addStretch(1);
    errorLayout->addWidget(error_);
    errorLayout->addStretch(1);
    guide_ = new design::EmptyGuide(QStringLiteral("暂无资产"), QStringLiteral("添加主机、宝塔或数据库后可直接连接。"),
                                    {{QStringLiteral("新建"), QStringLiteral("选择类型并填写地址")},
                                     {QStringLiteral("连接"), QStringLiteral("SSH / 面板 / 查询")}},
                                    [this] { openCreate(); });
    noMatch_ = new design::VirelLabel(QStringLiteral("没有符合筛选的资产"), design::interfaceFont(13),
                                      design::VirelColorRole::textSecondary);
    noMatch_->setAlignment(Qt::AlignHCenter);
    auto* noMatchPane = new QWidget;
    auto* noMatchLayout = new QVBoxLayout(noMatchPane);
    noMatchLayout->addStretch(1);
    noMatchLayout->addWidget(noMatch_);
    noMatchLayout->addStretch(1);
    list_ =
        new AssetListView([this](const AssetCardData& data, AssetCardCommand command) { runCommand(data, command); });
    stack_->addWidget(loadingPane_);
    stack_->addWidget(errorPane);
    // The guide keeps the panes' inner margins: its step numbers and its button stood against the pane's edges.
    auto* guidePane = new QWidget;
    auto* guideLayout = new QVBoxLayout(guidePane);
    guideLayout->setContentsMargins(kPaneInset, kPaneInset, kPaneInset, kPaneInset);
    guideLayout->addWidget(guide_);
    stack_->addWidget(guidePane);
    stack_->addWidget(noMatchPane);
    stack_->addWidget(list_);
    column->addWidget(stack_, 1);

    // The field starts with the held text: a lock and unlock, or a rebuilt pane, keeps what the list is
    // filtered by in view.
    search_->setText(container_.read(assetQueryProvider));
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (container_.read(assetQueryProvider) != text) container_.set(assetQueryProvider, text);
    });
    container_.listen(assetQueryProvider, this, [this] {
        syncSearchField();
        applyFilter(true);
    });
    container_.listen(assetCategoryProvider, this, [this] {
        syncChips();
        applyFilter(true);
    });
    container_.listen(assetDbSubFilterProvider, this, [this] {
        syncChips();
        applyFilter(true);
    });
    container_.listen(selectedTagIdsProvider, this, [this] {
        syncChips();
        applyFilter(true);
    });
    container_.listen(assetsRefreshProvider, this, [this] { reload(false); });
    container_.listen(assetCatalogProvider, this, [this] { followRepository(); });
    connect(loader_, &AssetListLoader::loaded, this, [this] {
        rebuildTagChips();
        applyFilter(false);
    });
    syncChips();
    rebuildTagChips();
    showBody(Body::loading);
    followRepository();
}

AssetsPage::~AssetsPage() = default;

QString AssetsPage::errorText() const { return body_ == Body::error ? error_->text() : QString(); }
QString AssetsPage::noMatchText() const { return body_ == Body::noMatch ? noMatch_->text() : QString(); }
bool AssetsPage::databaseChipsShown() const { return databaseRow_->isVisibleTo(this); }
std::shared_ptr<const AssetListSource> AssetsPage::source() const { return loader_->source(); }

void AssetsPage::followRepository() {
    const quint64 generation = ++repositoryGeneration_;
    awaitRepository(generation);
}

QCoro::Task<void> AssetsPage::awaitRepository(quint64 generation) {
    QPointer<AssetsPage> self(this);
    std::shared_ptr<AssetRepository> repository;
    QString failure;
    try {
        QCoro::Task<std::shared_ptr<AssetRepository>> opening = container_.read(assetCatalogProvider)->repository();
        repository = co_await std::move(opening);
    } catch (...) {
        failure = virel::errorText(std::current_exception());
    }
    if (!self || generation != repositoryGeneration_) co_return;
    if (!repository) {
        repository_.reset();
        error_->setText(failure);
        showBody(Body::error);
        co_return;
    }
    repository_ = std::move(repository);
    if (body_ == Body::error) showBody(Body::loading);
    reload(false);
}

void AssetsPage::reload(bool force) {
    if (!repository_) return;
    loader_->ensureLoaded(repository_, container_.read(assetsRefreshProvider), force);
}

void AssetsPage::syncSearchField() {
    const QString held = container_.read(assetQueryProvider);
    if (search_->text() != held) search_->setText(held);
}

void AssetsPage::syncChips() {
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

void AssetsPage::rebuildTagChips() {
    const std::shared_ptr<const AssetListSource> source = loader_->source();
    const QList<Tag> tags = source ? source->tags : QList<Tag>();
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

void AssetsPage::applyFilter(bool fromTop) {
    const std::shared_ptr<const AssetListSource> source = loader_->source();
    if (!source) return;
    AssetListFilter filter;
    filter.query = container_.read(assetQueryProvider);
    filter.category = container_.read(assetCategoryProvider);
    filter.dbType = container_.read(assetDbSubFilterProvider);
    filter.selectedTagIds = container_.read(selectedTagIdsProvider);
    result_ = filterAssetList(*source, filter);
    switch (result_.body) {
        case AssetListResult::Body::guide:
            showBody(Body::guide);
            break;
        case AssetListResult::Body::noMatch:
            showBody(Body::noMatch);
            break;
        case AssetListResult::Body::list:
            showBody(Body::list);
            list_->setContent(source, result_, fromTop);
            break;
    }
}

void AssetsPage::showBody(Body body) {
    body_ = body;
    switch (body) {
        case Body::loading:
            stack_->setCurrentWidget(loadingPane_);
            break;
        case Body::error:
            stack_->setCurrentIndex(1);
            break;
        case Body::guide:
            stack_->setCurrentIndex(2);
            break;
        case Body::noMatch:
            stack_->setCurrentIndex(3);
            break;
        case Body::list:
            stack_->setCurrentWidget(list_);
            break;
    }
}

void AssetsPage::runCommand(const AssetCardData& data, AssetCardCommand command) {
    const AssetOpeners openers = container_.read(assetOpenersProvider);
    // Dialogs and notices belong to this page, not to the card: the list reuses a card for another asset as
    // soon as it scrolls away, and a refresh rebinds them all.
    QPointer<QWidget> context(this);
    switch (command) {
        case AssetCardCommand::edit:
            runEdit(context, &container_, openers, data.asset);
            break;
        case AssetCardCommand::remove:
            confirmAndDeleteAsset(context, container_, data.asset);
            break;
        default:
            runOpen(context, openers, data, command);
            break;
    }
}

void AssetsPage::openCreate() { createAsset(QPointer<QWidget>(this), container_); }

QCoro::Task<void> createAsset(QPointer<QWidget> context, ProviderContainer& container) {
    const AssetOpeners openers = container.read(assetOpenersProvider);
    std::optional<std::optional<Asset>> outcome;
    try {
        QCoro::Task<std::optional<std::optional<Asset>>> editing = openers.editAsset(context, std::nullopt);
        outcome = co_await std::move(editing);
    } catch (const std::exception& e) {
        logWarn(QStringLiteral("asset editor failed: ") + errorText(e));
    }
    if (!outcome || !context) co_return;
    QCoro::Task<void> completing = completeAssetEditor(context, container, *outcome);
    co_await std::move(completing);
}

QCoro::Task<void> completeAssetEditor(QPointer<QWidget> context, ProviderContainer& container,
                                      std::optional<Asset> savedAsset) {
    raiseAssetsRefresh(container);
    if (!savedAsset || !context) co_return;
    const Asset asset = *savedAsset;
    const AssetOpeners openers = container.read(assetOpenersProvider);
    std::exception_ptr failure;
    try {
        switch (asset.type) {
            case AssetType::baota: {
                QCoro::Task<void> opening = openers.openBaotaAccess(context, asset);
                co_await std::move(opening);
                break;
            }
            case AssetType::host: {
                QCoro::Task<void> opening = openers.openSsh(asset, false, QString());
                co_await std::move(opening);
                break;
            }
            case AssetType::mysql:
            case AssetType::postgres:
            case AssetType::redis: {
                QCoro::Task<void> opening = openers.openDatabase(asset);
                co_await std::move(opening);
                break;
            }
            case AssetType::note:
                break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && context) {
        design::showNotice(context, QStringLiteral("已保存，连接失败：") + errorText(failure),
                           design::VirelColorRole::danger);
    }
}

}  // namespace virel
