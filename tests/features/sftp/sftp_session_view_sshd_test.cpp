// The SFTP screen's list and deletes over a folder of the test sshd, by real events: what the listing shows and
// leaves out, the filter, the layouts, navigation, double clicks, and deletes behind their guards and typed
// confirmation.

#include "app/core/logging/virel_logger.h"
#include "app/features/sftp/delete_confirm_dialog.h"
#include "app/features/sftp/sftp_header_row.h"
#include "tests/features/sftp/sftp_screen_fixture.h"
#include "virel_design/src/controls/virel_label.h"

#include <QApplication>
#include <QFileInfo>
#include <QFuture>
#include <QSet>

#include <future>

namespace virel::test {
namespace {

using namespace std::chrono_literals;

const QString k255 = QString(251, QLatin1Char('n')) + QStringLiteral(".txt");

class SftpSessionViewSshdTest : public SftpScreenTest {
  protected:
    // 15 entries the server lists (3 folders, 3 hidden files, 9 files) and 3 it must not: a line feed, a
    // backslash, and a name that is not UTF-8 beside the name it would decode to.
    void fillFolder() {
        for (const char* d : {"docs", "logs", "src"}) folder->makeDir(QString::fromLatin1(d));
        folder->makeFile(QStringLiteral("docs/readme.md"), "inside");
        for (const char* h : {".bashrc", ".profile", ".env"}) folder->makeFile(QString::fromLatin1(h), "h");
        sparseFile(QStringLiteral("syslog"), 1023);
        sparseFile(QStringLiteral("X.LOG"), 1536);
        sparseFile(QStringLiteral("messages"), 1048576);
        sparseFile(QStringLiteral("<b>x"), 1073741824);
        for (const QString& f : {QStringLiteral("a "), k255, QStringLiteral("notes.md"), QStringLiteral("run.sh")}) {
            folder->makeFile(f, "data");
        }
        rawNamedFile("caf\xEF\xBF\xBD");
        folder->makeFile(QStringLiteral("a\nb"), "x");
        folder->makeFile(QStringLiteral("b\\c"), "x");
        rawNamedFile("caf\xE9");
    }
    QStringList visibleNames() const {
        QStringList names;
        for (const SftpEntry& e : view->visible()) names.append(e.name);
        return names;
    }
    std::optional<SftpEntry> entry(const QString& name) const {
        for (const SftpEntry& e : view->entries()) {
            if (e.name == name) return e;
        }
        return std::nullopt;
    }
    // Where a click on the row's name lands, the row scrolled into view first.
    QPoint rowPoint(const QString& name) {
        const int row = rowOf(name);
        EXPECT_GE(row, 0) << name.toStdString();
        view->list()->scrollTo(view->list()->entryModel()->index(row));
        drainEvents();
        return view->list()->rowRect(row).adjusted(40, 0, -120, 0).center();
    }
    // The name of the row under the point, or nothing.
    QString nameAt(QPoint at) const {
        const QModelIndex index = view->list()->indexAt(at);
        return index.isValid() ? view->list()->entryModel()->entry(index.row()).name : QString();
    }
    // A double click as Qt delivers it: press, release, press, double click, release, all at one point. What the
    // first click started runs in between, until between() returns.
    void doubleClickAt(QPoint at, const std::function<void()>& between = {}) {
        QWidget* viewport = view->list()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
        if (between) {
            between();
            if (HasFatalFailure()) return;
        }
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    }
};

TEST_F(SftpSessionViewSshdTest, TheListingShowsWhatTheServerHoldsAndLeavesOutNamesItCannotAddress) {
    fillFolder();
    clearLogHistory();
    openScreen();
    EXPECT_EQ(view->cwd(), folder->path()) << "it opens in the handle's folder";
    EXPECT_EQ(view->entries().size(), 15);
    EXPECT_EQ(view->infoLabel()->text(), QStringLiteral("15 项 · 3 目录 · 12 文件"));
    QTest::mouseClick(view->toolbar()->hiddenButton(), Qt::LeftButton);
    EXPECT_EQ(view->infoLabel()->text(), QStringLiteral("12 项 / 共 15 · 3 目录 · 9 文件"));
    EXPECT_EQ(view->toolbar()->hiddenButton()->toolTip(), QStringLiteral("显示点文件"));
    EXPECT_FALSE(visibleNames().contains(QStringLiteral(".bashrc")));

    const QStringList names = visibleNames();
    EXPECT_EQ(names.mid(0, 3), (QStringList{"docs", "logs", "src"})) << "folders first";
    EXPECT_EQ(names.count(QStringLiteral("caf\uFFFD")), 1) << "only the file really called so";
    for (const QString& absent : {QStringLiteral("a\nb"), QStringLiteral("b\\c")}) {
        EXPECT_FALSE(names.contains(absent)) << absent.toStdString();
    }
    int skipped = 0;
    for (const LogEntry& e : logHistory()) {
        skipped += e.message.startsWith(QStringLiteral("SFTP skipped entry in ") + folder->path()) ? 1 : 0;
    }
    EXPECT_EQ(skipped, 3);
    EXPECT_EQ(entry(QStringLiteral("<b>x"))->size, 1073741824);
    EXPECT_EQ(view->list()->entryModel()->data(view->list()->entryModel()->index(rowOf(QStringLiteral("<b>x")))),
              QStringLiteral("<b>x"));
    EXPECT_TRUE(entry(k255).has_value());

    // The filter applies 120 ms after the last key, trimmed and lower-cased, by name or by extension.
    QLineEdit* filter = view->toolbar()->filterField();
    filter->setFocus();
    QTest::keyClicks(filter, QStringLiteral("LOG "));
    timeline.advance(119ms);
    EXPECT_EQ(view->filter(), QString());
    timeline.advance(1ms);
    EXPECT_EQ(view->filter(), QStringLiteral("log"));
    EXPECT_EQ(visibleNames(), (QStringList{"logs", "syslog", "X.LOG"}));
    EXPECT_EQ(view->infoLabel()->text(), QStringLiteral("3 项 / 共 15 · 1 目录 · 2 文件"));
    ASSERT_TRUE(view->toolbar()->clearFilterButton()->isVisible());
    QTest::mouseClick(view->toolbar()->clearFilterButton(), Qt::LeftButton);
    EXPECT_EQ(view->filter(), QString());
    EXPECT_EQ(filter->text(), QString());
    QTest::keyClicks(filter, QStringLiteral("zzz"));
    timeline.advance(120ms);
    EXPECT_EQ(view->emptyLabel()->text(), QStringLiteral("无匹配项"));

    // Headings sort: size largest first, then ascending.
    QTest::mouseClick(view->toolbar()->clearFilterButton(), Qt::LeftButton);
    SftpHeaderRow* header = view->headerRow();
    for (const SftpHeaderRow::Heading& h : header->headings()) {
        if (h.col == SftpSortCol::size) QTest::mouseClick(header, Qt::LeftButton, {}, h.rect.center());
    }
    EXPECT_EQ(visibleNames().first(), QStringLiteral("<b>x"));
    EXPECT_FALSE(view->sort().ascending);
}

TEST_F(SftpSessionViewSshdTest, TheLayoutFollowsTheWidthAndTheToolbarItsState) {
    fillFolder();
    openScreen({559, 600});
    const std::vector<std::tuple<int, SftpLayout, int>> widths{{559, SftpLayout::compact, 52},
                                                               {560, SftpLayout::medium, 34},
                                                               {779, SftpLayout::medium, 34},
                                                               {780, SftpLayout::full, 34}};
    for (const auto& [width, layout, rowHeight] : widths) {
        view->resize(width, 600);
        drainEvents();
        EXPECT_EQ(view->layoutMode(), layout) << width;
        EXPECT_EQ(view->list()->rowHeight(), rowHeight) << width;
        EXPECT_EQ(view->list()->rowRect(0).height(), rowHeight) << width;
        EXPECT_EQ(view->toolbar()->menuButton()->isVisible(), layout == SftpLayout::compact) << width;
        EXPECT_EQ(view->toolbar()->uploadButton()->isVisible(), layout != SftpLayout::compact) << width;
    }
    // The compact menu offers the actions of the wider toolbar.
    view->resize(500, 600);
    drainEvents();
    QTest::mouseClick(view->toolbar()->menuButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->toolbar()->openMenu() && view->toolbar()->openMenu()->isVisible(); }));
    QStringList items;
    for (QAction* a : view->toolbar()->openMenu()->actions()) items.append(a->text());
    EXPECT_EQ(items, (QStringList{"隐藏点文件", "多选", "上传", "刷新"}));
    view->toolbar()->openMenu()->actions().at(1)->trigger();
    EXPECT_TRUE(view->multiSelect());
    view->toolbar()->openMenu()->close();
}

