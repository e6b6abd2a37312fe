#pragma once

#include "app/core/di/provider_container.h"
#include "app/features/vault/vault_gate_form.h"
#include "app/features/vault/vault_gate_page.h"
#include "tests/support/coro.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace virel::test {

// Empties the field, then types the text (named apart from the asset screens' typeInto, which selects and
// deletes: the two headers meet in one batch of the screens' test executable).
inline void clearAndType(QLineEdit* field, const QString& text) {
    field->clear();
    QTest::keyClicks(field, text);
}

inline void pressEnter(QLineEdit* field) { QTest::keyClick(field, Qt::Key_Return); }

inline bool waitForState(VaultGatePage& page, VaultGatePage::State state, int timeoutMs = 20000) {
    return waitUntil([&] { return page.state() == state; }, timeoutMs);
}

// Waits until the submit that is running (if any) has ended.
inline bool waitIdle(VaultGatePage& page, int timeoutMs = 30000) {
    return waitUntil([&] { return !page.isBusy(); }, timeoutMs);
}

}  // namespace virel::test
