/*
 * Turns a theme into one Qt style sheet: the palette's colours are written as CSS colour strings,
 * filled into a list of rules, and the list is joined into a single string. Qt lets the later of
 * two equally specific rules win, so the order of the list matters: a base rule comes first, and
 * rules for states or special cases follow to override single properties. Only the theme's palette
 * and its onPrimary colour are read, so both must be set before the call.
 */
#include "virel_design/src/virel_theme.h"

#include <QStringList>

namespace virel::design {
namespace {

// HexRgb drops the alpha, so only an opaque colour is written as #rrggbb; any other takes the
// rgba() form. Its alpha is on the 0 to 255 scale: an opacity of 0.5 comes out near 128.
QString css(const QColor& c) {
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace

// The standard Qt widgets (inputs, menus, tooltips, plain buttons, lists, scroll bars) styled after the theme.
// The kit's own controls paint themselves from the palette and are not named here.
QString buildStyleSheet(const VirelTheme& theme) {
    const VirelPalette& p = theme.palette;
    const QString surface = css(p.surface());
    const QString panel = css(p.panel());
    const QString border = css(p.border());
    const QString accent = css(p.accent());
    const QString text = css(p.text());
    const QString textSecondary = css(p.textSecondary());
    const QString textMuted = css(p.textMuted());
    // Taken from the colour scheme, so that selected text in inputs matches the HighlightedText
    // role of the QPalette, which is given the same colour.
    const QString onPrimary = css(theme.colorScheme.onPrimary);
    const QString accentSelected = css(withAlpha(p.accent(), 0.18));
    // Hover and pressed are translucent tints of the text colour, so they shift whatever fill lies
    // beneath towards the text and need no colours of their own in each palette.
    const QString hover = css(withAlpha(p.text(), 0.08));
    const QString pressed = css(withAlpha(p.text(), 0.12));
    const QString disabledText = css(withAlpha(p.text(), 0.38));
    const QString disabledBorder = css(withAlpha(p.text(), 0.12));

    QStringList rules;
    rules << QStringLiteral("QDialog { background-color: %1; color: %2; }").arg(surface, text);
    // App bars: the surface colour with on-surface text, flat.
    rules << QStringLiteral("QToolBar, QMenuBar { background-color: %1; color: %2; border: none; }").arg(surface, text);
    rules << QStringLiteral("QMenuBar::item:selected { background-color: %1; }").arg(hover);
    // Input decoration: filled with the panel colour, a 1-px outline with corner radius 4, the accent on focus.
    rules << QStringLiteral(
                 "QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox {"
                 " background-color: %1; color: %2; border: 1px solid %3; border-radius: 4px; padding: 5px 8px;"
                 " selection-background-color: %4; selection-color: %5; }")
                 .arg(panel, text, border, accent, onPrimary);
    // Keeps the 1-px width of the base rule, so that gaining focus changes the colour without
    // moving the text.
    rules << QStringLiteral(
                 "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus {"
                 " border: 1px solid %1; }")
                 .arg(accent);
    rules << QStringLiteral(
                 "QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QAbstractSpinBox:disabled,"
                 " QComboBox:disabled { color: %1; }")
                 .arg(textMuted);
    // Must follow the shared input rule: with equal specificity the later one wins, so the
    // multi-line editors get 2px of padding in place of 5px 8px.
    rules << QStringLiteral("QPlainTextEdit, QTextEdit { padding: 2px; }");
    // Drop-down menus: text at 12.
    rules << QStringLiteral("QComboBox { font-size: 12px; }");
    rules << QStringLiteral("QComboBox::drop-down { border: none; width: 20px; }");
    // The text colour %2 fills two places, so a selected entry keeps its text colour and only the
    // translucent accent behind it marks the selection.
    rules << QStringLiteral(
                 "QComboBox QAbstractItemView { background-color: %1; color: %2; font-size: 12px;"
                 " border: 1px solid %3; selection-background-color: %4; selection-color: %2; outline: none; }")
                 .arg(panel, text, border, accentSelected);
    // Outlined buttons: text in the on-surface colour with a 1-px side; flat (text) buttons in the accent.
    rules << QStringLiteral(
                 "QPushButton { color: %1; background-color: transparent; border: 1px solid %2; border-radius: 4px;"
                 " padding: 6px 14px; }")
                 .arg(text, border);
    // A button held down with the mouse is hovered as well, and both selectors are equally
    // specific, so the pressed rule has to come after this one to show.
    rules << QStringLiteral("QPushButton:hover { background-color: %1; }").arg(hover);
    rules << QStringLiteral("QPushButton:pressed { background-color: %1; }").arg(pressed);
    rules << QStringLiteral("QPushButton:focus { border-color: %1; }").arg(accent);
    rules << QStringLiteral("QPushButton:disabled { color: %1; border-color: %2; }").arg(disabledText, disabledBorder);
    // Removes the outline set above, also in the focus state, since this rule is as specific and
    // comes later. It sets no background, so the hover and pressed fills still apply.
    rules << QStringLiteral("QPushButton[flat=\"true\"] { color: %1; border: none; }").arg(accent);
    rules << QStringLiteral("QToolButton { color: %1; background-color: transparent; border: none; padding: 4px; }")
                 .arg(textSecondary);
    rules << QStringLiteral("QToolButton:hover { background-color: %1; }").arg(hover);
    // Pop-up menus at 13, tooltips at 12: panel fill, 1-px border.
    rules << QStringLiteral(
                 "QMenu { background-color: %1; color: %2; font-size: 13px; border: 1px solid %3; padding: 4px 0px; }")
                 .arg(panel, text, border);
    rules << QStringLiteral("QMenu::item { padding: 6px 18px; }");
    rules << QStringLiteral("QMenu::item:selected { background-color: %1; }").arg(accentSelected);
    rules << QStringLiteral("QMenu::item:disabled { color: %1; }").arg(textMuted);
    rules << QStringLiteral("QMenu::separator { height: 1px; background: %1; margin: 4px 0px; }").arg(border);
    rules << QStringLiteral(
                 "QToolTip { background-color: %1; color: %2; border: 1px solid %3; border-radius: 0px;"
                 " font-size: 12px; padding: 4px 6px; }")
                 .arg(panel, text, border);
    // List tiles: text in the on-surface colour; selection in a tint of the accent.
    rules << QStringLiteral(
                 "QListView, QTreeView, QTableView { background-color: transparent; color: %1; border: none;"
                 " selection-background-color: %2; selection-color: %1; alternate-background-color: %3; }")
                 .arg(text, accentSelected, surface);
    // Only the right and bottom edges are drawn, so that neighbouring sections share one line
    // instead of showing two side by side.
    rules << QStringLiteral(
                 "QHeaderView::section { background-color: %1; color: %2; border: none;"
                 " border-right: 1px solid %3; border-bottom: 1px solid %3; padding: 4px 6px; }")
                 .arg(panel, textSecondary, border);
    rules << QStringLiteral("QTableView { gridline-color: %1; }").arg(border);
    // Dividers.
    rules << QStringLiteral(
                 "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %1; background: %1;"
                 " border: none; max-height: 1px; }")
                 .arg(border);
    // Shape 4 is QFrame::HLine and 5 is QFrame::VLine. The rule before limits both to a height of
    // 1px; this one lifts that limit for vertical lines, 16777215 being Qt's largest widget size,
    // and limits the width instead.
    rules << QStringLiteral("QFrame[frameShape=\"5\"] { max-height: 16777215px; max-width: 1px; }");
    // Thin scroll bars in the border colour, without arrow buttons.
    rules << QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 0px; }");
    rules << QStringLiteral("QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px; }");
    // One rule serves both directions: the bar is 10px thick and the margin takes 2px on each
    // side, which leaves a 6px handle whose 3px radius gives round ends. The minimum lengths keep
    // it large enough to grab in long documents.
    rules << QStringLiteral(
                 "QScrollBar::handle { background: %1; border-radius: 3px; margin: 2px; min-height: 24px;"
                 " min-width: 24px; }")
                 .arg(border);
    rules << QStringLiteral("QScrollBar::handle:hover { background: %1; }").arg(textMuted);
    rules << QStringLiteral(
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }");
    rules << QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
    rules << QStringLiteral("QCheckBox, QRadioButton { color: %1; spacing: 8px; }").arg(text);
    rules << QStringLiteral("QLabel { color: %1; }").arg(text);
    rules << QStringLiteral("QLabel:disabled { color: %1; }").arg(textMuted);
    return rules.join(QLatin1Char('\n'));
}

}  // namespace virel::design
