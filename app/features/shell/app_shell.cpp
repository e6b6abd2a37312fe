#include "app/features/shell/app_shell.h"

#include "app/application/connect/connect_providers.h"
#include "app/application/lock/vault_locker.h"
#include "app/application/sessions/session_manager.h"
#include "app/application/sessions/session_providers.h"
#include "app/core/di/provider_container.h"
#include "app/features/shell/brand_bar.h"
#include "app/features/shell/narrow_shell.h"
#include "app/features/shell/session_body.h"
#include "app/features/shell/session_tabs.h"
#include "app/features/shell/shell_dialog.h"
#include "virel_design/src/controls/divider_line.h"
#include "virel_design/src/controls/resizable_split.h"
#include "virel_design/src/virel_palette.h"

#include <QDialog>
#include <QFuture>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace virel {

namespace {

// A holder that lays out the one widget placed in it over its whole area.
QWidget* slotWidget(QWidget* parent, const QString& name) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(name);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return holder;
}

// Moves the widget into the holder and shows it there at once (a layout would show it only a turn later).
void place(QWidget* widget, QWidget* holder) {
    if (!widget || !holder) return;
    if (widget->parentWidget() != holder) holder->layout()->addWidget(widget);
    widget->show();
}

// The wide layout's leading pane on the surface colour: the brand bar over the assets page. The split builds
// it when shown and deletes it while collapsed; the assets page outlives it, handed back to the shell.
class WideLeadingPane : public QWidget {
  public:
    WideLeadingPane(BrandBar* bar, QWidget* shell) : QWidget(nullptr), bar_(bar), shell_(shell) {
        setObjectName(QStringLiteral("wideLeadingPane"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        bar->setParent(this);
        column->addWidget(bar);
        holder_ = slotWidget(this, QStringLiteral("wideAssets"));
        column->addWidget(holder_, 1);
    }

    ~WideLeadingPane() override {
        // The shell keeps the assets page for the next time the pane is built, or for the narrow layout.
        if (assets_ && shell_ && assets_->parentWidget() == holder_) assets_->setParent(shell_);
    }

    void adopt(QWidget* assets) {
        assets_ = assets;
        place(assets, holder_);
    }

    BrandBar* bar() const { return bar_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), design::VirelPalette::of(this).surface());
    }

  private:
    BrandBar* bar_;
    QWidget* holder_;
    QPointer<QWidget> assets_;
    QPointer<QWidget> shell_;
};

// Holds the locker until its lock has run: the shell that asked is taken down by that very lock.
QCoro::Task<void> runLock(std::shared_ptr<VaultLocker> locker) {
    QCoro::Task<void> locking = locker->lock();
    co_await std::move(locking);
}

QCoro::Task<void> cancelWhenReady(QFuture<std::shared_ptr<ConnectionOrchestrator>> orchestrator, QString assetId,
                                  SessionKind kind) {
    try {
        const std::shared_ptr<ConnectionOrchestrator> ready = co_await orchestrator;
        ready->cancelInflight(assetId, kind);
    } catch (...) {
        // The session is closed already; a connect that could not be cancelled is closed when it completes.
    }
}

}  // namespace

