/*
 * Splits a width into column rectangles for a listing. The icon is set from the left and the
 * actions from the right, then the other columns are taken off leftwards and the name gets what
 * remains. The button rectangles are derived from the actions column, so drawing and hit testing
 * agree if both use them.
 */
#include "app/features/sftp/sftp_columns.h"

#include <algorithm>

namespace virel {

SftpColumns sftpColumns(SftpLayout layout, int width, int top, int height) {
    SftpColumns c;
    const int left = SftpColumns::kPadLeft;
    const int right = width - SftpColumns::kPadRight;
    c.icon = QRect(left, top, SftpColumns::kIconBox, height);
    const int actionsWidth = layout == SftpLayout::full ? 64 : 56;
    c.actions = QRect(right - actionsWidth, top, actionsWidth, height);
    int x = c.actions.left();
    // Each call moves x left by w, so columns are taken from right to left and their order
    // matters.
    auto takeRight = [&x, top, height](int w) {
        x -= w;
        return QRect(x, top, w, height);
    };
    switch (layout) {
        case SftpLayout::full:
            c.modified = takeRight(118);
            c.mode = takeRight(88);
            x -= 10;
            c.size = takeRight(72);
            c.ext = takeRight(56);
            break;
        case SftpLayout::medium:
            x -= 4;
            c.size = takeRight(64);
            break;
        case SftpLayout::compact:
            // The header's "详情"; a row's two lines take its place.
            c.modified = QRect(x - 72, top, 72, height);
            break;
    }
    // QRect::right() is the last pixel inside, hence the + 1. In the full layout at width 800 the
    // actions start at 728, modified at 610, mode at 522, size at 440 and ext at 384, so the name
    // runs from 34 for 350 px. The max keeps a narrow window from giving a negative width.
    const int nameLeft = c.icon.right() + 1 + (layout == SftpLayout::compact ? 6 : 0);
    c.name = QRect(nameLeft, top, std::max(0, x - nameLeft), height);
    return c;
}

QRect sftpDeleteButtonRect(const SftpColumns& columns) {
    const QRect& a = columns.actions;
    const int s = SftpColumns::kActionButton;
    // In a row 34 high the 28-px button sits 3 px below the top.
    return QRect(a.right() + 1 - s, a.top() + (a.height() - s) / 2, s, s);
}

QRect sftpDownloadButtonRect(const SftpColumns& columns) {
    return sftpDeleteButtonRect(columns).translated(-SftpColumns::kActionButton, 0);
}

}  // namespace virel
