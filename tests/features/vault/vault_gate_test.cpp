/*
 * Exercises the vault gate page over a real database file and, where an unlock must lead
 * somewhere, inside the root widget. The fixture puts its own database into the provider
 * container, and a test may also replace the vault service there; both must happen before the page
 * is shown, because the page gets its service from the container. Tests type into the form, press
 * Enter and wait until the page is idle, then read the error line, the unlocked provider and the
 * log history. Vaults that must exist beforehand are made through a separate service on the same
 * database, which leaves the gate locked.
 */
#include "app/app.h"
#include "app/application/vault/vault_providers.h"
#include "app/application/vault/vault_service.h"
#include "app/core/async/promise_job.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/settings/app_settings.h"
#include "app/core/settings/settings_providers.h"
#include "app/data/database/database_provider.h"
#include "app/features/vault/vault_gate_page.h"
#include "tests/application/vault/vault_test_database.h"
#include "tests/application/vault/vault_test_service.h"
#include "tests/features/vault/gate_test_support.h"
#include "tests/support/coro.h"
#include "tests/support/cpu_pool_hold.h"
#include "tests/support/log_history.h"
#include "tests/support/screen/screen_grab.h"
#include "tests/support/temp_app_support.h"
#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/theme_controller.h"
#include "virel_design/src/virel_palette.h"

#include <QGraphicsEffect>
#include <QPointer>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace virel {
namespace {

using design::VirelPalette;
using State = VaultGatePage::State;

using test::kRight;
using test::kWrong;
// The whole error line for a wrong password, as the form shows it: exception name, code and
// message.
const QString kAuthFailed = QStringLiteral("VirelException(auth_failed): 主密码错误或保险库损坏");

// A gate over a real database file. The page finds its service through the providers exactly as the program
// does; only the database under them is the test's own, with its seal key filed in the real keyring under a
// service name of its own, so that tests running side by side never share a keyring entry.
class VaultGateTest : public test::AppSupportTest {
  protected:
    // The order matters: the keyring check comes before the database, whose seal key is filed
    // there, and the log is cleared last so that the counts in the tests start from zero.
    void SetUp() override {
        test::requireKeyring();
        // A fatal assertion inside the helper returns only from the helper, so the failure has to
        // be asked for here before going on.
        if (HasFatalFailure()) return;
        db = store.open();
        // The program's own open of the database never starts: its bootstrap is replaced by a failed one
        // (so that the replaced build ends at once), then the database by the test's.
        container.set(appBootstrapProvider, detail::failedFuture<void>(std::make_exception_ptr(
                                                StateError(QStringLiteral("the test opens the database itself")))));
        container.set(databaseProvider, detail::readyFuture(db));
        clearLogHistory();
    }
    // Widgets go first because they use the container, then the container, then the database its
    // providers handed out. The database is null when the set-up stopped early.
    void TearDown() override {
        app.reset();
        page.reset();
        container.dispose();
        if (db) test::await(db->dispose());
    }

    // Each call makes another service over the same database, so what one stores is seen by the
    // others.
    std::shared_ptr<VaultService> newService() { return test::makeVaultService(db, now); }
    // The gate's service: one whose throttle runs on the test's clock.
    std::shared_ptr<VaultService> useService() {
        // Call it before the gate is shown. The test's clock stands still unless a test moves it,
        // which makes the remaining lock-out seconds exact.
        auto service = newService();
        container.set(vaultServiceProvider, detail::readyFuture(service));
        return service;
    }
    // Runs on a service of its own, not the gate's, so the vault exists afterwards but the
    // unlocked provider stays false.
    void createVault() { test::await(newService()->create(kRight)); }

    // The new page is made before the assignment deletes the old one. A test that shows the gate
    // twice therefore resets the page first, so that two gates never stand side by side.
    VaultGatePage& showGate(QSize size = QSize(1280, 720)) {
        page = std::make_unique<VaultGatePage>(container);
        page->resize(size);
        page->show();
        return *page;
    }
    // Needs a page from showGate; tests that run the root widget reach the form through its
    // current page instead, as this pointer is null there.
    VaultGateForm& form() { return *page->form(); }
    bool unlocked() { return container.read(vaultUnlockedProvider); }