AppShell::AppShell(ProviderContainer& container, ShellScreens screens, ShellStartUpHooks startUpHooks, QWidget* parent)
    : QWidget(parent), container_(container), screens_(std::move(screens)) {
    setObjectName(QStringLiteral("appShell"));
    manager_ = container_.read(sessionManagerProvider);

    if (screens_.assets) assets_ = screens_.assets(container_);
    // Without an assets page its spot stays an empty surface.
    if (!assets_) assets_ = new QWidget;
    assets_->setObjectName(assets_->objectName().isEmpty() ? QStringLiteral("assetsPage") : assets_->objectName());
    assets_->setParent(this);

    sessionArea_ = new QWidget(this);
    sessionArea_->setObjectName(QStringLiteral("sessionArea"));
    auto* column = new QVBoxLayout(sessionArea_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    tabs_ = new SessionTabs(
        manager_, [this](const QString& assetId, SessionKind kind) { cancelInflight(assetId, kind); }, sessionArea_);
    body_ = new SessionBody(
        container_, screens_, manager_, [this] { createAsset(); }, sessionArea_);
    column->addWidget(tabs_);
    column->addWidget(new design::DividerLine(sessionArea_));
    column->addWidget(body_, 1);

    startUp_ = new ShellStartUp(this, container_, std::move(startUpHooks), screens_.cloudSync);
    // The layout is chosen at the first resize or show, when the shell's width is known: a layout built for the
    // default size would build the other one's pages for nothing.
}

AppShell::~AppShell() {
    // The assets page goes first, so that no pane hands it back to a shell being taken down.
    delete assets_.data();
    disconnect(narrowListener_);
}

BrandBar* AppShell::brandBar() const {
    auto* pane = split_ ? dynamic_cast<WideLeadingPane*>(split_->leadingPane()) : nullptr;
    return pane ? pane->bar() : nullptr;
}

QWidget* AppShell::buildLeadingPane() {
    auto* bar = new BrandBar([this] { lock(); }, [this] { createAsset(); }, [this] { openSettings(); });
    auto* pane = new WideLeadingPane(bar, this);
    if (wide_) pane->adopt(assets_);
    return pane;
}

void AppShell::applyLayout() {
    const bool wide = isWideWidth(width());
    if (layoutChosen_ && wide == wide_) return;
    layoutChosen_ = true;
    wide_ = wide;
    if (wide) {
        disconnect(narrowListener_);
        if (!split_) {
            wideTrailing_ = slotWidget(nullptr, QStringLiteral("wideSessions"));
            design::ResizableSplit::Options options;
            options.initialLeading = kSplitInitial;
            options.minLeading = kSplitMin;
            options.maxLeading = kSplitMax;
            options.collapseTooltip = QStringLiteral("收起资源栏");
            options.expandTooltip = QStringLiteral("展开资源栏");
            split_ = new design::ResizableSplit([this] { return buildLeadingPane(); }, wideTrailing_, options,
                                                state_.collapsed, {}, this);
            split_->setObjectName(QStringLiteral("shellSplit"));
            split_->setOnCollapsedChanged([this](bool collapsed) {
                state_.collapsed = collapsed;
                split_->setCollapsed(collapsed);
            });
        }
        place(sessionArea_, wideTrailing_);
        if (auto* pane = dynamic_cast<WideLeadingPane*>(split_->leadingPane())) pane->adopt(assets_);
        if (narrow_) narrow_->hide();
        split_->setGeometry(rect());
        split_->show();
        return;
    }
    if (!narrow_) {
        QWidget* settings = screens_.settings ? screens_.settings(container_) : nullptr;
        narrow_ = new NarrowShell([this] { createAsset(); }, [this] { lock(); },
                                  [this](int tab) { showNarrowTab(tab); }, settings, this);
        narrow_->setSelectedTab(state_.narrowTab);
    }
    place(assets_, narrow_->assetsSlot());
    place(sessionArea_, narrow_->sessionsSlot());
    if (split_) split_->hide();
    narrow_->setGeometry(rect());
    narrow_->show();
    narrowListener_ = connect(manager_.get(), &SessionManager::changed, this, &AppShell::onMobileSessionNavigation);
}

void AppShell::showNarrowTab(int tab) {
    state_.narrowTab = tab;
    if (narrow_) narrow_->setSelectedTab(tab);
}

void AppShell::onMobileSessionNavigation() {
    if (isWideWidth(width())) return;
    const int counter = manager_->navigationCounter();
    if (counter == state_.lastNavigationCounter) return;
    state_.lastNavigationCounter = counter;
    const bool active = !manager_->sessions().isEmpty() && manager_->find(manager_->activeId()) != nullptr;
    // Only from the assets tab: someone reading the settings is not pulled away from them.
    if (active && state_.narrowTab == NarrowShell::kAssetsTab) showNarrowTab(NarrowShell::kSessionsTab);
}

void AppShell::cancelInflight(const QString& assetId, SessionKind kind) {
    // Only an orchestrator already made can have a connect in flight; none is built for the asking.
    if (!container_.isBuilt(orchestratorProvider)) return;
    try {
        QFuture<std::shared_ptr<ConnectionOrchestrator>> orchestrator = container_.read(orchestratorProvider);
        cancelWhenReady(std::move(orchestrator), assetId, kind);
    } catch (...) {
        // A failed build of the orchestrator has no connect to cancel.
    }
}

void AppShell::lock() { runLock(container_.read(vaultLockerProvider)); }

void AppShell::createAsset() { runCreateAsset(); }

QCoro::Task<void> AppShell::runCreateAsset() {
    // The dimmed cover takes every press while the editor is shown; the flag covers a second start by key.
    if (!screens_.createAsset || creatingAsset_) co_return;
    QPointer<AppShell> self(this);
    creatingAsset_ = true;
    QCoro::Task<void> creating = screens_.createAsset(container_, this);
    co_await std::move(creating);
    if (self) creatingAsset_ = false;
}

void AppShell::openSettings() {
    if (settingsDialog_) {
        settingsDialog_->raise();
        return;
    }
    QWidget* page = screens_.settings ? screens_.settings(container_) : nullptr;
    auto* dialog = new ShellDialog(page, &ShellDialog::settingsCardSize, this);
    dialog->setObjectName(QStringLiteral("settingsDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    settingsDialog_ = dialog;
    dialog->open();
}

void AppShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout();
    if (split_ && wide_) split_->setGeometry(rect());
    if (narrow_ && !wide_) narrow_->setGeometry(rect());
    tabs_->setLandscape(width() > height());
}

void AppShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyLayout();
}

void AppShell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), design::VirelPalette::of(this).background());
    if (firstFramePainted_) return;
    firstFramePainted_ = true;
    firstFrameAt_ = std::chrono::steady_clock::now();
    // After the frame, not inside its paint.
    QTimer::singleShot(0, startUp_, &ShellStartUp::start);
}

}  // namespace virel
