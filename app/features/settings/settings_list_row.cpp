/*
 * Assembles one list entry from a spec: an optional icon, a title over a subtitle, and a delete
 * button. The row itself deletes nothing; a press on the button goes to the callback handed in,
 * and removing the row is left to its owner.
 */
#include "app/features/settings/settings_list_row.h"

#include "app/features/settings/credential_icons.h"
#include "app/features/shell/shell_icon_look.h"
#include "virel_design/src/controls/icon_mark.h"
#include "virel_design/src/controls/virel_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace virel {

SettingsListRow::SettingsListRow(const SettingsListRowSpec& spec, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), leading_(spec.leading) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(16);
    // A null icon adds no item, so the texts start right at the left margin.
    if (!leading_.isNull())
        row->addWidget(new design::IconMark(leading_, 22, design::VirelColorRole::accent, this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    // Plain text: a name or host that looks like markup is shown as typed.
    title_ = new design::VirelLabel(spec.title, spec.titleFont, design::VirelColorRole::text, this);
    title_->setWordWrap(true);
    subtitle_ = new design::VirelLabel(spec.subtitle, spec.subtitleFont, design::VirelColorRole::textMuted, this);
    // A limit of one line turns wrapping off; with any other value the subtitle wraps.
    subtitle_->setWordWrap(spec.subtitleMaxLines != 1);
    subtitle_->setMaxLines(spec.subtitleMaxLines);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    // The stretch gives the texts all the spare width, which keeps the delete button at the right
    // edge.
    row->addLayout(texts, 1);
    delete_ = new design::IconButton(binIcon(), design::VirelColorRole::danger, spec.deleteLabel, shellIconLook(20),
                                     std::move(onDelete), this);
    row->addWidget(delete_, 0, Qt::AlignVCenter);
}

}  // namespace virel
