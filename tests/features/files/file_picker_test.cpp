/*
 * Drives the desktop picker through real Qt file dialogs, and the fake picker through its queues.
 * Each test starts a pick with collect(), which stores the answer in a shared Picked while the
 * test goes on. The desktop tests then find the dialog among the window's children, answer it by
 * keyboard and wait until the pick is done. A cancelled pick and one whose window is destroyed
 * must both end with no answer instead of staying open.
 */
#include "app/features/files/file_picker.h"
#include "tests/features/files/fake_file_picker.h"
#include "tests/support/coro.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace virel::test {
namespace {

// Needs a flag of its own because an empty answer is also a result: it means cancelled, not still
// waiting.
template <typename T>
struct Picked {
    bool done = false;
    std::optional<T> answer;
};

// Takes both arguments by value, so the coroutine keeps the task and the result alive even if the
// test returns early. The flag is set last, because tests read the answer as soon as they see it.
template <typename T>
QCoro::Task<void> collect(QCoro::Task<std::optional<T>> picking, std::shared_ptr<Picked<T>> picked) {
    picked->answer = co_await std::move(picking);
    picked->done = true;
}

// The file is closed when the function returns, so its bytes are on disk before a dialog reads its
// size. A failed ASSERT leaves only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class FilePickerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
    }

    // The picker's dialog once it is shown, with the caller's wait still open.
    QFileDialog* shownDialog() {
        // Takes the first dialog found under the window. A hidden one from an earlier pick may be
        // found instead, and the wait then lasts until it is gone.
        QFileDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            dialog = window->findChild<QFileDialog*>();
            return dialog && dialog->isVisible();
        }));
        return dialog;
    }

    // Puts the names into the dialog's name field and presses Enter there, as a user would. (Qt Test types
    // only ASCII keys: the Chinese names are set, not typed.)
    static void typeAndAccept(QFileDialog* dialog, const QString& names) {
        // This is the object name inside Qt's own widget dialog, so the lookup needs the picker to
        // use that dialog and not the platform's native one.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->setText(names);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Members are destroyed in reverse order, so the directory is removed after the picker and the
    // window.
    QTemporaryDir dir;
    // Held by pointer so that a test can destroy the window in the middle of a pick.
    std::unique_ptr<QWidget> window;
    DesktopFilePicker picker;
};

TEST_F(FilePickerTest, SeveralFilesComeWithNamesSizesAndPathsWhileTheCallerWaitsWithoutALoopOfItsOwn) {
    writeFile(dir.filePath(QStringLiteral("a.txt")), "abc");
    // An empty file with a space and a Chinese character in its name covers size 0 and the quoting
    // of names.
    writeFile(dir.filePath(QStringLiteral("空 b.bin")), QByteArray());
    auto picked = std::make_shared<Picked<QList<PickedFile>>>();
    collect(picker.pickFiles(window.get(), QStringLiteral("选择文件")), picked);
    // A dialog run with its own event loop would not have returned here until it was closed.
    EXPECT_FALSE(picked->done) << "the call returned to the caller's event loop";
    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择文件"));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->setDirectory(dir.path());
    // With several names in the field, each goes in quotes; without them the space in the second
    // name would split it.
    typeAndAccept(dialog, QStringLiteral("\"a.txt\" \"空 b.bin\""));
    ASSERT_TRUE(waitUntil([&] { return picked->done; }));
    ASSERT_TRUE(picked->answer.has_value());
    const QList<PickedFile> expected{
        {QStringLiteral("a.txt"), 3, QDir(dir.path()).absoluteFilePath(QStringLiteral("a.txt"))},
        {QStringLiteral("空 b.bin"), 0, QDir(dir.path()).absoluteFilePath(QStringLiteral("空 b.bin"))}};
    EXPECT_EQ(*picked->answer, expected);
}

