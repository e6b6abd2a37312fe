#pragma once

#include "app/core/di/provider_container.h"
#include "app/data/repositories/repository_providers.h"
#include "app/domain/ports/asset_repository.h"
#include "app/features/assets/asset_card.h"
#include "app/features/assets/asset_list_view.h"
#include "app/features/assets/asset_providers.h"
#include "app/features/assets/assets_page.h"
#include "tests/application/vault/vault_test_database.h"
#include "tests/support/coro.h"
#include "tests/support/screen/screen_grab.h"
#include "tests/support/temp_app_support.h"
#include "virel_design/src/controls/category_chip.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/notice_area.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/theme_controller.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace virel::test {

inline Asset fixtureAsset(const QString& id, const QString& name, AssetType type, std::optional<QString> host = {},
                          std::optional<int> port = {}, std::optional<QString> user = {}, const QString& notes = {},
                          qint64 sortOrder = 0) {
    Asset a;
    a.id = id;
    a.name = name;
    a.type = type;
    a.host = std::move(host);
    a.port = port;
    a.username = std::move(user);
    a.notes = notes;
    a.sortOrder = sortOrder;
    return a;
}

inline void click(QWidget* widget) {
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Replaces the field's text as a user would: select all, delete, type.
inline void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// Types the text one character at a time: key clicks for ASCII, input-method commits for the rest (QTest has
// no key for them).
inline void typeText(QLineEdit* field, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(field, c.toLatin1());
        } else {
            field->insert(QString(c));
        }
    }
}

// The program's providers over a real vault database in a folder of the test (its seal key in the test run's
// keyring), and the assets page in a window of its own, as the shell will place it.
class AssetsScreenTest : public AppSupportTest {
  protected:
    void SetUp() override {
        requireKeyring();
        theme = std::make_unique<design::ThemeController>(design::VirelAppearance::dark);
        container = std::make_unique<ProviderContainer>();
        repository = await(container->read(assetRepositoryProvider));
    }
    void TearDown() override {
        closePage();
        repository.reset();
        container->dispose();
    }

    void store(const Asset& asset) { await(repository->upsertAsset(asset)); }
    void tag(const QString& id, const QString& name) { await(repository->upsertTag(Tag{id, name, "#3DFFC8"})); }
    void setTags(const QString& assetId, const QStringList& tagIds) {
        await(repository->setAssetTags(assetId, tagIds));
    }
    void link(const QString& id, const QString& from, const QString& to, const QString& relation = "baota_on") {
        AssetLink l;
        l.id = id;
        l.fromAssetId = from;
        l.toAssetId = to;
        l.relation = relation;
        await(repository->upsertLink(l));
    }

    // Host web-01 with a panel on it, one database of each kind, a note and two tags.
    void storeFixture() {
        store(fixtureAsset("host", "web-01", AssetType::host, "10.0.0.5", 22, "root", "主站 机房 A", 1));
        store(fixtureAsset("panel", "panel-web", AssetType::baota, "10.0.0.5", 8888, {}, {}, 2));
        store(fixtureAsset("my", "shop-db", AssetType::mysql, "10.0.0.6", 3306, "shop", {}, 0));
        store(fixtureAsset("pg", "orders", AssetType::postgres, "10.0.0.7", 5432, "app", {}, 0));
        store(fixtureAsset("redis", "cache", AssetType::redis, "10.0.0.8", 6379, {}, {}, 0));
        store(fixtureAsset("note", "runbook", AssetType::note, {}, {}, {}, QStringLiteral("发布前先备份"), 0));
        link("l1", "panel", "host");
        tag("t-prod", "prod");
        tag("t-ops", "ops");
        setTags("host", {"t-prod"});
        setTags("pg", {"t-prod", "t-ops"});
        setTags("note", {"t-ops"});
    }

