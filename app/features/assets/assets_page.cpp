/*
 * Builds the assets page and runs what the user starts on it. Data arrives in two stages:
 * followRepository waits for the repository of the current catalog, then reload hands it to the
 * loader, whose loaded signal fills the tag chips and calls applyFilter. applyFilter reads the
 * four filter providers, filters the loaded source in memory and picks the pane through showBody,
 * so a keystroke starts no new read. Card commands pass through runCommand to coroutines that hold
 * a guarded pointer to the page. Saving in the editor raises the refresh counter, which the page
 * listens to, and so leads back to reload.
 */
#include "app/features/assets/assets_page.h"

#include "app/application/assets/asset_catalog_providers.h"
#include "app/core/di/provider_container.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/logging/virel_logger.h"
#include "app/features/assets/asset_delete_dialog.h"
#include "app/features/assets/asset_list_view.h"
#include "app/features/assets/asset_providers.h"
#include "app/features/assets/assets_filter_bar.h"
#include "app/features/assets/open_safe.h"
#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/controls/empty_guide.h"
#include "virel_design/src/controls/notice_area.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace virel {
namespace {

// The inner margins of the panes below the filters (the guide's, the error's), as the session area's guide has.
constexpr int kPaneInset = 24;

// Takes its arguments by value because it outlives the call: runCommand returns at the first
// suspension, and its local openers and the card's data may be gone by the time this resumes.
QCoro::Task<void> runOpen(QPointer<QWidget> context, AssetOpeners openers, AssetCardData data,
                          AssetCardCommand command) {
    const Asset asset = data.asset;
    switch (command) {
        case AssetCardCommand::ssh:
        case AssetCardCommand::sftp: {
            // SSH and SFTP differ only in the opener picked here; both share one signature, so the
            // rest of the branch serves either.
            auto open = command == AssetCardCommand::ssh ? openers.openSsh : openers.openSftp;
            // The first attempt passes false and an empty string. Only replace passes true, with
            // the approved text that openSafe hands to it.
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
            // A database has no replace step, so openSafe gets the plain action alone.
            QCoro::Task<void> opening = openSafe(context, std::move(action));
            co_await std::move(opening);
            break;
        }
        case AssetCardCommand::panel:
        case AssetCardCommand::linkedPanel: {
            // A panel card opens itself, while a linked card opens the first of its linked panels.
            // With none linked, value(0) gives a default Asset with an empty id, and the next line
            // ends the command without opening a dialog.
            const Asset panel = command == AssetCardCommand::panel ? asset : data.linkedPanels.value(0);
            if (panel.id.isEmpty()) break;
            // This path does not go through openSafe, so it catches its own failures; they reach
            // the log and not the user.
            try {
                QCoro::Task<void> opening = openers.openBaotaAccess(context, panel);
                co_await std::move(opening);
            } catch (const std::exception& e) {
                logWarn(QStringLiteral("server-panel access failed: ") + errorText(e));
            }
            break;
        }
        // Edit and remove are handled in runCommand before this coroutine is started, so no work
        // is left for other commands.
        default:
            break;
    }
}

// Runs the editor on an existing asset. The outer optional says whether there was a save, the
// inner one carries an asset to open; here only the outer one counts. The container is borrowed
// and must outlive the editor.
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

// Builds every pane before the first listener is attached, because the callbacks use the filter
// bar, the stack and the list. The loader is created even earlier, in the initializer list, and is
// a child of the page.
AssetsPage::AssetsPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), loader_(new AssetListLoader(this)) {
    setObjectName(QStringLiteral("assetsPage"));
    auto* column = new QVBoxLayout(this);
    // Only the top gets a margin here: the filter rows and the panes keep their own side insets,
    // so the list can use the full width.
    column->setContentsMargins(0, AssetsFilterBar::kSide, 0, 0);
    column->setSpacing(8);

    filterBar_ = new AssetsFilterBar(
        container_, [this] { openCreate(); }, this);
    column->addWidget(filterBar_);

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
    // The order of these additions is a contract with showBody, which selects by number: 0
    // loading, 1 error, 2 guide, 3 no match, 4 list. A pane inserted in between shifts the numbers
    // used there.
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

    // A new query or filter: the bar follows it itself, the list is filtered anew from the top.
    container_.listen(assetQueryProvider, this, [this] { applyFilter(true); });
    container_.listen(assetCategoryProvider, this, [this] { applyFilter(true); });
    container_.listen(assetDbSubFilterProvider, this, [this] { applyFilter(true); });
    container_.listen(selectedTagIdsProvider, this, [this] { applyFilter(true); });
    // Whoever raises the counter need not know this page; reload reads the new value itself and
    // passes it to the loader.
    container_.listen(assetsRefreshProvider, this, [this] { reload(false); });
    container_.listen(assetCatalogProvider, this, [this] { followRepository(); });
    // The tags are set before the filter runs, so chips and list come from the same source. The
    // filter itself has not changed here, hence false for fromTop.
    connect(loader_, &AssetListLoader::loaded, this, [this] {
        const std::shared_ptr<const AssetListSource> source = loader_->source();
        filterBar_->setTags(source ? source->tags : QList<Tag>());
        applyFilter(false);
    });
    // Must come before followRepository: a QCoro task starts running at once, so a repository that
    // is ready immediately may already move the page on, and showing the loading pane afterwards
    // would cover that.
    showBody(Body::loading);
    followRepository();
}