TEST_F(FilePickerTest, CancellingOrLosingTheParentAnswersNothing) {
    auto cancelled = std::make_shared<Picked<QList<PickedFile>>>();
    collect(picker.pickFiles(window.get(), QStringLiteral("选择文件")), cancelled);
    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return cancelled->done; }));
    EXPECT_EQ(cancelled->answer, std::nullopt);

    auto orphaned = std::make_shared<Picked<QString>>();
    collect(picker.pickFolder(window.get(), QStringLiteral("选择目录")), orphaned);
    ASSERT_NE(shownDialog(), nullptr);
    // Destroys the dialog's parent while the pick is open. The waiting coroutine must still
    // resume, and with an empty answer.
    window.reset();
    ASSERT_TRUE(waitUntil([&] { return orphaned->done; }));
    EXPECT_EQ(orphaned->answer, std::nullopt);
}

TEST_F(FilePickerTest, AFolderAndAFilteredFileArePickedByTheirPaths) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("目标")));
    auto folder = std::make_shared<Picked<QString>>();
    collect(picker.pickFolder(window.get(), QStringLiteral("选择目录")), folder);
    QFileDialog* folderDialog = shownDialog();
    ASSERT_NE(folderDialog, nullptr);
    EXPECT_EQ(folderDialog->fileMode(), QFileDialog::Directory);
    folderDialog->setDirectory(dir.path());
    typeAndAccept(folderDialog, QStringLiteral("目标"));
    ASSERT_TRUE(waitUntil([&] { return folder->done; }));
    EXPECT_EQ(folder->answer, QDir(dir.path()).absoluteFilePath(QStringLiteral("目标")));
    // Lets what is left of the folder dialog be cleaned up before shownDialog() looks for the next
    // one under the same window.
    drainEvents();

    writeFile(dir.filePath(QStringLiteral("vault.virelbak")), "{}");
    auto file = std::make_shared<Picked<QString>>();
    collect(picker.pickFile(window.get(), QStringLiteral("导入备份"), QStringLiteral("virelbak")), file);
    QFileDialog* fileDialog = shownDialog();
    ASSERT_NE(fileDialog, nullptr);
    EXPECT_EQ(fileDialog->fileMode(), QFileDialog::ExistingFile);
    // The caller passes the bare extension, and the picker turns "virelbak" into the pattern
    // "*.virelbak".
    EXPECT_EQ(fileDialog->nameFilters(), QStringList{QStringLiteral("*.virelbak")});
    fileDialog->setDirectory(dir.path());
    typeAndAccept(fileDialog, QStringLiteral("vault.virelbak"));
    ASSERT_TRUE(waitUntil([&] { return file->done; }));
    EXPECT_EQ(file->answer, QDir(dir.path()).absoluteFilePath(QStringLiteral("vault.virelbak")));
}

TEST(FakeFilePickerTest, AnswersQueuedAheadOrGivenWhileThePickWaits) {
    FakeFilePicker fake;
    fake.queueFolder(QStringLiteral("/tmp/a"));
    auto first = std::make_shared<Picked<QString>>();
    collect(fake.pickFolder(nullptr, QStringLiteral("选择目录")), first);
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_EQ(first->answer, QStringLiteral("/tmp/a"));

    auto second = std::make_shared<Picked<QString>>();
    collect(fake.pickFile(nullptr, QStringLiteral("导入备份"), QStringLiteral("virelbak")), second);
    // Each kind has its own queue and no file answer was given, so this pick stays open.
    EXPECT_TRUE(fake.waiting(FakeFilePicker::Kind::file));
    drainEvents();
    EXPECT_FALSE(second->done);
    // With a pick waiting, the answer goes straight to it and is not stored for a later one.
    fake.queueFile(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return second->done; }));
    EXPECT_EQ(second->answer, std::nullopt);
    ASSERT_EQ(fake.requests().size(), 2U);
    EXPECT_EQ(fake.requests()[1].extension, QStringLiteral("virelbak"));
}

}  // namespace
}  // namespace virel::test