    // Submits with Enter in the password field and waits for the outcome; returns the error line.
    QString submitWith(const QString& password, const QString& confirmation = {}) {
        test::clearAndType(form().passwordField(), password);
        // The confirmation is typed only when the form creates, so a caller may pass one argument
        // for unlocking.
        if (form().mode() == VaultGateMode::create) test::clearAndType(form().confirmationField(), confirmation);
        test::pressEnter(form().passwordField());
        // The page turns busy within the key press itself, so this wait cannot end before the
        // submit has begun. A submit that is refused at once leaves the page idle and the wait
        // returns immediately.
        EXPECT_TRUE(test::waitIdle(*page));
        return form().error();
    }

    // Built from the base class's temporary folder, which exists by then because bases are
    // constructed before members.
    test::TestVaultDatabase store{support.virelDir()};
    std::shared_ptr<VirelDatabase> db;
    ProviderContainer container;
    std::unique_ptr<VaultGatePage> page;
    std::unique_ptr<VirelApp> app;
    // The time handed to the services' throttle.
    VaultService::Clock::time_point now = test::kClockStart;
};

TEST_F(VaultGateTest, ANewVaultGetsTheCreateFormWithItsTextsAndTheFocus) {
    VaultGatePage& gate = showGate();
    ASSERT_TRUE(test::waitForState(gate, State::form));
    EXPECT_EQ(form().mode(), VaultGateMode::create);
    EXPECT_EQ(form().heading(), QStringLiteral("设置主密码，保护你的服务器与数据库信息"));
    EXPECT_EQ(form().submitButton()->label(), QStringLiteral("创建并进入"));
    EXPECT_TRUE(form().confirmationField()->isVisible());
    EXPECT_EQ(form().passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form().confirmationField()->echoMode(), QLineEdit::Password);
    // Asks which child holds the focus inside the page, which does not depend on the window being
    // active on the desktop.
    EXPECT_EQ(gate.focusWidget(), form().passwordField());
    EXPECT_EQ(gate.panel()->title(), QStringLiteral("VELMORA"));
    EXPECT_TRUE(gate.panel()->highlighted());
    EXPECT_TRUE(form().hint().isEmpty()) << "no hint for an empty password";

    // The entry: 450 ms, once; the panel ends fully opaque and in its place.
    EXPECT_EQ(gate.entryAnimation()->duration(), 450);
    EXPECT_TRUE(test::waitUntil([&] { return gate.entryAnimation()->state() == QAbstractAnimation::Stopped; }));
    // The effect used by the entry must be gone at the end, not merely fully opaque.
    EXPECT_EQ(gate.panel()->graphicsEffect(), nullptr);
    // One pixel of tolerance covers the rounding of an integer rectangle's centre around 360.
    EXPECT_NEAR(gate.panel()->geometry().center().y(), gate.height() / 2, 1);
}

TEST_F(VaultGateTest, TheCreateFormHintsAndRefusesWeakOrMismatchedPasswords) {
    VaultGatePage& gate = showGate();
    ASSERT_TRUE(test::waitForState(gate, State::form));
    const QColor amber = VirelPalette::of(&gate).amber();
    const QColor success = VirelPalette::of(&gate).success();
    struct Row {
        QString password;
        QString confirmation;
        QString hint;
        QColor hintColor;
        QString error;
    };
    // The first password has 9 characters, one short of 10, and is the only one with the amber
    // hint. The second has 12 but all of them letters, so it is refused for its single class
    // although its hint has the success colour. The third mixes letters and digits and passes the
    // strength check, and fails only because the confirmation ends in 13 instead of 12.
    const Row rows[] = {
        {QStringLiteral("Abc12345!"), QStringLiteral("Abc12345!"), QStringLiteral("再长一点（至少 10 位）"), amber,
         QStringLiteral("VirelException(weak_password): 主密码至少 10 位")},
        {QStringLiteral("abcdefghijkl"), QStringLiteral("abcdefghijkl"),
         QStringLiteral("强度：弱 — 请混合大小写 / 数字 / 符号"), success,
         QStringLiteral("VirelException(weak_password): 主密码过弱：请至少包含两类字符（字母/数字/符号）")},
        {QStringLiteral("abcdefghij12"), QStringLiteral("abcdefghij13"), QStringLiteral("强度：中"), success,
         QStringLiteral("VirelException(password_mismatch): 两次输入不一致")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.password.toStdString());
        EXPECT_EQ(submitWith(row.password, row.confirmation), row.error);
        EXPECT_EQ(form().hint(), row.hint);
        EXPECT_EQ(form().hintColor(), row.hintColor);
        // A failed submit keeps what was typed.
        EXPECT_EQ(form().password(), row.password);
        EXPECT_EQ(form().confirmation(), row.confirmation);
    }
    // Asked through a fresh service, so the answer comes from the database: none of the three
    // refused submits stored a vault.
    EXPECT_FALSE(test::await(newService()->hasVault()));
    EXPECT_FALSE(unlocked());

    // Capital and small letters plus digits over 12 characters raise the hint from medium to
    // strong.
    test::clearAndType(form().passwordField(), QStringLiteral("Abcdefghij12"));
    EXPECT_EQ(form().hint(), QStringLiteral("强度：强"));
    test::clearAndType(form().confirmationField(), QStringLiteral("Abcdefghij12"));
    test::pressEnter(form().confirmationField());  // Enter in the confirmation field creates too
    ASSERT_TRUE(test::waitIdle(gate));
    EXPECT_EQ(form().error(), QString());
    EXPECT_TRUE(unlocked());
    // Success empties both fields, while a failed submit keeps them, as checked in the loop.
    EXPECT_TRUE(form().password().isEmpty());
    EXPECT_TRUE(form().confirmation().isEmpty());
    EXPECT_EQ(test::countLogged(QStringLiteral("Vault created")), 1);
}

TEST_F(VaultGateTest, WrongPasswordsShowTheFailureThenTheLockOut) {
    createVault();
    // One service must see all attempts, as the fifth failure is what locks, and it must run on
    // the test's clock for the seconds to be exact.
    useService();
    VaultGatePage& gate = showGate();
    ASSERT_TRUE(test::waitForState(gate, State::form));
    ASSERT_EQ(form().mode(), VaultGateMode::unlock);
    EXPECT_FALSE(form().confirmationField()->isVisible());
    EXPECT_EQ(form().heading(), QStringLiteral("输入主密码进入运维工作台"));
    EXPECT_EQ(form().submitButton()->label(), QStringLiteral("进入工作台"));

    // Four failures in a row give the plain error; the next one is the first to lock.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(submitWith(kWrong), kAuthFailed) << "attempt " << i;
        EXPECT_EQ(form().password(), kWrong) << "the password stays in the field";
    }
    EXPECT_EQ(submitWith(kWrong), QStringLiteral("VirelException(unlock_throttled): 主密码错误。已锁定 4 秒"));
    // During the lock-out even the right password is refused. No time has passed on the test's
    // clock, so the full 4 seconds remain.
    EXPECT_EQ(submitWith(kRight),
              QStringLiteral("VirelException(unlock_throttled): Bad state: 尝试过多，请 4 秒后再试"));
    EXPECT_FALSE(unlocked());
    // Six submits but five failures: the one refused by the throttle is not counted as a failed
    // unlock.
    EXPECT_EQ(test::countLogged(QStringLiteral("Vault unlock failed")), 5);
}

