#pragma once

#include "app/features/shell/shell_screens.h"
#include "app/features/shell/shell_start_up.h"

#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace virel {

namespace design {
class ResizableSplit;
}

class BrandBar;
class NarrowShell;
class ProviderContainer;
class SessionBody;
class SessionManager;
class SessionTabs;

// What the shell keeps for as long as it lives (the start-up steps keep their once-only flags themselves).
struct AppShellState {
    // The narrow layout's selected bottom tab: 0 assets, 1 sessions, 2 settings.
    int narrowTab = 0;
    // The session manager's navigation counter as the narrow layout last saw it.
    int lastNavigationCounter = 0;
    // The wide layout's assets pane is collapsed.
    bool collapsed = false;
};

// The page of "/app" while the vault is unlocked: the assets page, the session tabs and one pane per session,
// the settings, the new-asset action and the lock action. At 900 logical pixels and more it is the wide
// layout (assets pane and session area side by side in a resizable split), below that the narrow one (bottom
// navigation between assets, sessions and settings). Crossing 900 px moves the same assets page and session
// area into the other layout, so no session screen is rebuilt by a resize.
//
// The shell owns no session: the session manager does, and the shell follows its change notifications. A lock
// takes the shell down with everything it opened (dialogs included); the next unlock builds a new one, whose
// start-up steps run again.
class AppShell : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWideMinWidth = 900;
    static constexpr double kSplitInitial = 340;
    static constexpr double kSplitMin = 220;
    static constexpr double kSplitMax = 520;

    // A width of at least 900 is the wide layout.
    static bool isWideWidth(int width) { return width >= kWideMinWidth; }

    AppShell(ProviderContainer& container, ShellScreens screens, ShellStartUpHooks startUpHooks = {},
             QWidget* parent = nullptr);
    ~AppShell() override;

    bool isWide() const { return wide_; }
    const AppShellState& state() const { return state_; }

    // The actions of both layouts. lock runs the program's one vault-lock routine (sessions closed, data key
    // dropped, unlocked flag cleared in every case), which takes this shell down.
    void lock();
    void createAsset();
    void openSettings();

    QWidget* assetsPage() const { return assets_; }
    // Tabs, the 1-px line and the body, in whichever layout is shown.
    QWidget* sessionArea() const { return sessionArea_; }
    SessionTabs* sessionTabs() const { return tabs_; }
    SessionBody* sessionBody() const { return body_; }
    // The wide layout's split, and its brand bar while the assets pane is expanded (else nullptr).
    design::ResizableSplit* split() const { return split_; }
    BrandBar* brandBar() const;
    // The narrow layout, once it has been shown.
    NarrowShell* narrowShell() const { return narrow_; }
    ShellStartUp* startUp() const { return startUp_; }
    QDialog* settingsDialog() const { return settingsDialog_; }
    // The new-asset action is running (its editor, or the open after its save): a second one waits for it.
    bool creatingAsset() const { return creatingAsset_; }
    // When the shell painted its first frame (the start-up steps run after it).
    std::chrono::steady_clock::time_point firstFrameAt() const { return firstFrameAt_; }
    bool hasPaintedFirstFrame() const { return firstFramePainted_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void applyLayout();
    QWidget* buildLeadingPane();
    void showNarrowTab(int tab);
    void onMobileSessionNavigation();
    void cancelInflight(const QString& assetId, SessionKind kind);
    QCoro::Task<void> runCreateAsset();

    ProviderContainer& container_;
    ShellScreens screens_;
    std::shared_ptr<SessionManager> manager_;
    AppShellState state_;
    bool wide_ = false;
    bool layoutChosen_ = false;

    QPointer<QWidget> assets_;
    QWidget* sessionArea_ = nullptr;
    SessionTabs* tabs_ = nullptr;
    SessionBody* body_ = nullptr;
    design::ResizableSplit* split_ = nullptr;
    QWidget* wideTrailing_ = nullptr;
    NarrowShell* narrow_ = nullptr;
    QMetaObject::Connection narrowListener_;

    ShellStartUp* startUp_ = nullptr;
    bool firstFramePainted_ = false;
    std::chrono::steady_clock::time_point firstFrameAt_{};
    QPointer<QDialog> settingsDialog_;
    bool creatingAsset_ = false;
};

}  // namespace virel