    AssetsPage* openPage(int width = 340, int height = 720) {
        closePage();
        window = std::make_unique<QWidget>();
        window->setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new AssetsPage(*container, window.get());
        layout->addWidget(page);
        window->resize(width, height);
        window->show();
        return page;
    }
    void closePage() {
        window.reset();
        drainEvents();
    }

    // Waits until the page shows something other than its progress indicator.
    bool loaded(int timeoutMs = 20000) {
        return waitUntil([&] { return page && page->body() != AssetsPage::Body::loading; }, timeoutMs);
    }
    // Waits until the newest raise of the refresh counter has reached the list.
    bool reloaded(int previousSourceCount, int timeoutMs = 20000) {
        return waitUntil(
            [&] { return page->source() && static_cast<int>(page->source()->assets.size()) != previousSourceCount; },
            timeoutMs);
    }

    // Group titles in list order with their counts.
    QStringList groupSummary() const {
        QStringList out;
        const auto source = page->source();
        for (const AssetGroup& group : page->result().groups) {
            out.append(assetGroupTitle(group.type) + QLatin1Char(' ') + QString::number(group.rows.size()));
        }
        return out;
    }
    QStringList listedIds() const {
        QStringList out;
        const auto source = page->source();
        for (const AssetGroup& group : page->result().groups) {
            for (int row : group.rows) out.append(source->assets[row].id);
        }
        return out;
    }
    design::CategoryChip* chip(const QList<design::CategoryChip*>& chips, const QString& label) const {
        for (design::CategoryChip* c : chips) {
            if (c->text() == label) return c;
        }
        return nullptr;
    }
    QString noticeText() const {
        design::NoticeArea* area =
            window ? window->findChild<design::NoticeArea*>(QStringLiteral("noticeArea")) : nullptr;
        return area ? area->text() : QString();
    }
    // The notice shown says by its own timer that it stays four seconds; that time is then let pass at once,
    // and the notice goes.
    void expectNoticeGoesAfterFourSeconds() {
        design::NoticeArea* area =
            window ? window->findChild<design::NoticeArea*>(QStringLiteral("noticeArea")) : nullptr;
        ASSERT_TRUE(area && area->isVisible());
        auto* timer = area->findChild<QTimer*>();
        ASSERT_TRUE(timer);
        EXPECT_TRUE(timer->isActive());
        EXPECT_TRUE(timer->isSingleShot());
        EXPECT_EQ(timer->intervalAsDuration(), std::chrono::milliseconds(4000));
        timer->start(0);
        EXPECT_TRUE(waitUntil([&] { return noticeText().isEmpty(); }));
    }
    // A card's quick action by its label; null when the card or the action is not there.
    design::VirelButton* actionButton(const QString& assetId, const QString& label) const {
        AssetCard* card = page ? page->listView()->cardFor(assetId) : nullptr;
        for (design::VirelButton* b : card ? card->actionButtons() : QList<design::VirelButton*>()) {
            if (b->label() == label) return b;
        }
        return nullptr;
    }
    // A tap on the dimmed window around the open dialog.
    void tapOutside() {
        design::ModalScrim* scrim = nullptr;
        for (design::ModalScrim* s :
             window ? window->findChildren<design::ModalScrim*>() : QList<design::ModalScrim*>()) {
            if (s->isVisible()) scrim = s;
        }
        ASSERT_TRUE(scrim);
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(4, 4));
    }
    // The window with the open dialog (a window of its own) drawn over it where it lies, its chips and buttons
    // at the end of their moves.
    void grab(const QString& name, QWidget* dialog = nullptr) {
        drainEvents();
        finishAnimations(window.get());
        if (!dialog) {
            grabToPng(window.get(), name);
            return;
        }
        QImage picture = window->grab().toImage();
        QPainter p(&picture);
        p.drawPixmap(dialog->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), dialog->grab());
        p.end();
        savePng(picture, name);
    }

    std::unique_ptr<design::ThemeController> theme;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<AssetRepository> repository;
    std::unique_ptr<QWidget> window;
    QPointer<AssetsPage> page;
};

}  // namespace virel::test