TEST_F(VaultGateTest, TheRightPasswordReplacesTheGateWithTheApp) {
    createVault();
    // The vault service is not replaced here, so the root widget's gate gets the one its provider
    // builds over the test's database.
    app = std::make_unique<VirelApp>(container);
    app->resize(1280, 720);
    app->show();
    ASSERT_EQ(app->location(), QStringLiteral("/vault"));
    // The gate is deleted when the app page takes its place, so it is watched through a pointer
    // that turns null.
    QPointer<VaultGatePage> gate = qobject_cast<VaultGatePage*>(app->currentPage());
    ASSERT_TRUE(gate);
    ASSERT_TRUE(test::waitForState(*gate, State::form));
    ASSERT_EQ(gate->form()->mode(), VaultGateMode::unlock);

    test::clearAndType(gate->form()->passwordField(), kRight);
    test::pressEnter(gate->form()->passwordField());
    ASSERT_TRUE(test::waitUntil([&] { return app->location() == QStringLiteral("/app"); }, 30000));
    EXPECT_TRUE(unlocked());
    EXPECT_EQ(test::countLogged(QStringLiteral("Vault unlocked")), 1);
    // The location changes first and the old page may be deleted later through the event loop,
    // hence the wait.
    EXPECT_TRUE(test::waitUntil([&] { return gate.isNull(); })) << "the gate is taken down";
}

