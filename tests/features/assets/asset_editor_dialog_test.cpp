/*
 * Drives the asset editor dialog as a user would, from the choice of type through typing and
 * confirming to what is then stored. The fixture shows the dialog in a coroutine and records its
 * outcome and each raise of the list's refresh counter. Helpers click, type and wait, so a test
 * reads as a sequence of steps and then compares rows in the database. Failures are provoked for
 * real, by locking the vault, by SQL triggers and by a job that holds the database worker. At most
 * one dialog is open at a time, and its coroutine must end before the fixture does.
 */
#include "app/features/assets/asset_editor_dialog.h"
#include "app/data/repositories/asset_save.h"
#include "app/features/assets/asset_editor_form.h"
#include "app/features/assets/asset_providers.h"
#include "app/features/assets/type_pick_card.h"
#include "tests/features/assets/assets_screen_support.h"
#include "tests/features/assets/assets_test_support.h"
#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/virel_dialog_actions.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/theme_controller.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace virel::test {
namespace {

// Holds the state of one dialog at a time: openEditor resets it, run fills it in when the dialog
// ends, and the helpers in between work on the current editor. savedCount is not reset, so it adds
// up over the dialogs of a test.
class AssetEditorTest : public VaultScreenTest {
  protected:
    // A dialog still open at the end is closed, and its waiting coroutine finishes before the fixture goes:
    // it writes into this fixture when the dialog ends.
    void TearDown() override {
        if (editor) editor->reject();
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        // Last, because the coroutine still uses what the base class owns until finished is set.
        VaultScreenTest::TearDown();
    }
    // Opens the editor as the screens do and waits until its link choices have loaded.
    AssetEditorDialog* openEditor(std::optional<Asset> asset = std::nullopt, QWidget* over = nullptr) {
        // The previous dialog's deferred deletion first, so that the search finds the new one.
        drainEvents();
        // Reset before run, which may set both again; otherwise a wait for finished would be met
        // by the dialog before.
        finished = false;
        result.reset();
        // The returned task is not kept: a QCoro coroutine starts at once and runs to its end
        // without its task object. That is why TearDown has to wait for finished.
        run(over ? over : &host, std::move(asset));
        EXPECT_TRUE(waitUntil([&] {
            editor = (over ? over : &host)->findChild<AssetEditorDialog*>();
            // The link choices load after the dialog appears, so being visible is not enough: a
            // test that picks a link too early would not find it.
            return editor && editor->isVisible() && editor->linkCandidatesLoaded();
        }));
        return editor;
    }
    QCoro::Task<void> run(QWidget* over, std::optional<Asset> asset) {
        // The editor itself raises the list's refresh counter after a save, before it closes: whoever opened
        // it (a card's edit, the shell, the page) finds the list reloading.
        if (!refreshWatch) {
            // Connected once per fixture, at the first dialog. A second listener would count each
            // save twice.
            refreshWatch = container.listen(assetsRefreshProvider, &host, [this] {
                ++savedCount;
                if (whenSaved) whenSaved();
            });
        }
        QCoro::Task<std::optional<AssetEditorOutcome>> showing = showAssetEditor(over, container, std::move(asset));
        // The result is written before finished is set, so whoever waits for finished can read the
        // result right after.
        result = co_await std::move(showing);
        finished = true;
    }
    // Usable only while a dialog is open: editor turns null when the dialog is deleted, and this
    // dereferences it unchecked.
    AssetEditorForm& form() { return *editor->form(); }
    void pick(AssetType type) { click(editor->typeCard(type)); }
    // Clicks the confirm button and waits for the save to end (the dialog closed or back to filling).
    void confirm() {
        // A guarded pointer of its own, because a successful save closes the dialog and may delete
        // it during the wait.
        QPointer<AssetEditorDialog> dialog(editor.data());
        click(editor->actions()->confirmButton());
        // A confirm that validation refuses never starts saving, so the wait ends at once. A real
        // save gets up to 20 seconds, as it encrypts and writes to the database.
        EXPECT_TRUE(waitUntil([&] { return finished || (dialog && !dialog->saving()); }, 20000));
    }
    // Confirms and expects the dialog to close after a save; a save error is shown in the failure.
    void confirmAndClose() {
        confirm();
        // The message reads the editor only if it still exists, since it is built after the dialog
        // may have gone.
        EXPECT_TRUE(finished) << "error: " << (editor && editor->error() ? editor->error()->toStdString() : "none")
                              << ", saving " << (editor && editor->saving()) << ", closed "
                              << (editor && editor->closed());
    }
    // Leaves the port and user that picking the type fills in, 22 and root. An empty secret is
    // allowed here for tests that type it later.
    void fillHost(const QString& name, const QString& secret) {
        pick(AssetType::host);
        typeInto(form().nameField(), name);
        typeInto(form().hostField(), QStringLiteral("10.0.0.5"));
        typeInto(form().secretLine(), secret);
    }
    void chooseLink(const QString& id) {
        QComboBox* choice = form().linkChoice();
        const int index = choice->findData(id);
        // A fatal assertion in a helper leaves only the helper: the test runs on with the old
        // choice, but is marked as failed.
        ASSERT_GE(index, 0) << id.toStdString();
        choice->setCurrentIndex(index);
    }
    // Looks the asset up by its stored, trimmed name. A missing one fails the test and returns an
    // empty asset, so the caller's comparisons go on without a crash.
    Asset storedAsset(const QString& name) {
        for (const Asset& a : await(assets->listAssets())) {
            if (a.name == name) return a;
        }
        ADD_FAILURE() << "no asset " << name.toStdString();
        return {};
    }
    QStringList linkTargets(const QString& id) {
        QStringList out;
        for (const AssetLink& l : await(assets->linksForAsset(id))) {
            // Names the other end, whichever way the link was stored: a link from cache to panel
            // reads "cache/related" when asked for panel. The sort below makes lists comparable
            // whatever order the database returns.
            out << (l.fromAssetId == id ? l.toAssetId : l.fromAssetId) + QLatin1Char('/') + l.relation;
        }
        out.sort();
        return out;
    }