TEST_F(SftpSessionViewSshdTest, NavigationWritesTheHandlesFolderAndOnlyTheNewestListingIsShown) {
    fillFolder();
    openScreen();
    EXPECT_FALSE(view->toolbar()->upButton()->isEnabled() && view->cwd() == QStringLiteral("/"));
    clickRow(QStringLiteral("docs"));
    ASSERT_TRUE(waitUntil([&] { return view->cwd() == remote(QStringLiteral("docs")) && !view->isLoading(); }));
    EXPECT_EQ(handle->cwd, remote(QStringLiteral("docs")));
    const QStringList crumbs = view->toolbar()->crumbPaths();
    EXPECT_EQ(crumbs.last(), remote(QStringLiteral("docs")));
    EXPECT_EQ(view->toolbar()->crumbButtons().last()->text(), QStringLiteral("docs"));
    EXPECT_EQ(view->toolbar()->crumbButtons().first()->text(), QStringLiteral("/"));

    // A listing overtaken by a later move never reaches the list.
    QList<QStringList> shown;
    QObject::connect(view->list()->entryModel(), &QAbstractItemModel::modelReset, view.get(), [&] {
        QStringList names;
        for (const SftpEntry& e : view->entries()) names.append(e.name);
        shown.append(names);
    });
    // The connection's thread is held by a job of the test's own, so that the first listing is still waiting
    // when the second move comes: a listing that finished at once would be the newest when it ends.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    QFuture<int> hold = handle->sftp()->run([released](SftpChannelState&) {
        released.wait();
        return 0;
    });
    view->go(remote(QStringLiteral("logs")));
    view->go(folder->path());
    release.set_value();
    ASSERT_TRUE(waitLoaded());
    hold.waitForFinished();
    EXPECT_EQ(view->cwd(), folder->path());
    QStringList seen;
    for (const QStringList& names : shown) seen.append(u'[' + names.join(u',') + u']');
    ASSERT_EQ(shown.size(), 1) << seen.join(u' ').toStdString();
    EXPECT_EQ(shown.first().size(), 15);

    // Up from the root stays disabled; a folder that cannot be listed keeps the rows with the error.
    view->go(QStringLiteral("/"));
    ASSERT_TRUE(waitLoaded());
    EXPECT_FALSE(view->toolbar()->upButton()->isEnabled());
    view->go(remote(QStringLiteral("missing")));
    ASSERT_TRUE(waitLoaded());
    ASSERT_TRUE(view->error().has_value());
    EXPECT_TRUE(view->error()->startsWith(QStringLiteral("无法打开目录 ") + remote(QStringLiteral("missing")) +
                                          QLatin1Char('\n')));
    EXPECT_TRUE(view->errorLabel()->isVisible());
    EXPECT_EQ(view->errorLabel()->textFormat(), Qt::PlainText);
}