TEST_F(VaultGateTest, AFailedVaultQuestionShowsTheErrorAndNoForm) {
    // The question fails for real: the table it reads is gone.
    test::await(db->execute(QStringLiteral("DROP TABLE vault_meta")));
    VaultGatePage& gate = showGate();
    ASSERT_TRUE(test::waitForState(gate, State::error));
    EXPECT_TRUE(gate.errorText().contains(QStringLiteral("no such table: vault_meta")))
        << gate.errorText().toStdString();
    // A form over a database that cannot answer would offer a submit that cannot work, so panel,
    // button and spinner all stay hidden.
    EXPECT_FALSE(gate.panel()->isVisible());
    EXPECT_FALSE(form().submitButton()->isVisible());
    EXPECT_FALSE(gate.spinner()->isVisible());
    test::grabToPng(&gate, QStringLiteral("vault_gate_question_failed"));
}

TEST_F(VaultGateTest, AServiceThatFailsToOpenShowsItsErrorAlone) {
    const QString text =
        QStringLiteral("本地库无法解封（设备密钥丢失或密封文件损坏）。请从备份恢复。详情: keyring locked");
    // Set before the page exists, so the page meets a service that has already failed.
    container.set(vaultServiceProvider,
                  detail::failedFuture<std::shared_ptr<VaultService>>(std::make_exception_ptr(StateError(text))));
    VaultGatePage& gate = showGate();
    ASSERT_TRUE(test::waitForState(gate, State::error));
    // The prefix comes from how a StateError is written out; the text after it is passed on
    // unchanged.
    EXPECT_EQ(gate.errorText(), QStringLiteral("Bad state: ") + text);
    EXPECT_FALSE(gate.panel()->isVisible());
}

TEST_F(VaultGateTest, WhileTheServiceLoadsOnlyTheSpinnerShows) {
    // A started promise without a result keeps the page in its loading state for as long as the
    // test needs.
    QPromise<std::shared_ptr<VaultService>> pending;
    pending.start();
    container.set(vaultServiceProvider, pending.future());
    VaultGatePage& gate = showGate();
    // Lets the page handle what it has posted; it must still be loading afterwards.
    test::drainEvents();
    EXPECT_EQ(gate.state(), State::loading);
    EXPECT_TRUE(gate.spinner()->isVisible());
    EXPECT_TRUE(gate.spinner()->isSpinning());
    EXPECT_FALSE(gate.panel()->isVisible());

    // The result has to be added before finishing, since a future that finishes empty has nothing
    // to give the page.
    pending.addResult(newService());
    pending.finish();
    ASSERT_TRUE(test::waitForState(gate, State::form));
    EXPECT_FALSE(gate.spinner()->isVisible());
    EXPECT_EQ(form().mode(), VaultGateMode::create);
}

