#include "app/features/settings/settings_list_row.h"

#include "app/features/settings/credential_icons.h"
#include "app/features/shell/shell_icon_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_palette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace virel {
namespace {

constexpr int kLeadingSize = 22;

// The leading icon, tinted with the accent of the palette in use at each paint.
class LeadingIcon : public QWidget {
  public:
    LeadingIcon(design::VirelIcon icon, QWidget* parent) : QWidget(parent), icon_(std::move(icon)) {
        setFixedSize(kLeadingSize, kLeadingSize);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        icon_.paint(p, QRectF(rect()), design::VirelPalette::of(this).accent());
    }

  private:
    design::VirelIcon icon_;
};

}  // namespace

SettingsListRow::SettingsListRow(const SettingsListRowSpec& spec, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), leading_(spec.leading) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(16);
    if (!leading_.isNull()) row->addWidget(new LeadingIcon(leading_, this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    // Plain text: a name or host that looks like markup is shown as typed.
    title_ = new design::VirelLabel(spec.title, spec.titleFont, design::VirelColorRole::text, this);
    title_->setWordWrap(true);
    subtitle_ = new design::VirelLabel(spec.subtitle, spec.subtitleFont, design::VirelColorRole::textMuted, this);
    subtitle_->setWordWrap(spec.subtitleMaxLines != 1);
    subtitle_->setMaxLines(spec.subtitleMaxLines);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    delete_ =
        new ShellIconButton(binIcon(), 20, design::VirelColorRole::danger, spec.deleteLabel, std::move(onDelete), this);
    row->addWidget(delete_, 0, Qt::AlignVCenter);
}

}  // namespace virel
