#pragma once

#include "app/features/sftp/sftp_listing.h"

#include <QRect>

namespace virel {

// Where the header's headings and a row's parts sit across a width, shared by both so they line up. A column
// the layout does not have is an empty rectangle.
struct SftpColumns {
    static constexpr int kPadLeft = 12;
    static constexpr int kPadRight = 8;
    static constexpr int kIconBox = 22;
    static constexpr int kActionButton = 28;

    QRect icon;
    QRect name;  // compact: the two lines of a row, the heading "名称" in the header
    QRect ext;
    QRect size;
    QRect mode;
    QRect modified;  // compact: the header's "详情" alone
    QRect actions;
};

SftpColumns sftpColumns(SftpLayout layout, int width, int top, int height);

// The row-action buttons inside the actions column, right-aligned: download (files only) then delete.
QRect sftpDeleteButtonRect(const SftpColumns& columns);
QRect sftpDownloadButtonRect(const SftpColumns& columns);

}  // namespace virel