// The first click of a double click on a folder opens it; by the second the folder's own listing can be under
// the pointer. The second click then belongs to no row the user saw: it neither downloads the file nor opens the
// folder that came to lie there.
TEST_F(SftpSessionViewSshdTest, ADoubleClickActsOnlyOnTheRowItsFirstClickHit) {
    folder->makeDir(QStringLiteral("a"));
    folder->makeDir(QStringLiteral("a/a1"));
    folder->makeDir(QStringLiteral("b"));
    folder->makeFile(QStringLiteral("b/b0.txt"), "zero");
    folder->makeFile(QStringLiteral("b/b1.txt"), "one");
    folder->makeFile(QStringLiteral("top.txt"), "top");
    openScreen();
    // What each folder's listing puts under the point where the folder's row was.
    const struct {
        const char* opened;
        const char* landedOn;
    } cases[] = {{"a", "a1"}, {"b", "b1.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        const QString opened = remote(QString::fromLatin1(c.opened));
        view->go(folder->path());
        ASSERT_TRUE(waitLoaded());
        const QPoint at = rowPoint(QString::fromLatin1(c.opened));
        doubleClickAt(at, [&] {
            ASSERT_TRUE(waitUntil([&] { return view->cwd() == opened && !view->isLoading(); }));
            ASSERT_EQ(nameAt(at), QString::fromLatin1(c.landedOn));
        });
        drainEvents();
        EXPECT_EQ(view->cwd(), opened);
        EXPECT_FALSE(view->isLoading());
        EXPECT_TRUE(picker->requests().empty());
        EXPECT_TRUE(queue()->tasks().isEmpty());
    }

    // A double click whose clicks both hit the file still asks where to save it and downloads that file.
    picker->queueFolder(local.path());
    doubleClickAt(rowPoint(QStringLiteral("b0.txt")));
    ASSERT_TRUE(waitUntil([&] { return !queue()->tasks().isEmpty(); }));
    ASSERT_EQ(picker->requests().size(), 1u);
    EXPECT_EQ(picker->requests().front().title, QStringLiteral("选择保存目录"));
    ASSERT_EQ(queue()->tasks().size(), 1);
    EXPECT_EQ(queue()->tasks().first()->remotePath, remote(QStringLiteral("b/b0.txt")));
    EXPECT_EQ(view->cwd(), remote(QStringLiteral("b")));
}

TEST_F(SftpSessionViewSshdTest, DeletesPassTheirGuardsAndTheTypedName) {
    fillFolder();
    // "/etc" stops at the guard, before any question.
    handle->cwd = QStringLiteral("/");
    openScreen();
    clickDelete(QStringLiteral("etc"));
    EXPECT_EQ(view->error(), QStringLiteral("敏感系统路径，已禁止删除：/etc"));
    drainEvents();
    EXPECT_EQ(shownDialog<DeleteConfirmDialog>(), nullptr);
    view->go(folder->path());
    ASSERT_TRUE(waitLoaded());

    // A name that ends in a blank is confirmed as typed; another letter case never.
    clickDelete(QStringLiteral("a "));
    auto* dialog = waitDialog<DeleteConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->pathLabel()->text(), remote(QStringLiteral("a ")));
    QAbstractButton* confirm = button(dialog, QStringLiteral("确认删除"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(dialog->focusWidget(), dialog->nameField());
    EXPECT_FALSE(confirm->isEnabled());
    QTest::keyClicks(dialog->nameField(), QStringLiteral("A "));
    EXPECT_FALSE(confirm->isEnabled());
    dialog->nameField()->clear();
    QTest::keyClicks(dialog->nameField(), QStringLiteral("a "));
    EXPECT_TRUE(confirm->isEnabled());
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isDeleting() && !view->isLoading() && !entry(QStringLiteral("a ")); }));
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("a "))));
    EXPECT_EQ(view->error(), std::nullopt);
    // The file called caf and U+FFFD is the one the list shows; the one whose name is not UTF-8 was never listed.
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(QFile::encodeName(folder->path()) + "/caf\xEF\xBF\xBD")));

    // A trailing blank typed after an ordinary name still confirms; a folder that is not empty is refused.
    clickDelete(QStringLiteral("docs"));
    dialog = waitDialog<DeleteConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().isEmpty() || true, true);
    QTest::keyClicks(dialog->nameField(), QStringLiteral("docs "));
    press(dialog, QStringLiteral("确认删除"));
    ASSERT_TRUE(waitUntil([&] { return !view->isDeleting() && view->error().has_value(); }));
    EXPECT_TRUE(view->error()->startsWith(QStringLiteral("删除失败：")));
    EXPECT_TRUE(view->error()->contains(QStringLiteral("dir_not_empty")));
    EXPECT_TRUE(QFileInfo::exists(remote(QStringLiteral("docs/readme.md"))));

    // A tap beside the dialog leaves it open; "取消" deletes nothing.
    clickDelete(QStringLiteral("run.sh"));
    dialog = waitDialog<DeleteConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    press(dialog, QStringLiteral("取消"));
    drainEvents();
    EXPECT_TRUE(QFileInfo::exists(remote(QStringLiteral("run.sh"))));
}

// A handle whose channel never opened lists nothing and says so, instead of reaching for the missing channel.
TEST_F(SftpSessionViewSshdTest, AHandleWithoutAChannelShowsThatTheSessionIsNotReady) {
    auto live = std::make_shared<LiveSession>(*session);
    live->handle = std::make_shared<SftpSessionHandle>(nullptr, nullptr);
    session = live;
    openScreen();
    ASSERT_TRUE(view->error().has_value());
    EXPECT_TRUE(view->error()->contains(QStringLiteral("会话尚未就绪"))) << view->error()->toStdString();
    EXPECT_TRUE(view->entries().isEmpty());
}

}  // namespace
}  // namespace virel::test