TEST_F(VaultGateTest, TwoFastEntersUnlockOnce) {
    createVault();
    useService();
    VaultGatePage& gate = showGate();
    ASSERT_TRUE(test::waitForState(gate, State::form));
    test::clearAndType(form().passwordField(), kWrong);
    test::pressEnter(form().passwordField());
    // Busy is set within the key press, before any event is handled; this is what stops the second
    // Enter.
    EXPECT_TRUE(gate.isBusy());
    // A disabled button alone would not be enough, because Enter in the field and a direct call
    // reach the submit without it.
    EXPECT_FALSE(form().submitButton()->isEnabled());
    test::pressEnter(form().passwordField());  // during the key derivation
    gate.submit(false);                        // and any other trigger
    ASSERT_TRUE(test::waitIdle(gate));
    EXPECT_EQ(form().error(), kAuthFailed);
    // A second submit that got through would have logged a second failure.
    EXPECT_EQ(test::countLogged(QStringLiteral("Vault unlock failed")), 1);
    EXPECT_TRUE(form().submitButton()->isEnabled());
}

TEST_F(VaultGateTest, TwoFastEntersCreateOnce) {
    VaultGatePage& gate = showGate();
    ASSERT_TRUE(test::waitForState(gate, State::form));
    test::clearAndType(form().passwordField(), kRight);
    test::clearAndType(form().confirmationField(), kRight);
    test::pressEnter(form().confirmationField());
    // Enter comes from the other field this time, so both fields must respect the running submit.
    // A second creation would also have left the error that the vault already exists.
    test::pressEnter(form().passwordField());
    ASSERT_TRUE(test::waitIdle(gate));
    EXPECT_EQ(form().error(), QString());
    EXPECT_EQ(test::countLogged(QStringLiteral("Vault created")), 1);
    EXPECT_TRUE(unlocked());
}

TEST_F(VaultGateTest, CreateAsksAgainAndSwitchesToUnlockWhenAVaultAppeared) {
    VaultGatePage& gate = showGate();
    ASSERT_TRUE(test::waitForState(gate, State::form));
    ASSERT_EQ(form().mode(), VaultGateMode::create);
    createVault();  // made elsewhere while the create form stood
    // Making the vault above logged a creation as well; without this the count of zero below would
    // find that one.
    clearLogHistory();

    EXPECT_EQ(submitWith(QStringLiteral("Another-pass-99"), QStringLiteral("Another-pass-99")),
              QStringLiteral("Bad state: 保险库已存在"));
    // The refused creation changes the form's mode, so the user can go on without a new showing of
    // the gate.
    EXPECT_EQ(form().mode(), VaultGateMode::unlock);
    EXPECT_FALSE(unlocked());
    EXPECT_EQ(test::countLogged(QStringLiteral("Vault created")), 0);
    // The vault that exists still opens with its own password.
    EXPECT_EQ(submitWith(kRight), QString());
    EXPECT_TRUE(unlocked());
}

TEST_F(VaultGateTest, TheVaultQuestionIsAskedOncePerShowingNotPerKeystroke) {
    VaultGatePage& gate = showGate();
    ASSERT_TRUE(test::waitForState(gate, State::form));
    ASSERT_EQ(form().mode(), VaultGateMode::create);
    // A vault made behind the page's back is not noticed by typing: the question is not asked again.
    createVault();
    test::clearAndType(form().passwordField(), QStringLiteral("Abcdefghij12"));
    test::drainEvents();
    EXPECT_EQ(form().mode(), VaultGateMode::create);
    // A new showing of the gate asks again.
    page.reset();
    VaultGatePage& again = showGate();
    ASSERT_TRUE(test::waitForState(again, State::form));
    EXPECT_EQ(form().mode(), VaultGateMode::unlock);
}