    QPointer<AssetEditorDialog> editor;
    bool finished = true;  // no dialog open yet
    // Empty while a dialog is open and after one that closed without a save. When set, its asset
    // is the one to open next and may be missing.
    std::optional<AssetEditorOutcome> result;
    // Raises of the refresh counter; whenSaved runs at each.
    int savedCount = 0;
    // Called while the editor's save is still under way and before the dialog closes, the one
    // moment to look at its fields after the write.
    std::function<void()> whenSaved;
    // Tests as true once connected, which is what keeps run from listening again.
    QMetaObject::Connection refreshWatch;
};

TEST_F(AssetEditorTest, EachPickedTypeGetsItsPortUserSwitchesAndConfirmLabel) {
    openEditor();
    EXPECT_EQ(editor->panel()->title(), QStringLiteral("新建资产 · 选类型"));
    EXPECT_FALSE(editor->repickButton()->isVisible());
    EXPECT_LE(editor->panel()->width(), AssetEditorDialog::kMaxWidth);

    struct Row {
        AssetType type;
        QString port;
        QString user;  // the picks run in this order: host and note keep the text before them
        bool https;
        const char* openLabel;  // empty: no switch
        QString confirm;
    };
    // Each pick must replace the preset port of the type before it. The last row shows a note's
    // "0", and its empty label stands for a form that has no open switch.
    const Row rows[] = {
        {AssetType::host, "22", "root", false, "保存后打开 SSH", "保存并连接"},
        {AssetType::baota, "8888", "", true, "保存后打开面板", "保存并打开面板"},
        {AssetType::mysql, "3306", "root", false, "保存后打开查询", "保存并连接"},
        {AssetType::postgres, "5432", "postgres", false, "保存后打开查询", "保存并连接"},
        {AssetType::redis, "6379", "", false, "保存后打开查询", "保存并连接"},
        {AssetType::note, "0", "", false, "", "保存"},
    };
    bool first = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(assetTypeName(row.type).toStdString());
        // Types are chosen on the picker page, so each row after the first has to go back to it
        // before it can pick.
        if (!first) {
            click(editor->repickButton());
            ASSERT_FALSE(editor->typeChosen());
        }
        first = false;
        // The panel's credential kind is reset even when another kind was chosen before it.
        if (row.type == AssetType::baota) form().setCredentialKind(CredentialKind::token);
        pick(row.type);
        ASSERT_TRUE(editor->typeChosen());
        EXPECT_EQ(editor->panel()->title(), QStringLiteral("新建资产 · 填写信息"));
        EXPECT_TRUE(editor->repickButton()->isVisible());
        EXPECT_EQ(form().portField()->text(), row.port);
        EXPECT_EQ(form().usernameField()->text(), row.user);
        EXPECT_EQ(form().httpsSwitch()->isVisible(), row.https);
        if (row.https) {
            EXPECT_TRUE(form().httpsSwitch()->isChecked());
        }
        EXPECT_EQ(form().credentialKind(), CredentialKind::password);
        EXPECT_EQ(form().openSwitch()->isVisible(), *row.openLabel != '\0');
        if (*row.openLabel) {
            EXPECT_EQ(form().openSwitch()->text(), QString::fromUtf8(row.openLabel));
            EXPECT_TRUE(form().openSwitch()->isChecked());
        }
        // The button's own text is compared without regard to case, since its style may show
        // capitals; the exact wording is checked through confirmLabel.
        EXPECT_EQ(editor->actions()->confirmButton()->text().toUpper(), row.confirm.toUpper());
        EXPECT_EQ(editor->confirmLabel(), row.confirm);
    }
    // The switch off makes a plain save.
    click(editor->repickButton());
    pick(AssetType::host);
    // Clicked near the left edge, where the box itself is; the middle of a wide check box can lie
    // outside the part that reacts.
    QTest::mouseClick(form().openSwitch(), Qt::LeftButton, {}, QPoint(8, form().openSwitch()->height() / 2));
    EXPECT_FALSE(form().openAfterSave());
    EXPECT_EQ(editor->confirmLabel(), QStringLiteral("保存"));
}

