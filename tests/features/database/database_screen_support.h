#pragma once

#include "app/application/sessions/live_session.h"
#include "app/features/database/database_session_view.h"
#include "app/features/database/object_browser.h"
#include "tests/support/coro.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

namespace virel::test {

// A ready database session of this kind holding the handle.
inline std::shared_ptr<LiveSession> databaseSession(SessionKind kind, SessionHandle handle) {
    auto session = std::make_shared<LiveSession>();
    session->id = QStringLiteral("9b2e4f61-0c3d-4a7e-8f15-6d2c9a0b7e34");
    session->kind = kind;
    session->status = LiveSessionStatus::ready;
    session->handle = std::move(handle);
    return session;
}

inline void clickDbAt(QWidget* w, QPoint at) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at); }
inline void clickDb(QWidget* w) { clickDbAt(w, w->rect().center()); }

// The line of the browser showing this name (a root, or a table under root), or -1.
inline int browserRow(DatabaseSessionView& view, const QString& name, const QString& root = {}) {
    const ObjectTreeModel* model = view.browser()->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        const ObjectTreeRow& r = model->row(i);
        const bool wanted = root.isEmpty() ? r.kind == ObjectTreeRow::Kind::root && r.name == name
                                           : r.kind == ObjectTreeRow::Kind::table && r.root == root && r.name == name;
        if (wanted) return i;
    }
    return -1;
}

// Clicks the browser's line of that name; false when there is none.
inline bool clickBrowserRow(DatabaseSessionView& view, const QString& name, const QString& root = {}) {
    const int row = browserRow(view, name, root);
    if (row < 0) return false;
    ObjectListView* list = view.browser()->list();
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    clickDbAt(list->viewport(), list->visualRect(index).center());
    return true;
}

inline bool waitDbIdle(DatabaseSessionView& view) {
    return waitUntil([&] { return !view.isBusy(); }, 60000);
}

}  // namespace virel::test

#include "app/application/sessions/session_manager.h"
#include "app/application/sessions/session_providers.h"
#include "app/core/di/provider_container.h"
#include "tests/application/sessions/fake_session_clock.h"
#include "tests/support/screen/screen_grab.h"
#include "tests/support/temp_app_support.h"
#include "virel_design/src/theme_controller.h"

namespace virel::test {

// A screen over a real adapter of a ready session of the program's session manager, its busy ticker on a clock
// the test moves.
struct DatabaseScreenRig {
    template <typename Adapter>
    DatabaseScreenRig(SessionKind kind, std::shared_ptr<Adapter> adapter) {
        // The manager's health checks on a clock that never moves: nothing but the screen talks to the server.
        SessionManagerOptions options;
        options.clock = sessionClock;
        container.set(sessionManagerProvider, std::make_shared<SessionManager>(options));
        sessions = container.read(sessionManagerProvider);
        Asset asset;
        asset.id = QStringLiteral("5c0d2a7e-3b41-4f96-a8e2-71d9c4b6f053");
        asset.name = QStringLiteral("db");
        asset.type = kind == SessionKind::postgres ? AssetType::postgres
                     : kind == SessionKind::redis  ? AssetType::redis
                                                   : AssetType::mysql;
        session = sessions->open(asset, kind);
        sessions->setStatus(session->id, LiveSessionStatus::ready, std::nullopt, SessionHandle(std::move(adapter)));
    }
    ~DatabaseScreenRig() {
        view.reset();
        sessions->dispose();
    }
    void show(QSize size = QSize(1100, 640)) {
        DatabaseSessionView::Options options;
        options.clock = DbOperation::Clock{clock, [c = clock.get()] { return c->now(); }};
        view = std::make_unique<DatabaseSessionView>(container, session, true, nullptr, options);
        view->resize(size);
        view->show();
    }

    // The screen grabbed to PNG in the three appearances, once its layouts have settled (a banner that just
    // went leaves no gap); dark again afterwards.
    void grabAll(const QString& name) {
        drainEvents();
        for (auto [appearance, look] :
             {std::pair{design::VirelAppearance::dark, "dark"}, std::pair{design::VirelAppearance::soft, "soft"},
              std::pair{design::VirelAppearance::light, "light"}}) {
            theme.setAppearance(appearance, false);
            EXPECT_FALSE(grabToPng(view.get(), QStringLiteral("%1_%2").arg(name, look)).isEmpty());
        }
        theme.setAppearance(design::VirelAppearance::dark, false);
    }

    TempAppSupport support;
    ProviderContainer container;
    design::ThemeController theme{design::VirelAppearance::dark};
    std::shared_ptr<FakeSessionClock> clock = std::make_shared<FakeSessionClock>();
    std::shared_ptr<FakeSessionClock> sessionClock = std::make_shared<FakeSessionClock>();
    std::shared_ptr<SessionManager> sessions;
    std::shared_ptr<const LiveSession> session;
    std::unique_ptr<DatabaseSessionView> view;
};

}  // namespace virel::test
