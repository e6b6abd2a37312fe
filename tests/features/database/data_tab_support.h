#pragma once

#include "app/features/database/data_tab.h"
#include "app/features/database/data_toolbar.h"
#include "app/features/database/database_session_view.h"
#include "app/features/database/page_range.h"
#include "app/features/database/result_grid.h"
#include "tests/support/coro.h"

#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QRegularExpression>
#include <QTest>

namespace virel::test {

// Every page the screen shows, as the range text reads it, in order: loads and count hints alike.
struct PageLog {
    explicit PageLog(DatabaseSessionView& view) {
        QObject::connect(&view, &DatabaseSessionView::pageChanged, &view,
                         [this, &view] { texts.append(pageRangeText(view.page())); });
    }
    QStringList texts;
};

inline DataToolbar& dataToolbar(DatabaseSessionView& view) { return *view.dataTab()->toolbar(); }

// Types a line into a field and presses Enter.
inline void typeLine(QLineEdit* field, const QString& text, bool enter = true) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    if (enter) QTest::keyClick(field, Qt::Key_Return);
}

// Moves a closed drop-down by keys to the item with this text (a user's choice: it reports "activated").
inline bool chooseByKeys(QComboBox* choice, const QString& text) {
    const int target = choice->findText(text);
    if (target < 0) return false;
    choice->setFocus();
    while (choice->currentIndex() != target) {
        QTest::keyClick(choice, choice->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    }
    return true;
}

// A range text without its " · <ms>ms".
inline QString withoutMs(QString text) { return text.remove(QRegularExpression(QStringLiteral(" · \\d+ms$"))); }
inline bool endsWithMs(const QString& text) {
    return QRegularExpression(QStringLiteral(" · \\d+ms$")).match(text).hasMatch();
}

// The range text settles on a total.
inline bool waitForTotal(DatabaseSessionView& view) {
    return waitUntil([&] { return !view.isBusy() && view.page() && view.page()->total.has_value(); }, 60000);
}

}  // namespace virel::test