AssetsPage::~AssetsPage() = default;

// The label keeps its last text after the page has moved on, so the text counts only while the
// error pane is the current one. noMatchText follows the same rule, as its label is never empty.
QString AssetsPage::errorText() const { return body_ == Body::error ? error_->text() : QString(); }
QString AssetsPage::noMatchText() const { return body_ == Body::noMatch ? noMatch_->text() : QString(); }
// isVisibleTo asks whether the row would show if the page did, so the answer also holds while the
// page itself is hidden.
bool AssetsPage::databaseChipsShown() const { return filterBar_->databaseRow()->isVisibleTo(this); }
std::shared_ptr<const AssetListSource> AssetsPage::source() const { return loader_->source(); }

// Starts a new wait and outdates earlier ones. If the catalog changes while wait 1 is pending, the
// counter becomes 2; when wait 1 resumes, it finds 1 != 2 and drops its result, whichever of the
// two finishes first.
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
        // The qualifier is needed: inside the class, the member errorText() hides the free
        // function of the same name.
        failure = virel::errorText(std::current_exception());
    }
    // self is tested first because the generation is a member and can't be read once the page is
    // gone.
    if (!self || generation != repositoryGeneration_) co_return;
    if (!repository) {
        // Without a repository, reload returns at once, so a raised counter starts no read until a
        // later catalog delivers one.
        repository_.reset();
        error_->setText(failure);
        showBody(Body::error);
        co_return;
    }
    repository_ = std::move(repository);
    // Only an error gives way to the loading pane. A list already on view stays there until the
    // loader reports new data.
    if (body_ == Body::error) showBody(Body::loading);
    reload(false);
}

void AssetsPage::reload(bool force) {
    if (!repository_) return;
    loader_->ensureLoaded(repository_, container_.read(assetsRefreshProvider), force);
}

void AssetsPage::applyFilter(bool fromTop) {
    const std::shared_ptr<const AssetListSource> source = loader_->source();
    // Before the first load there is nothing to filter, and the current pane stays. A choice made
    // meanwhile isn't lost, since the providers are read again when loaded fires.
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

// The one place that changes body_ after construction, keeping it in step with the visible pane;
// body() and the text accessors rely on that.
void AssetsPage::showBody(Body body) {
    body_ = body;
    switch (body) {
        case Body::loading:
            stack_->setCurrentWidget(loadingPane_);
            break;
        case Body::error:
            // The error, guide and no-match wrappers have no members, so they are chosen by their
            // position in the stack.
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
            // The returned task is dropped on purpose: a QCoro coroutine runs on to its end
            // without its task object. The same holds for the other two branches.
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
    // Three outcomes: no outer value means nothing was saved, an outer value with an empty inner
    // one means saved with nothing to open, and both filled means saved and to be opened.
    std::optional<std::optional<Asset>> outcome;
    try {
        QCoro::Task<std::optional<std::optional<Asset>>> editing = openers.editAsset(context, std::nullopt);
        outcome = co_await std::move(editing);
    } catch (const std::exception& e) {
        logWarn(QStringLiteral("asset editor failed: ") + errorText(e));
    }
    // An editor that threw leaves outcome empty and ends here, just like one that was dismissed.
    if (!outcome || !context) co_return;
    QCoro::Task<void> completing = completeAssetEditor(context, container, *outcome);
    co_await std::move(completing);
}

QCoro::Task<void> completeAssetEditor(QPointer<QWidget> context, ProviderContainer& container,
                                      std::optional<Asset> savedAsset) {
    // Raised before any connection is tried, so the list picks up the saved asset even when
    // opening it is slow or fails.
    raiseAssetsRefresh(container);
    if (!savedAsset || !context) co_return;
    const Asset asset = *savedAsset;
    const AssetOpeners openers = container.read(assetOpenersProvider);
    // Holds the exception beyond the handler, so it is turned into text only if the context still
    // lives to show it.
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
            // The three database types share one opener, which gets the whole asset and so can
            // tell them apart by type.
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
