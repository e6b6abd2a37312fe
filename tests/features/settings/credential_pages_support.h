#pragma once

#include "app/core/async/promise_job.h"
#include "app/core/errors/virel_exception.h"
#include "app/data/repositories/repository_providers.h"
#include "app/domain/ports/credential_repository.h"
#include "app/features/settings/delete_question_dialog.h"
#include "app/features/settings/settings_list_body.h"
#include "app/features/settings/settings_list_row.h"
#include "tests/features/assets/assets_test_support.h"
#include "tests/support/coro.h"
#include "tests/support/screen/host_window.h"
#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/virel_label.h"

#include <QAbstractButton>
#include <QFuture>
#include <QPromise>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace virel::test {

// The vault's real credential repository, with reads the test holds or fails and deletes it fails.
class HeldCredentialRepository : public CredentialRepository {
  public:
    explicit HeldCredentialRepository(std::shared_ptr<CredentialRepository> inner) : inner_(std::move(inner)) {}

    // The next list read reads at once and hands its rows back only when the test lets go.
    void holdNextRead() {
        gate_.emplace();
        gate_->start();
    }
    // Every held read hands its rows back.
    void letGo() {
        for (QPromise<void>& gate : heldGates_) gate.finish();
        heldGates_.clear();
    }

    int reads = 0;
    // Reads that have handed their rows back.
    int readsDone = 0;
    int deletes = 0;
    bool failReads = false;
    bool failDeletes = false;

    QCoro::Task<QList<Credential>> list() override {
        ++reads;
        if (failReads) throw VirelException(QStringLiteral("read refused by the test"));
        std::optional<QFuture<void>> held = takeGate();
        QList<Credential> rows = co_await inner_->list();
        if (held) co_await *held;
        ++readsDone;
        co_return rows;
    }
    QCoro::Task<QList<SshHostKey>> listHostKeys() override {
        ++reads;
        if (failReads) throw VirelException(QStringLiteral("read refused by the test"));
        std::optional<QFuture<void>> held = takeGate();
        QList<SshHostKey> rows = co_await inner_->listHostKeys();
        if (held) co_await *held;
        ++readsDone;
        co_return rows;
    }
    QCoro::Task<void> deleteCredential(QString id) override {
        ++deletes;
        if (failDeletes) throw VirelException(QStringLiteral("delete refused by the test"));
        QCoro::Task<void> deleting = inner_->deleteCredential(std::move(id));
        co_await std::move(deleting);
    }
    QCoro::Task<void> deleteHostKey(QString host, int port) override {
        ++deletes;
        if (failDeletes) throw VirelException(QStringLiteral("delete refused by the test"));
        QCoro::Task<void> deleting = inner_->deleteHostKey(std::move(host), port);
        co_await std::move(deleting);
    }

    QCoro::Task<std::optional<Credential>> get(QString id) override { return inner_->get(std::move(id)); }
    QCoro::Task<void> upsert(Credential credential) override { return inner_->upsert(std::move(credential)); }
    QCoro::Task<std::optional<SshHostKey>> findHostKey(QString host, int port) override {
        return inner_->findHostKey(std::move(host), port);
    }
    QCoro::Task<void> upsertHostKey(SshHostKey key) override { return inner_->upsertHostKey(std::move(key)); }
    QCoro::Task<void> replaceHostKey(SshHostKey key) override { return inner_->replaceHostKey(std::move(key)); }

  private:
    std::optional<QFuture<void>> takeGate() {
        if (!gate_) return std::nullopt;
        QFuture<void> held = gate_->future();
        // The promise stays until the test lets go; a later read is not held.
        heldGates_.push_back(std::move(*gate_));
        gate_.reset();
        return held;
    }

    std::shared_ptr<CredentialRepository> inner_;
    std::optional<QPromise<void>> gate_;
    std::vector<QPromise<void>> heldGates_;
};

// A settings page over the real vault database, in a host window at its dialog's size.
class CredentialPagesTest : public VaultScreenTest {
  protected:
    void TearDown() override {
        if (held) held->letGo();
        delete pageWidget;
        drainEvents();
        VaultScreenTest::TearDown();
    }

    // Puts the page in the host window, centred at the size of its dialog in a window of the host's size.
    template <typename Page>
    Page* place(Page* page) {
        pageWidget = page;
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(page, 0, Qt::AlignHCenter);
        page->setFixedSize(std::min(Page::kMaxWidth, host.width() - 48),
                           static_cast<int>(host.height() * Page::kMaxHeightShare));
        drainEvents();
        return page;
    }

    // Replaces the credential repository that the pages reach with one the test holds.
    void holdRepository() {
        held = std::make_shared<HeldCredentialRepository>(std::make_shared<SqliteCredentialRepository>(db));
        container.set(credentialRepositoryProvider,
                      detail::readyFuture(std::static_pointer_cast<CredentialRepository>(held)));
    }

    static void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    static bool settled(const SettingsListBody* list) { return list->state() != SettingsListBody::State::reading; }
    static QStringList titles(const SettingsListBody* list) {
        QStringList out;
        for (const SettingsListRow* row : list->rows()) out << row->titleLabel()->text();
        return out;
    }

    // The question on screen now (one that has answered may wait for its deletion, hidden).
    DeleteQuestionDialog* question() const {
        for (DeleteQuestionDialog* d : host.findChildren<DeleteQuestionDialog*>()) {
            if (d->isVisible()) return d;
        }
        return nullptr;
    }
    // The question has answered and its cover has gone (deleted later, which a wait inside a handler never
    // reaches by itself).
    bool questionGone() const {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return question() == nullptr && host.findChildren<design::ModalScrim*>().isEmpty();
    }
    void tapOutside() {
        design::ModalScrim* scrim = host.findChild<design::ModalScrim*>();
        ASSERT_TRUE(scrim);
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(4, 4));
    }
    // The host window with the open dialog drawn over it where it lies.
    void grab(const QString& name) {
        drainEvents();
        QList<QWidget*> windows;
        if (DeleteQuestionDialog* d = question()) windows << d;
        savePng(composeOver(host, windows), name);
    }

    QWidget* pageWidget = nullptr;
    std::shared_ptr<HeldCredentialRepository> held;
};

}  // namespace virel::test