TEST_F(VaultGateTest, TheWindowStaysResponsiveWhileTheKeyIsDerived) {
    createVault();
    VaultGatePage& gate = showGate();
    ASSERT_TRUE(test::waitForState(gate, State::form));
    test::clearAndType(form().passwordField(), kRight);

    int paintsWhileBusy = 0;
    // Counts paint events that reach the page while it is busy. The filter returns false, so the
    // page still handles each event itself.
    struct PaintCounter : QObject {
        VaultGatePage* gate;
        int* count;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint && gate->isBusy()) ++*count;
            return false;
        }
    } counter;
    counter.gate = &gate;
    counter.count = &paintsWhileBusy;
    gate.installEventFilter(&counter);
    QTimer repaint;
    // Nothing on the page has to change while it waits, so the timer asks for a repaint every 10
    // ms; a blocked event loop would deliver neither the timer nor the paint.
    QObject::connect(&repaint, &QTimer::timeout, &gate, [&gate] { gate.update(); });
    repaint.start(10);

    // With every pool thread held, the key derivation waits in the pool's queue, and the page stays busy, for as
    // long as the test likes; the page must keep painting meanwhile.
    test::CpuPoolHold hold;
    ASSERT_TRUE(hold.isHolding());
    test::pressEnter(form().passwordField());
    // Makes sure the derivation really sits in the queue, so that the paints counted next fall
    // into the wait for it.
    ASSERT_TRUE(test::CpuPoolHold::waitForQueued(1));
    EXPECT_TRUE(test::waitUntil([&] { return paintsWhileBusy >= 3; })) << "the page kept repainting while Argon2id ran";
    // Must come before the wait for idle: while the threads are held the derivation cannot start
    // and the page would stay busy.
    hold.release();
    ASSERT_TRUE(test::waitIdle(gate));
    repaint.stop();
    // The counter is a local object, so it is taken off before the page, which lives until the
    // tear-down, outlasts it.
    gate.removeEventFilter(&counter);
    EXPECT_TRUE(unlocked());
}

TEST_F(VaultGateTest, ANarrowLowWindowGivesThePanelItsWidthAndScrollsTheForm) {
    VaultGatePage& gate = showGate(QSize(400, 300));
    ASSERT_TRUE(test::waitForState(gate, State::form));
    ASSERT_TRUE(test::waitUntil([&] { return gate.entryAnimation()->state() == QAbstractAnimation::Stopped; }));
    // The panel takes the window's whole width when that is under 460, its width in the wide
    // window below.
    EXPECT_EQ(gate.panel()->width(), 400);
    EXPECT_LE(gate.panel()->height(), 255);  // 85 % of 300
    auto* scroll = gate.panel()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // A maximum above zero means that the form is taller than the space it got.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the form scrolls inside the panel";
    test::grabToPng(&gate, QStringLiteral("vault_gate_narrow"));

    // The page is visible, so the resize reaches it at once and the panel can be measured without
    // waiting.
    gate.resize(1280, 900);
    EXPECT_EQ(gate.panel()->width(), 460);
    // 765 is 85 % of 900. Being strictly below it shows that the panel takes only the height its
    // form needs when there is room.
    EXPECT_LT(gate.panel()->height(), 765);
}

// The gate in each state and each appearance, to look at.
class VaultGateLookTest : public VaultGateTest, public ::testing::WithParamInterface<Appearance> {
  protected:
    // The appearance is part of the picture's name, so the runs of this test do not overwrite each
    // other's pictures.
    QString name(const char* state) const {
        return QStringLiteral("vault_gate_%1_%2").arg(QLatin1String(state), appearanceName(GetParam()));
    }
    // A grab during the entry would catch the panel partly transparent or out of place.
    void settle(VaultGatePage& gate) {
        test::waitUntil([&] { return gate.entryAnimation()->state() == QAbstractAnimation::Stopped; });
    }
    // Grabs once the posted layout requests (a hint or an error line just shown) have been handled.
    QString grab(VaultGatePage& gate, const char* state) {
        test::drainEvents();
        return test::grabToPng(&gate, name(state));
    }
};