// Scrolling the form with the wheel over a choice it passes by leaves the choice as it was.
TEST_F(AssetEditorTest, TheWheelOverAChoiceWithoutFocusScrollsAndChangesNothing) {
    openEditor();
    pick(AssetType::host);
    QComboBox* kind = form().credentialKindChoice();
    // The first entry must be current, so that a downward step would have somewhere to go and a
    // change would show.
    ASSERT_EQ(kind->currentIndex(), 0);
    // Puts the focus on another field, the state in which the choice must ignore the wheel.
    form().nameField()->setFocus();
    const QPoint centre = kind->rect().center();
    // An angle of -120 is one notch downwards, which by default moves a combo box to its next
    // entry.
    QWheelEvent down(centre, kind->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(kind, &down);
    EXPECT_EQ(kind->currentIndex(), 0);
    // The wheel must not give the choice the focus either, or the next notch would change it.
    EXPECT_FALSE(kind->hasFocus());
}

TEST_F(AssetEditorTest, FieldsAndLabelsFollowTheTypeKindAndAPanelsSchemeAddress) {
    openEditor();
    pick(AssetType::host);
    EXPECT_EQ(form().labelOf(form().secretLine())->text(), QStringLiteral("密码"));
    EXPECT_EQ(form().secretLine()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(form().passphraseField()->isVisible());
    // Typed before the kind changes, so the switch to a key has a text to carry over.
    typeInto(form().secretLine(), QStringLiteral("-----BEGIN"));
    form().credentialKindChoice()->setCurrentIndex(1);  // SSH 私钥
    EXPECT_EQ(form().labelOf(form().secretKey())->text(), QStringLiteral("私钥"));
    EXPECT_TRUE(form().secretKey()->isVisible());
    EXPECT_FALSE(form().secretLine()->isVisible());
    EXPECT_EQ(form().secretText(), QStringLiteral("-----BEGIN")) << "the typed secret moves to the key field";
    // Moved, not copied: the secret must not remain in the field that is now hidden.
    EXPECT_TRUE(form().secretLine()->text().isEmpty());
    EXPECT_TRUE(form().passphraseField()->isVisible());
    form().credentialKindChoice()->setCurrentIndex(2);  // Token: shown as typed
    EXPECT_EQ(form().secretLine()->echoMode(), QLineEdit::Normal);

    click(editor->repickButton());
    pick(AssetType::baota);
    EXPECT_EQ(form().labelOf(form().hostField())->text(), QStringLiteral("面板地址"));
    EXPECT_EQ(form().labelOf(form().usernameField())->text(), QStringLiteral("面板用户名"));
    EXPECT_EQ(form().credentialHeading()->text(), QStringLiteral("面板密码"));
    EXPECT_EQ(form().labelOf(form().linkChoice())->text(), QStringLiteral("关联主机"));
    EXPECT_FALSE(form().credentialKindChoice()->isVisible());
    EXPECT_TRUE(form().portField()->isVisible());
    EXPECT_TRUE(form().httpsSwitch()->isEnabled());
    typeInto(form().hostField(), QStringLiteral("https://panel.example:7800"));
    // An address with a scheme carries its own port and scheme, so the port field disappears and
    // the HTTPS switch can no longer be changed.
    EXPECT_FALSE(form().portField()->isVisible());
    EXPECT_FALSE(form().httpsSwitch()->isEnabled());
    typeInto(form().nameField(), QStringLiteral("panel"));
    typeInto(form().secretLine(), QStringLiteral("pw"));
    // Would be refused as a port if it were checked; the field is hidden at this point because of
    // the address typed above.
    typeInto(form().portField(), QStringLiteral("abc"));
    EXPECT_EQ(form().validate(), std::nullopt) << "a scheme address's hidden port is not checked";

    click(editor->repickButton());
    pick(AssetType::note);
    // The casts give the list one element type, as the fields belong to different widget classes.
    for (QWidget* hidden :
         {static_cast<QWidget*>(form().hostField()), static_cast<QWidget*>(form().portField()),
          static_cast<QWidget*>(form().usernameField()), static_cast<QWidget*>(form().credentialHeading()),
          static_cast<QWidget*>(form().secretLine()), static_cast<QWidget*>(form().openSwitch())}) {
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    }
    EXPECT_TRUE(form().tagField()->isVisible());
    EXPECT_EQ(form().linkChoice()->itemText(0), QStringLiteral("不关联"));
}

TEST_F(AssetEditorTest, ValidationRunsInOrderAndReadsPortsAsSignedDecimalOrHex) {
    openEditor();
    pick(AssetType::host);
    // Nothing is filled in yet, so the first check in the order has to speak: name, then address,
    // port and secret.
    confirm();
    EXPECT_EQ(editor->errorLabel()->text(), QStringLiteral("请填写显示名称"));
    EXPECT_TRUE(editor->errorLabel()->isVisible());
    typeInto(form().nameField(), QStringLiteral("  web "));
    confirm();
    EXPECT_EQ(editor->error(), QStringLiteral("请填写地址 / IP"));
    typeInto(form().hostField(), QStringLiteral("10.0.0.5"));

    struct Row {
        const char* port;
        bool valid;
    };
    // 0x16 is 22 and 0X1f90 is 8080, both within 1–65535. A sign is read too, so -22 is a number
    // but out of range, while "++22", "0x" and "2 2" are no numbers.
    const Row rows[] = {{"0", false},     {"65536", false}, {"abc", false},
                        {"", false},      {"-22", false},   {"0x", false},
                        {"2 2", false},   {"++22", false},  {"99999999999999", false},
                        {"65535", true},  {"+22", true},    {"0x16", true},
                        {"0X1f90", true}, {" 22 ", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.port);
        typeInto(form().portField(), QString::fromUtf8(row.port));
        confirm();
        if (row.valid) {
            // The secret is still empty, so its message proves that the port check was passed, and
            // no confirm in this table can save.
            EXPECT_EQ(editor->error(), QStringLiteral("请填写登录密码或密钥（会加密保存）"));
        } else {
            EXPECT_EQ(editor->error(), QStringLiteral("端口无效（1–65535）"));
        }
    }
    // The reader itself knows no range: a negative value comes back as such, and it is the port
    // check that refuses it.
    EXPECT_EQ(readIntegerText(QStringLiteral("0x16")), 22);
    EXPECT_EQ(readIntegerText(QStringLiteral("-0x10")), -16);
    // Blanks are a secret; nothing was written by any refused confirm.
    typeInto(form().secretLine(), QStringLiteral("  "));
    // validate() is asked directly; a confirm would now save the asset and break the count below.
    EXPECT_EQ(form().validate(), std::nullopt);
    EXPECT_EQ(count("assets"), 0);
}

// A panel's host is the host part of its web address: text a browser would read as a path, query, fragment or
// user information is refused with its own line; plain names and addresses pass, and so does a full address.
TEST_F(AssetEditorTest, APanelHostMustBeAHost) {
    openEditor();
    pick(AssetType::baota);
    typeInto(form().nameField(), QStringLiteral("panel"));
    typeInto(form().secretLine(), QStringLiteral("pw"));
    const QString refused = QStringLiteral("地址无效（不能含 / ? # @ \\ 或空格）");
    struct Row {
        const char* host;
        bool valid;
    };
    const Row rows[] = {
        {"evil.com/@good", false}, {"evil.com?x", false}, {"evil.com#x", false},  {"user@evil.com", false},
        {"evil.com\\x", false},    {"evil .com", false},  {"evil.com\t1", false}, {"panel.example.org", true},
        {"10.0.0.9", true},        {"[fd00::5]", true},   {" 10.0.0.9 ", true},   {"https://p.example/x", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        // Set as a whole text, so the tab in one row reaches the field as a character; pressed as
        // a key, it would move the focus.
        form().hostField()->setText(QString::fromUtf8(row.host));
        if (row.valid) {
            // Rows that pass are only validated, not confirmed: name and secret are filled in, so
            // a confirm would save and close the dialog.
            EXPECT_EQ(form().validate(), std::nullopt);
        } else {
            confirm();
            EXPECT_EQ(editor->error(), refused);
        }
    }
    // Another type's host is not a web address: left as it was.
    click(editor->repickButton());
    pick(AssetType::host);
    typeInto(form().nameField(), QStringLiteral("web"));
    typeInto(form().secretLine(), QStringLiteral("pw"));
    form().hostField()->setText(QStringLiteral("root@web"));
    EXPECT_EQ(form().validate(), std::nullopt);
    EXPECT_EQ(count("assets"), 0);
}

TEST_F(AssetEditorTest, ANewHostIsStoredWithAnEncryptedCredentialAndTheSecretFieldsAreWiped) {
    openEditor();
    // The blanks around the name must be gone in the stored asset and in the credential name made
    // from it, web-cred.
    fillHost(QStringLiteral(" web "), QStringLiteral("s3cret"));
    typeInto(form().passphraseField(), QString());
    confirmAndClose();
    ASSERT_TRUE(finished);
    ASSERT_TRUE(result && result->asset) << "a new host with a credential opens now";
    EXPECT_EQ(savedCount, 1);

    const Asset a = storedAsset(QStringLiteral("web"));
    // The outcome must carry the stored asset with its id, as the caller opens that asset next.
    EXPECT_EQ(result->asset->id, a.id);
    EXPECT_EQ(a.type, AssetType::host);
    EXPECT_EQ(a.host, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(a.port, 22);
    EXPECT_EQ(a.username, QStringLiteral("root"));
    EXPECT_EQ(a.folderId, std::nullopt);
    EXPECT_EQ(a.sortOrder, 0);
    EXPECT_EQ(a.databaseName, std::nullopt);
    ASSERT_TRUE(a.credentialId);
    const std::optional<Credential> c = await(credentials->get(*a.credentialId));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, QStringLiteral("web-cred"));
    EXPECT_EQ(c->kind, CredentialKind::password);
    EXPECT_EQ(c->passphraseCiphertext, std::nullopt) << "an empty passphrase is not encrypted";
    // First that the stored text is not the secret itself, then that decrypting it gives the
    // secret back; either check alone could pass with broken storage.
    EXPECT_NE(c->ciphertext, QStringLiteral("s3cret"));
    EXPECT_EQ(await(service->decryptSecret(c->ciphertext)), QStringLiteral("s3cret"));
}

TEST_F(AssetEditorTest, SecretsLeaveNoTextOrUndoHistoryBehindAfterASaveOrAClose) {
    openEditor();
    fillHost(QStringLiteral("web"), QString());
    form().credentialKindChoice()->setCurrentIndex(2);  // a token, shown as typed: undo would bring it back
    typeInto(form().secretLine(), QStringLiteral("s3cret"));
    typeInto(form().passphraseField(), QStringLiteral("phrase"));
    QLineEdit* line = form().secretLine();
    QLineEdit* passphrase = form().passphraseField();
    // A precondition for the test: without an undo history to begin with, finding none after the
    // save would prove nothing.
    ASSERT_TRUE(line->isUndoAvailable()) << "typing builds an undo history";
    bool wiped = false;
    // Looked at from inside the refresh callback, because the dialog and its fields may be gone by
    // the time confirmAndClose returns.
    whenSaved = [&] {
        wiped = line->text().isEmpty() && !line->isUndoAvailable() && passphrase->text().isEmpty() &&
                !passphrase->isUndoAvailable();
    };
    confirmAndClose();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(wiped) << "both fields are empty and cannot undo back to the secret once the save is written";
    // The callback holds references to this dialog's fields and must not run for a later one.
    whenSaved = nullptr;
    const Asset a = storedAsset(QStringLiteral("web"));
    const Credential c = *await(credentials->get(*a.credentialId));
    EXPECT_EQ(c.kind, CredentialKind::token);
    EXPECT_EQ(await(service->decryptSecret(*c.passphraseCiphertext)), QStringLiteral("phrase"));

    // Escape closes without an outcome and wipes what was typed.
    openEditor();
    fillHost(QStringLiteral("db"), QStringLiteral("other"));
    QPointer<QLineEdit> closing = form().secretLine();
    bool wipedOnClose = false;
    // Checked in the finished signal, while the field still exists. With the field as context, the
    // connection ends when the field does.
    QObject::connect(editor.data(), &QDialog::finished, closing.data(),
                     [&] { wipedOnClose = closing->text().isEmpty() && !closing->isUndoAvailable(); });
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_FALSE(result);
    EXPECT_TRUE(wipedOnClose);
    // Still the one asset from the first half: the second dialog was filled in but wrote nothing.
    EXPECT_EQ(count("assets"), 1);
}

TEST_F(AssetEditorTest, ANoteSavesWithoutSecretKeepingItsHiddenStartTexts) {
    openEditor();
    pick(AssetType::note);
    typeInto(form().nameField(), QStringLiteral("memo"));
    form().notesField()->setPlainText(QStringLiteral("  racks 3-4 \n"));
    confirmAndClose();
    ASSERT_TRUE(finished);
    ASSERT_TRUE(result);
    // A note has nothing to open, so the outcome says that a save took place without naming an
    // asset.
    EXPECT_FALSE(result->asset);
    const Asset a = storedAsset(QStringLiteral("memo"));
    EXPECT_EQ(a.type, AssetType::note);
    // Port 0 and user root are never shown for a note; they are the texts the hidden fields hold,
    // and they are stored as they stand.
    EXPECT_EQ(a.port, 0);
    EXPECT_EQ(a.username, QStringLiteral("root"));
    EXPECT_EQ(a.notes, QStringLiteral("racks 3-4"));
    EXPECT_EQ(a.credentialId, std::nullopt);
    EXPECT_EQ(count("credentials"), 0);
}

TEST_F(AssetEditorTest, AFailedSaveWritesNothingAndTheRetryWritesOneAssetAndOneCredential) {
    // Locked: the secret cannot be encrypted.
    openEditor();
    fillHost(QStringLiteral("web"), QStringLiteral("s3cret"));
    // Locked after the form is filled, so validation passes and the failure comes from the save
    // itself.
    await(service->lock());
    confirm();
    // The dialog must still be open: a failed save goes back to filling and keeps its error.
    ASSERT_TRUE(editor && !finished);
    EXPECT_TRUE(editor->error()->startsWith(QStringLiteral("保存失败：VirelException(vault_locked)")))
        << editor->error()->toStdString();
    EXPECT_EQ(form().secretText(), QStringLiteral("s3cret")) << "the fields stay as typed";
    EXPECT_EQ(count("assets"), 0);
    EXPECT_EQ(count("credentials"), 0);
    EXPECT_EQ(savedCount, 0) << "a failed save leaves the list as it is";
    await(service->unlock(kRight));
    // The same dialog is confirmed again without retyping, and the counts show that the first try
    // left no credential behind.
    confirmAndClose();
    ASSERT_TRUE(finished);
    EXPECT_EQ(count("assets"), 1);
    EXPECT_EQ(count("credentials"), 1);
    EXPECT_EQ(savedCount, 1);

    // The database refuses the last write, the link: nothing of the save stays.
    storeAsset(QStringLiteral("gateway"), AssetType::host);
    // The link is written last, so when this trigger aborts it the asset, credential and tag have
    // to be rolled back with it.
    await(
        db->execute(QStringLiteral("CREATE TRIGGER refuse_links BEFORE INSERT ON asset_links "
                                   "BEGIN SELECT RAISE(ABORT, 'links refused'); END")));
    openEditor();
    fillHost(QStringLiteral("api"), QStringLiteral("pw"));
    typeInto(form().tagField(), QStringLiteral("prod"));
    chooseLink(QStringLiteral("gateway"));
    confirm();
    ASSERT_TRUE(editor && !finished);
    EXPECT_TRUE(editor->error()->startsWith(QStringLiteral("保存失败：")) &&
                editor->error()->contains(QStringLiteral("links refused")))
        << editor->error()->toStdString();
    // Two are web and gateway, stored before; api is missing, and neither its credential nor its
    // new tag remains.
    EXPECT_EQ(count("assets"), 2);
    EXPECT_EQ(count("credentials"), 1);
    EXPECT_EQ(count("tags"), 0);
    await(db->execute(QStringLiteral("DROP TRIGGER refuse_links")));
    confirmAndClose();
    ASSERT_TRUE(finished);
    EXPECT_EQ(count("assets"), 3);
    EXPECT_EQ(count("credentials"), 2);
    EXPECT_EQ(count("tags"), 1);
    EXPECT_EQ(linkTargets(storedAsset(QStringLiteral("api")).id), QStringList{"gateway/related"});
}

TEST_F(AssetEditorTest, LinksFollowTheTypeRulesAndTheChoiceShown) {
    storeAsset(QStringLiteral("h1"), AssetType::host);
    storeAsset(QStringLiteral("h2"), AssetType::host);
    storeAsset(QStringLiteral("cache"), AssetType::redis);
    Asset panel = storeAsset(QStringLiteral("panel"), AssetType::baota);
    Asset web = storeAsset(QStringLiteral("web"), AssetType::host);
    await(assets->upsertLink(AssetLink{"p1", "panel", "h1", "baota_on"}));
    // Stored from cache to panel, so the panel is on the receiving end of this link. It must be
    // dropped with the other one although no panel save would write it in that direction.
    await(assets->upsertLink(AssetLink{"p2", "cache", "panel", "related"}));
    await(assets->upsertLink(AssetLink{"w1", "web", "cache", "related"}));

    // Editing starts on the panel's own link; its options are hosts only, itself excluded.
    openEditor(panel);
    // Of the panel's two links only h1 can be the start, since cache is no host and so not among a
    // panel's options.
    EXPECT_EQ(form().linkTargetId(), QStringLiteral("h1"));
    EXPECT_EQ(form().linkChoice()->currentText(), QStringLiteral("h1"));
    QStringList labels;
    for (int i = 0; i < form().linkChoice()->count(); ++i) labels << form().linkChoice()->itemText(i);
    EXPECT_EQ(labels, (QStringList{"不关联", "h1", "h2", "web"}));
    form().linkChoice()->setCurrentIndex(0);
    confirmAndClose();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(linkTargets(QStringLiteral("panel")).isEmpty()) << "a panel with 不关联 drops its links";

    // A host with 不关联 keeps its links; the same target on two saves is one link.
    openEditor(web);
    EXPECT_EQ(form().linkChoice()->currentText(), QStringLiteral("cache · Redis"));
    // The same choice as for the panel above, but on a host it means no change instead of removal.
    form().linkChoice()->setCurrentIndex(0);
    confirmAndClose();
    ASSERT_TRUE(finished);
    EXPECT_EQ(linkTargets(QStringLiteral("web")), QStringList{"cache/related"});
    for (int save = 0; save < 2; ++save) {
        // Read from the database each time, so the second save starts from the asset as the first
        // one left it.
        openEditor(storedAsset(QStringLiteral("web")));
        chooseLink(QStringLiteral("h2"));
        confirmAndClose();
        ASSERT_TRUE(finished);
    }
    EXPECT_EQ(linkTargets(QStringLiteral("web")), (QStringList{"cache/related", "h2/related"}));

    // A target that leaves the options with a new type is not written behind the 不关联 the choice shows.
    openEditor();
    pick(AssetType::mysql);
    // A valid target for a database, but not for the panel picked next, whose options are hosts
    // only.
    chooseLink(QStringLiteral("cache"));
    click(editor->repickButton());
    pick(AssetType::baota);
    EXPECT_EQ(form().linkChoice()->currentText(), QStringLiteral("不关联"));
    EXPECT_EQ(form().linkTargetId(), std::nullopt);
    typeInto(form().nameField(), QStringLiteral("panel2"));
    typeInto(form().hostField(), QStringLiteral("10.0.0.7"));
    typeInto(form().secretLine(), QStringLiteral("pw"));
    confirmAndClose();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(linkTargets(storedAsset(QStringLiteral("panel2")).id).isEmpty());
    // A panel keeps its scheme in this field; https comes from the switch, which is on by default.
    EXPECT_EQ(storedAsset(QStringLiteral("panel2")).databaseName, QStringLiteral("https"));
}

TEST_F(AssetEditorTest, ATagTextCreatesANewTagOrAttachesTheStoredOneAndKeepsTheOthers) {
    Asset web = storeAsset(QStringLiteral("web"), AssetType::host);
    await(assets->upsertTag(Tag{"t-old", "old", "#112233"}));
    await(assets->upsertTag(Tag{"t-prod", "prod", "#445566"}));
    await(assets->setAssetTags(web.id, {QStringLiteral("t-old")}));

    struct Row {
        QString text;
        QStringList expected;  // name/colour, by name
    };
    // The rows build on each other: the second expects the tag made by the first. A new tag gets
    // #3DFFC8, while "prod" finds the stored tag and keeps its colour instead of creating a second
    // one.
    const Row rows[] = {
        {" fresh ", {"fresh/#3DFFC8", "old/#112233"}},
        {"prod", {"fresh/#3DFFC8", "old/#112233", "prod/#445566"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        openEditor(storedAsset(QStringLiteral("web")));
        typeInto(form().tagField(), row.text);
        confirmAndClose();
        ASSERT_TRUE(finished);
        QStringList tags;
        for (const Tag& t : await(assets->tagsForAsset(web.id))) tags << t.name + QLatin1Char('/') + t.color;
        EXPECT_EQ(tags, row.expected);
    }
    // old, prod and fresh: three saves' worth of names, with no duplicate for the name that
    // already existed.
    EXPECT_EQ(count("tags"), 3);
}

TEST_F(AssetEditorTest, EditingKeepsTheCredentialUnlessANewSecretIsTypedAndNeverOpens) {
    const QString oldId = await(saveCredential(container, CredentialKind::password, QStringLiteral("old-cred"),
                                               QStringLiteral("first"), QString()));
    Asset web = storeAsset(QStringLiteral("web"), AssetType::host, oldId);
    openEditor(web);
    EXPECT_EQ(editor->panel()->title(), QStringLiteral("编辑资产"));
    EXPECT_FALSE(editor->repickButton()->isVisible());
    EXPECT_EQ(editor->confirmLabel(), QStringLiteral("保存修改"));
    EXPECT_EQ(form().labelOf(form().secretLine())->text(), QStringLiteral("密码/密钥（留空不变）"));
    EXPECT_FALSE(form().openSwitch()->isVisible());
    // Confirmed with nothing typed: an empty secret on an existing asset means the credential
    // stays, not that one is missing.
    confirmAndClose();
    ASSERT_TRUE(finished);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->asset);
    EXPECT_EQ(storedAsset(QStringLiteral("web")).credentialId, oldId);

    openEditor(storedAsset(QStringLiteral("web")));
    typeInto(form().nameField(), QStringLiteral(" web2 "));
    typeInto(form().secretLine(), QStringLiteral("second"));
    confirmAndClose();
    ASSERT_TRUE(finished);
    const Asset edited = storedAsset(QStringLiteral("web2"));
    ASSERT_TRUE(edited.credentialId);
    // A new secret makes a new credential and the asset points to it; the old row is not
    // overwritten.
    EXPECT_NE(*edited.credentialId, oldId);
    EXPECT_EQ(await(credentials->get(*edited.credentialId))->name, QStringLiteral("web2-cred"));
    EXPECT_TRUE(await(credentials->get(oldId))) << "the old credential stays";
    // An edit must carry the creation time over and not set it anew.
    EXPECT_EQ(edited.createdAt, web.createdAt);
}

TEST_F(AssetEditorTest, ClosingDuringTheSaveReturnsNothingButTheListLearnsOfTheWrite) {
    openEditor();
    fillHost(QStringLiteral("web"), QStringLiteral("s3cret"));
    // The database's worker is held by a job of the test's own, so the save's write waits behind it for as long
    // as the test wants: Escape arrives while the write is queued, however fast or slow the machine is.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        // Set by the job once it runs on the worker; from then on later jobs have to queue.
        bool entered = false;
        // Set by the test to let the job end.
        bool open = false;
    };
    // Shared between the test and the job on the worker thread, so the gate stays alive for the
    // job even if the test leaves early.
    auto gate = std::make_shared<Gate>();
    QCoro::Task<void> holding = db->run([gate](DbStatements&) {
        std::unique_lock lock(gate->mutex);
        gate->entered = true;
        gate->changed.notify_all();
        // Waiting releases the mutex, so the test can take it to open the gate; the condition also
        // guards against waking without cause.
        gate->changed.wait(lock, [&] { return gate->open; });
    });
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate->entered; }));
    }
    auto letGo = [gate] {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->changed.notify_all();
    };

    click(editor->actions()->confirmButton());
    ASSERT_TRUE(editor->saving());
    EXPECT_FALSE(editor->repickButton()->isEnabled());
    // The holding job is already running and not counted, so a single queued job is the save's
    // write.
    const bool queued = waitUntil([&] { return db->queuedJobs() == 1; });
    // Opened before the assertion can leave the test; otherwise the worker would stay blocked and
    // the teardown would wait for it.
    if (!queued) letGo();
    ASSERT_TRUE(queued) << "the save's write never reached the database";
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_FALSE(result) << "a dialog closed during its save returns nothing";
    EXPECT_EQ(savedCount, 0) << "the write is still queued";

    letGo();
    // Waits for the holding job to end, after which the worker can take up the queued write.
    await(std::move(holding));
    // The write that was under way completes (it is one transaction), and the list reloads: the asset the user
    // saved before closing does not stay hidden.
    EXPECT_TRUE(waitUntil([&] { return count("assets") == 1; }));
    EXPECT_TRUE(waitUntil([&] { return savedCount == 1; }));
}

