/*
 * Checks what the wait in showModal yields when its dialog is accepted, dismissed by a tap on the
 * scrim, or destroyed together with its window. The coroutine show starts the wait and writes the
 * outcome into a Shown that it shares with the test; open returns that record beside the dialog.
 * The tests then run events until done is set and only then read result.
 */
#include "virel_design/src/controls/modal.h"
#include "tests/support/coro.h"

#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace virel::test {
namespace {

// done is kept apart from result because an empty result is itself an outcome, not a sign that the
// wait goes on.
struct Shown {
    bool done = false;
    std::optional<int> result;
};

// shown is taken by value, so the coroutine holds its own share and can still write after the test
// has let go.
QCoro::Task<void> show(QDialog* dialog, design::OutsideTap outside, std::shared_ptr<Shown> shown) {
    QCoro::Task<std::optional<int>> showing = design::showModal(dialog, outside);
    shown->result = co_await std::move(showing);
    shown->done = true;
}

class ModalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
    }
    // Opens a plain dialog over the window; returns it and what its wait has seen.
    std::pair<QPointer<QDialog>, std::shared_ptr<Shown>> open(design::OutsideTap outside) {
        auto* dialog = new QDialog(window.get());
        dialog->resize(200, 100);
        auto shown = std::make_shared<Shown>();
        // The task is dropped on purpose: a QCoro task starts at once and runs on without its
        // handle.
        show(dialog, outside, shown);
        EXPECT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
        return {dialog, shown};
    }
    design::ModalScrim* scrim() { return window->findChild<design::ModalScrim*>(); }

    std::unique_ptr<QWidget> window;
};

TEST_F(ModalTest, TheScrimCoversTheWindowAndAnswersATapAsTold) {
    auto [ignoring, ignored] = open(design::OutsideTap::ignore);
    ASSERT_NE(scrim(), nullptr);
    EXPECT_EQ(scrim()->geometry(), window->rect());
    window->resize(640, 480);
    EXPECT_EQ(scrim()->geometry(), window->rect()) << "it follows the window";
    QTest::mouseClick(scrim(), Qt::LeftButton, {}, QPoint(10, 10));
    drainEvents();
    EXPECT_FALSE(ignored->done);
    EXPECT_TRUE(ignoring->isVisible());
    ignoring->accept();
    ASSERT_TRUE(waitUntil([&] { return ignored->done; }));
    EXPECT_EQ(ignored->result, QDialog::Accepted);
    drainEvents();
    EXPECT_EQ(ignoring, nullptr) << "the finished dialog is deleted";
    EXPECT_EQ(scrim(), nullptr) << "and its scrim with it";

    auto [dismissing, dismissed] = open(design::OutsideTap::dismiss);
    QTest::mouseClick(scrim(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(waitUntil([&] { return dismissed->done; }));
    EXPECT_EQ(dismissed->result, QDialog::Rejected);
}

TEST_F(ModalTest, ADialogTakenDownWithItsWindowEndsTheWaitWithNothing) {
    auto [dialog, shown] = open(design::OutsideTap::dismiss);
    // Deletes the dialog too, as a child of the window.
    window.reset();
    ASSERT_TRUE(waitUntil([&] { return shown->done; }));
    EXPECT_EQ(shown->result, std::nullopt);
}

}  // namespace
}  // namespace virel::test
