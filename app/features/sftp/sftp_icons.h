#pragma once

#include "app/application/sessions/sftp_file_service.h"
#include "virel_design/src/virel_color.h"
#include "virel_design/src/virel_icon.h"

#include <QString>

namespace virel {

// The file screen's glyphs, by name: link, folder, text_file, code_file, archive, image, key, database, file,
// arrow_up, eye, eye_off, checklist, deselect, download, upload, cancel, refresh, more_vert, delete,
// check_blank, check_box.
design::VirelIcon sftpIcon(const QString& name);

// The leading icon of an entry and its colour: links, folders, then by extension.
design::VirelIcon sftpEntryIcon(const SftpEntry& entry);
design::VirelColor sftpEntryIconColor(const SftpEntry& entry);

}  // namespace virel