TEST_F(AssetEditorTest, ScreensInEachAppearanceAndANarrowWindow) {
    storeAsset(QStringLiteral("gateway"), AssetType::host);
    const std::pair<design::VirelAppearance, const char*> appearances[] = {{design::VirelAppearance::dark, "dark"},
                                                                           {design::VirelAppearance::soft, "soft"},
                                                                           {design::VirelAppearance::light, "light"}};
    for (const auto& [appearance, name] : appearances) {
        // Created before the dialog opens and alive until it has closed, so that each picture
        // shows one appearance from start to end.
        design::ThemeController theme(appearance);
        const QString suffix = QString::fromUtf8(name);
        openEditor();
        // Lets pending layout and paint events run, so the picture shows the settled dialog.
        drainEvents();
        EXPECT_FALSE(savePng(composeOver(host, {editor}), "asset_editor_picker_" + suffix).isEmpty());
        pick(AssetType::host);
        drainEvents();
        EXPECT_FALSE(savePng(composeOver(host, {editor}), "asset_editor_host_" + suffix).isEmpty());
        click(editor->repickButton());
        pick(AssetType::baota);
        typeInto(form().hostField(), QStringLiteral("https://panel.example:7800"));
        // The name is still missing, which puts the error line into the picture.
        confirm();
        EXPECT_EQ(editor->error(), QStringLiteral("请填写显示名称"));
        drainEvents();
        EXPECT_FALSE(savePng(composeOver(host, {editor}), "asset_editor_panel_error_" + suffix).isEmpty());
        editor->dismissCancel();
        // The dialog must have closed before the theme of this round is destroyed and the next
        // editor opens.
        ASSERT_TRUE(waitUntil([&] { return finished; }));
    }
    design::ThemeController theme(design::VirelAppearance::dark);
    HostWindow narrow(QSize(380, 560));
    narrow.show();
    // Shown over the narrow window instead of the fixture's host, so that its width is limited by
    // these 380 pixels.
    openEditor(std::nullopt, &narrow);
    pick(AssetType::host);
    drainEvents();
    EXPECT_LE(editor->width(), 380);
    EXPECT_FALSE(savePng(composeOver(narrow, {editor}), "asset_editor_narrow").isEmpty());
    editor->dismissCancel();
    // Waited for here and not left to TearDown: the narrow window is local to this test and the
    // dialog is its child.
    ASSERT_TRUE(waitUntil([&] { return finished; }));
}

}  // namespace
}  // namespace virel::test
