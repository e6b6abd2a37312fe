#pragma once

#include "app/features/database/data_tab.h"
#include "app/features/database/data_toolbar.h"
#include "app/features/database/database_session_view.h"
#include "app/features/database/result_grid.h"
#include "app/features/database/row_editor_dialog.h"
#include "tests/support/coro.h"
#include "tests/support/screen/host_window.h"
#include "tests/support/screen/screen_grab.h"
#include "virel_design/src/controls/modal.h"
#include "virel_design/src/controls/question_dialog.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/theme_controller.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

namespace virel::test {

// The dialog of this kind the screen's window shows, once it shows one; null when none comes.
template <typename Dialog>
Dialog* shownDialog(QWidget* view) {
    Dialog* found = nullptr;
    waitUntil([&] {
        for (Dialog* d : view->window()->findChildren<Dialog*>()) {
            if (d->isVisible()) found = d;
        }
        return found != nullptr;
    });
    return found;
}

// Whether the window shows any dialog right now (no waiting: for checking that none opened).
inline bool showsDialog(QWidget* view) {
    for (QDialog* d : view->window()->findChildren<QDialog*>()) {
        if (d->isVisible()) return true;
    }
    return false;
}

// A click on the dimmed cover beside the dialog.
inline void clickBesideDialog(QWidget* view) {
    for (design::ModalScrim* s : view->window()->findChildren<design::ModalScrim*>()) {
        if (s->isVisible()) QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(4, 4));
    }
}

inline void clickGridRow(DatabaseSessionView& view, int row) {
    ResultGrid* grid = view.dataTab()->grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->cellRect(row, 0).center());
}

// As a window system sends it: press, release, the double click, release.
inline void doubleClickGridRow(DatabaseSessionView& view, int row) {
    ResultGrid* grid = view.dataTab()->grid();
    const QPoint at = grid->cellRect(row, 0).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

inline void clickButton(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// The editor's field of this column, or null.
inline QLineEdit* editorField(RowEditorDialog* dialog, const QString& column) {
    for (int i = 0; i < dialog->fields().size(); ++i) {
        if (dialog->fields()[i].column.name == column) return dialog->field(i);
    }
    return nullptr;
}

inline void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// The grid's row whose cell in that column (the first by default) reads this text, or -1.
inline int gridRowWith(DatabaseSessionView& view, const QString& text, int column = 0) {
    const DbCellRows& rows = view.dataTab()->grid()->rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].value(column).toString() == text) return i;
    }
    return -1;
}

// The screen with the dialog drawn over it where it lies, in the three appearances, ending in dark.
inline void grabScreenWithDialog(design::ThemeController& theme, QWidget* view, QWidget* dialog, const QString& name) {
    for (auto [appearance, look] :
         {std::pair{design::VirelAppearance::dark, "dark"}, std::pair{design::VirelAppearance::soft, "soft"},
          std::pair{design::VirelAppearance::light, "light"}}) {
        theme.setAppearance(appearance, false);
        drainEvents();
        savePng(composeOver(*view->window(), {dialog}), QStringLiteral("%1_%2").arg(name, look));
    }
    theme.setAppearance(design::VirelAppearance::dark, false);
}

// The dialog answered and its cover has gone (deleted later, which a wait inside a handler never reaches).
inline bool dialogGone(QWidget* view) {
    return waitUntil([view] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !showsDialog(view) && view->window()->findChildren<design::ModalScrim*>().isEmpty();
    });
}

// Clicks the answer of a dialog and waits for what it started to end: the dialog gone, then the screen idle
// after an operation begun since the click (the reload after a write, or the run) with a page total when a page
// is shown, or showing another error than before. The screen goes on only once the dialog's outcome has
// come back through the event loop, so the screen being idle right after the click says nothing yet.
inline bool answerAndSettle(DatabaseSessionView& view, QAbstractButton* answer) {
    const int sequence = view.operation().sequence();
    const std::optional<QString> error = view.error();
    clickButton(answer);
    if (!dialogGone(&view)) return false;
    return waitUntil(
        [&] {
            if (view.isBusy()) return false;
            if (view.error().has_value() && view.error() != error) return true;
            return view.operation().sequence() > sequence && (!view.page() || view.page()->total.has_value());
        },
        60000);
}

}  // namespace virel::test