TEST_P(VaultGateLookTest, GrabsEveryState) {
    // Made before the first page, so that every page in this test is built under the appearance
    // being tested.
    design::ThemeController theme(designAppearance(GetParam()));

    {
        QPromise<std::shared_ptr<VaultService>> pending;
        pending.start();
        container.set(vaultServiceProvider, pending.future());
        VaultGatePage& gate = showGate();
        // Grabbed before the promise has its result, the only time at which the page shows the
        // spinner alone.
        ASSERT_FALSE(grab(gate, "loading").isEmpty());
        pending.addResult(newService());
        pending.finish();
        ASSERT_TRUE(test::waitForState(gate, State::form));
        settle(gate);
        // Nine characters serve two pictures: they bring up the hint while typing, and the submit
        // then fails as too short.
        test::clearAndType(form().passwordField(), QStringLiteral("Abc12345!"));
        test::clearAndType(form().confirmationField(), QStringLiteral("Abc12345!"));
        ASSERT_FALSE(form().hint().isEmpty());
        ASSERT_FALSE(grab(gate, "create").isEmpty());
        test::pressEnter(form().passwordField());
        ASSERT_TRUE(test::waitIdle(gate));
        ASSERT_FALSE(form().error().isEmpty());
        ASSERT_FALSE(grab(gate, "create_error").isEmpty());
        // This page has the promised service; it is taken down before the provider is given
        // another one for the unlock pictures.
        page.reset();
    }

    createVault();
    useService();
    {
        VaultGatePage& gate = showGate();
        ASSERT_TRUE(test::waitForState(gate, State::form));
        settle(gate);
        ASSERT_FALSE(grab(gate, "unlock").isEmpty());
        EXPECT_EQ(submitWith(kWrong), kAuthFailed);
        ASSERT_FALSE(grab(gate, "unlock_error").isEmpty());
        // The second wrong password of this service, well short of the fifth that would lock it
        // out.
        test::clearAndType(form().passwordField(), kWrong);
        // The key derivation waits in the pool's queue until the busy look has been grabbed: it could otherwise
        // end before the button's fill had dimmed, and the fill would then never reach the dimmed colour.
        test::CpuPoolHold hold;
        ASSERT_TRUE(hold.isHolding());
        test::pressEnter(form().passwordField());
        ASSERT_TRUE(gate.isBusy());
        ASSERT_TRUE(test::CpuPoolHold::waitForQueued(1));
        design::VirelButton* button = form().submitButton();
        // The colour is worked out for the same button variant in its disabled state, so the
        // target follows the appearance under test.
        const QColor dimmed =
            design::VirelButton::colorsFor(button->variant(), false, design::VirelPalette::of(button)).fill;
        // The fill moves to its dimmed colour over time, so the grab waits for the exact colour
        // instead of a fixed delay.
        ASSERT_TRUE(test::waitUntil([&] { return button->currentFill() == dimmed; }));
        ASSERT_FALSE(grab(gate, "busy").isEmpty());
        // Released only after the picture; the derivation then runs, and the page must be idle
        // before it is taken down.
        hold.release();
        ASSERT_TRUE(test::waitIdle(gate));
        page.reset();
    }

    // Replaces the working service after its page is gone, so that only the next page meets the
    // failure.
    container.set(vaultServiceProvider,
                  detail::failedFuture<std::shared_ptr<VaultService>>(std::make_exception_ptr(StateError(
                      QStringLiteral("本地库无法解封（设备密钥丢失或密封文件损坏）。请从备份恢复。详情: "
                                     "The name org.freedesktop.secrets was not provided by any .service files")))));
    VaultGatePage& gate = showGate();
    ASSERT_TRUE(test::waitForState(gate, State::error));
    ASSERT_FALSE(grab(gate, "error").isEmpty());
}

// Runs the whole sequence once per appearance, with the appearance as the suffix of the test's
// name in place of an index.
INSTANTIATE_TEST_SUITE_P(Appearances, VaultGateLookTest,
                         ::testing::Values(Appearance::dark, Appearance::soft, Appearance::light),
                         [](const auto& info) { return appearanceName(info.param).toStdString(); });

}  // namespace
}  // namespace virel
