/*
 * Builds one command row out of a painted risk sign, a rich-text command label with a description
 * under it, and two icon buttons. The row does no copying or filling itself: a click is handed to
 * the callback given at construction. Command text is escaped and wrapped in HTML on its way to
 * the label, while command_ keeps the original.
 */
#include "app/features/ssh/ops_assistant/ops_command_tile.h"

#include "virel_design/src/controls/icon_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_icon.h"
#include "virel_design/src/virel_palette.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace virel {
namespace {

constexpr double kCommandSize = 12.5;
constexpr double kCommandLineHeight = 1.35;
constexpr int kDescriptionSize = 11;
constexpr double kDescriptionLineHeight = 1.3;
constexpr int kRowPaddingY = 8;

// The tile's icon buttons: a square of at least 32 x 32 with an icon of 15, ringed while it has the focus.
design::IconButtonLook opsIconLook() {
    design::IconButtonLook look;
    look.size = 32;
    look.iconSize = 15;
    look.focusRing = design::IconButtonFocusRing::any;
    return look;
}

// The sign in the risk column, painted in the palette colour of its risk.
class RiskSign : public QWidget {
  public:
    RiskSign(OpsRisk risk, QWidget* parent) : QWidget(parent), risk_(risk) {
        setFixedWidth(OpsCommandTile::kRiskColumn);
        // The minimum height covers the gap above the sign plus the sign, 3 + 14 = 17, so a short
        // row cannot clip it.
        setMinimumHeight(OpsCommandTile::kRiskIconTop + OpsCommandTile::kRiskIcon);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // A harmless command paints nothing, yet the widget still takes its column, so the command
        // texts of all rows start at the same x.
        if (risk_ == OpsRisk::none) return;
        const design::VirelPalette palette = design::VirelPalette::of(this);
        const bool danger = risk_ == OpsRisk::danger;
        const design::VirelIcon icon = danger ? design::VirelIcon::materialRound(QStringLiteral("warning"))
                                              : design::VirelIcon::material(QStringLiteral("info"));
        QPainter p(this);
        // Centred in the column: (20 - 14) / 2 leaves 3 on either side.
        const QRectF box((width() - OpsCommandTile::kRiskIcon) / 2.0, OpsCommandTile::kRiskIconTop,
                         OpsCommandTile::kRiskIcon, OpsCommandTile::kRiskIcon);
        icon.paint(p, box, danger ? palette.danger() : palette.amber());
    }

  private:
    OpsRisk risk_;
};

// QFont sizes in pixels are whole numbers; a fractional pixel size is given in points at the logical DPI that
// converts it back (96 where no screen says otherwise).
QFont commandFont() {
    // The 13 asked for here is only a starting value; the point size set below replaces it and the
    // family is what remains.
    QFont font = design::monoFont(13);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // A point is 1/72 inch, so at 96 DPI 12.5 pixels become 12.5 * 72 / 96 = 9.375 points. A
    // screen reporting zero or less falls back to 96, which also avoids dividing by zero.
    font.setPointSizeF(kCommandSize * 72.0 / (dpi > 0 ? dpi : 96.0));
    return font;
}

QString commandHtml(const QString& command) {
    // The line height comes out as 12.5 * 1.35 = 16.875px. pre-wrap keeps runs of spaces and line
    // breaks of the command, which HTML would otherwise collapse, and still lets long lines wrap.
    return QStringLiteral("<div style=\"line-height:%1px; white-space:pre-wrap\">%2</div>")
        .arg(kCommandSize * kCommandLineHeight, 0, 'f', 3)
        .arg(command.toHtmlEscaped());
}

}  // namespace

OpsCommandTile::OpsCommandTile(OpsCommand command, std::function<void()> onCopy, std::function<void()> onPaste,
                               QWidget* parent)
    : QWidget(parent), command_(std::move(command)), onCopy_(std::move(onCopy)), onPaste_(std::move(onPaste)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, kRowPaddingY, 0, kRowPaddingY);
    row->setSpacing(0);
    // Reads command_, not the parameter, which has been moved from by now.
    row->addWidget(new RiskSign(command_.risk, this), 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 8, 0);
    texts->setSpacing(2);
    commandLabel_ = new QLabel(this);
    commandLabel_->setObjectName(QStringLiteral("opsCommandText"));
    commandLabel_->setTextFormat(Qt::RichText);
    commandLabel_->setText(commandHtml(command_.command));
    commandLabel_->setFont(commandFont());
    commandLabel_->setWordWrap(true);
    // Selectable with the mouse only: no text cursor, and the keyboard keeps moving between the buttons.
    commandLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    commandLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    texts->addWidget(commandLabel_);
    description_ = new design::VirelLabel(command_.description, design::interfaceFont(kDescriptionSize),
                                          design::VirelColorRole::textSecondary, this);
    description_->setObjectName(QStringLiteral("opsCommandDescription"));
    description_->setWordWrap(true);
    description_->setLineHeight(kDescriptionLineHeight);
    texts->addWidget(description_);
    // Only the text column stretches; the risk column and the buttons keep their widths, and extra
    // room goes to the command.
    row->addLayout(texts, 1);

    copy_ =
        new design::IconButton(design::VirelIcon::material(QStringLiteral("content_copy")),
                               design::VirelColorRole::textSecondary, QStringLiteral("复制"), opsIconLook(), {}, this);
    paste_ = new design::IconButton(design::VirelIcon::material(QStringLiteral("keyboard_return")),
                                    design::VirelColorRole::accent, QStringLiteral("填入"), opsIconLook(), {}, this);
    row->addWidget(copy_, 0, Qt::AlignTop);
    row->addWidget(paste_, 0, Qt::AlignTop);
    // An empty callback is allowed and makes the button do nothing; calling an empty std::function
    // would throw.
    connect(copy_, &QAbstractButton::clicked, this, [this] {
        if (onCopy_) onCopy_();
    });
    connect(paste_, &QAbstractButton::clicked, this, [this] {
        if (onPaste_) onPaste_();
    });
}

}  // namespace virel
