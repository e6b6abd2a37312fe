/*
 * Shows one asset as a card and reports what the user picks on it. The constructor builds the
 * fixed labels once and hides the optional lines; setData then fills them, shows those that have
 * content, and rebuilds the tags and the action bar. Menu entries and action buttons both end in
 * run(), which passes the data held at that moment to the handler. Height follows width
 * throughout, because notes and tags wrap, so a change of content also has to announce new
 * geometry to the surrounding layout.
 */
#include "app/features/assets/asset_card.h"

#include "app/features/assets/asset_type_ui.h"
#include "virel_design/src/controls/quick_action_bar.h"
#include "virel_design/src/controls/type_badge.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/controls/wrap_layout.h"
#include "virel_design/src/virel_asset_kind.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace virel {
namespace {

constexpr int kAssetCardPadding = 12;
constexpr double kPanelBorderAlpha = 0.45;

// One colour marks everything about a panel: its address, its name on a host's card and the card's
// border.
QColor panelColor() { return design::assetKindInfo(design::VirelAssetKind::baota).color; }

// The row-of-dots button that opens the card's menu.
class MenuButton : public QAbstractButton {
  public:
    explicit MenuButton(QWidget* parent) : QAbstractButton(parent) {
        setToolTip(QStringLiteral("更多"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Makes Qt repaint when the pointer enters or leaves; without it the underMouse()
        // background could stay stale.
        setAttribute(Qt::WA_Hover);
        setFixedSize(28, 28);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const design::VirelPalette palette = design::VirelPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) p.fillRect(rect(), design::withAlpha(palette.text(), 0.06));
        assetScreenIcon(QStringLiteral("more_horiz")).paint(p, QRectF(4, 4, 20, 20), palette.textSecondary());
    }
};

// Host "web1" with port 22 and user "root" gives "web1:22 · root"; without a port it gives
// "web1:-". An empty result makes setData hide the line.
QString addressOf(const Asset& asset) {
    if (asset.type == AssetType::baota) return baotaPanelUrl(asset);
    if (!asset.host || asset.host->isEmpty()) return {};
    QString line = *asset.host + QLatin1Char(':') + (asset.port ? QString::number(*asset.port) : QStringLiteral("-"));
    if (asset.username && !asset.username->isEmpty()) line += QStringLiteral(" · ") + *asset.username;
    return line;
}

// Decides whether setData may skip its work. Further data that the card shows or hands to the
// handler has to be compared here too, or changes to it are ignored.
bool sameCard(const AssetCardData& a, const AssetCardData& b) {
    return a.asset == b.asset && a.tags == b.tags && a.linkedPanels == b.linkedPanels && a.linkedHost == b.linkedHost;
}

}  // namespace

ClampedText::ClampedText(int maxLines, const QFont& font, design::VirelColor color, QWidget* parent)
    : QWidget(parent), maxLines_(maxLines), font_(font), color_(color) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth() and would give the text its
    // one-line hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

// Both heightForWidth() and paintEvent() use this result, so the height asked for matches the
// lines drawn at the same width.
QStringList ClampedText::lines(int width) const {
    QStringList out;
    if (text_.isEmpty() || width <= 0) return out;
    QString plain = text_;
    // QTextLayout breaks at a line separator, not at "\n". The swap is one character for one, so
    // the positions used below stay valid.
    plain.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(plain, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics fm(font_);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With maxLines_ 2, the text "a\nb\nc" gives "a" and then "b c": the second line finds one
        // entry in out and takes everything left. The ellipsis appears only if that does not fit
        // the width.
        if (out.size() + 1 == maxLines_) {
            // The last line shown takes the rest of the text, cut with an ellipsis.
            QString rest = plain.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            out.append(fm.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        QString piece = plain.mid(line.textStart(), line.textLength());
        // The line's range can include the separator that ended it, which must not be drawn.
        piece.remove(QChar::LineSeparator);
        out.append(piece);
    }
    layout.endLayout();
    return out;
}

int ClampedText::heightForWidth(int width) const {
    // Empty text still counts as one line, so the height is never zero.
    const int count = std::max<int>(1, static_cast<int>(lines(width).size()));
    return count * QFontMetrics(font_).lineSpacing();
}

QSize ClampedText::sizeHint() const {
    // Measuring at most 80 characters keeps a long note from asking for an extremely wide card.
    return QSize(QFontMetrics(font_).horizontalAdvance(text_.left(80)), QFontMetrics(font_).lineSpacing());
}

QSize ClampedText::minimumSizeHint() const { return QSize(0, QFontMetrics(font_).lineSpacing()); }

void ClampedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font_);
    p.setPen(color_.resolve(design::VirelPalette::of(this)));
    const int step = QFontMetrics(font_).lineSpacing();
    int y = 0;
    for (const QString& line : lines(width())) {
        p.drawText(QRect(0, y, width(), step), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += step;
    }
}

AssetCard::AssetCard(Handler handler, QWidget* parent) : QWidget(parent), handler_(std::move(handler)) {
    setObjectName(QStringLiteral("assetCard"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(kAssetCardPadding, kAssetCardPadding, kAssetCardPadding, kAssetCardPadding);
    column_->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    // The note kind is only a starting value; setData sets the real one.
    badge_ = new design::TypeBadge(design::VirelAssetKind::note, true, this);
    name_ = new design::VirelLabel(QString(), design::interfaceFont(14, 600), design::VirelColorRole::text, this);
    // Ignoring the label's own width lets a long name shrink with the card instead of forcing it
    // wider.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    menuButton_ = new MenuButton(this);
    menu_ = new QMenu(this);
    // The data strings are the keys pickMenuItem() compares, so the visible labels can change
    // freely.
    menu_->addAction(QStringLiteral("编辑"))->setData(QStringLiteral("edit"));
    menu_->addAction(QStringLiteral("删除"))->setData(QStringLiteral("delete"));
    connect(menuButton_, &QAbstractButton::clicked, this,
            [this] { menu_->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height()))); });
    connect(menu_, &QMenu::triggered, this, [this](QAction* action) { pickMenuItem(action->data().toString()); });
    header->addWidget(badge_);
    header->addWidget(name_, 1);
    header->addWidget(menuButton_);
    column_->addLayout(header);

    address_ =
        new design::VirelLabel(QString(), design::interfaceFont(12), design::VirelColorRole::textSecondary, this);
    address_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    linkedHost_ = new design::VirelLabel(QString(), design::interfaceFont(12), design::VirelColorRole::textMuted, this);
    linkedHost_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    linkedPanels_ = new design::VirelLabel(QString(), design::interfaceFont(12), panelColor(), this);
    linkedPanels_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    notes_ = new ClampedText(2, design::interfaceFont(12), design::VirelColorRole::textMuted, this);
    tagsRow_ = new QWidget(this);
    new design::WrapLayout(tagsRow_, 8, 4);
    for (QWidget* line : {static_cast<QWidget*>(address_), static_cast<QWidget*>(linkedHost_),
                          static_cast<QWidget*>(linkedPanels_), static_cast<QWidget*>(notes_), tagsRow_}) {
        column_->addWidget(line);
        line->hide();
    }
}

void AssetCard::setData(AssetCardData data) {
    // bound_ lets the first call through even when the data equals the default data_, so the
    // labels are filled at least once.
    if (bound_ && sameCard(data, data_)) return;
    data_ = std::move(data);
    bound_ = true;
    const Asset& asset = data_.asset;
    badge_->setKind(assetKind(asset.type));
    name_->setText(asset.name);

    const QString address = addressOf(asset);
    const bool panel = asset.type == AssetType::baota;
    address_->setText(address);
    // Colour and font are set for both cases, since the same card can be given an asset of another
    // type.
    address_->setColor(panel ? design::VirelColor(panelColor())
                             : design::VirelColor(design::VirelColorRole::textSecondary));
    address_->setTextFont(panel ? design::monoFont(12) : design::interfaceFont(12));
    address_->setVisible(!address.isEmpty());

    const bool hasHost = panel && data_.linkedHost;
    linkedHost_->setText(hasHost ? QStringLiteral("关联主机：") + data_.linkedHost->name : QString());
    linkedHost_->setVisible(hasHost);

    QStringList panelNames;
    if (asset.type == AssetType::host) {
        for (const Asset& p : data_.linkedPanels) panelNames.append(p.name);
    }
    linkedPanels_->setText(panelNames.isEmpty() ? QString() : QStringLiteral("关联宝塔：") + panelNames.join(u'、'));
    linkedPanels_->setVisible(!panelNames.isEmpty());

    notes_->setText(asset.notes);
    notes_->setVisible(!asset.notes.isEmpty());

    rebuildTags();
    rebuildActions();
    updateGeometry();
    update();
}

void AssetCard::rebuildTags() {
    // Clearing the list alone would leave the old labels on screen as children of tagsRow_.
    for (design::VirelLabel* label : tags_) delete label;
    tags_.clear();
    for (const Tag& tag : data_.tags) {
        auto* label = new design::VirelLabel(QStringLiteral("#") + tag.name, design::interfaceFont(12),
                                             design::VirelColorRole::accent, tagsRow_);
        tagsRow_->layout()->addWidget(label);
        tags_.append(label);
    }
    tagsRow_->setVisible(!tags_.isEmpty());
}

void AssetCard::rebuildActions() {
    const bool hasPanels = data_.asset.type == AssetType::host && !data_.linkedPanels.isEmpty();
    QList<design::QuickAction> actions;
    for (const QuickActionSpec& spec : quickActionsFor(data_.asset, hasPanels)) {
        const AssetCardCommand command = spec.command;
        actions.append(design::QuickAction{spec.label, [this, command] { run(command); }, spec.icon, spec.primary});
    }
    // The bar receives its asset kind when constructed, so a change of type needs a new bar; for
    // the same type only its actions are replaced. On the first call actions_ is null and the
    // delete does nothing.
    if (!actions_ || actionsType_ != data_.asset.type) {
        delete actions_;
        actions_ = new design::QuickActionBar(assetKind(data_.asset.type), std::move(actions), this);
        column_->addWidget(actions_);
        actionsType_ = data_.asset.type;
    } else {
        actions_->setActions(std::move(actions));
    }
}

void AssetCard::run(AssetCardCommand command) {
    if (handler_) handler_(data_, command);
}

void AssetCard::pickMenuItem(const QString& value) {
    if (value == QLatin1String("edit")) run(AssetCardCommand::edit);
    if (value == QLatin1String("delete")) run(AssetCardCommand::remove);
}

QString AssetCard::nameText() const { return name_->text(); }
// isVisibleTo(this) ignores whether the card itself is on screen, so the text can be read before
// the card is shown.
QString AssetCard::addressText() const { return address_->isVisibleTo(this) ? address_->text() : QString(); }
QString AssetCard::linkedHostText() const { return linkedHost_->isVisibleTo(this) ? linkedHost_->text() : QString(); }
QString AssetCard::linkedPanelsText() const {
    return linkedPanels_->isVisibleTo(this) ? linkedPanels_->text() : QString();
}

QStringList AssetCard::tagTexts() const {
    QStringList out;
    for (const design::VirelLabel* label : tags_) out.append(label->text());
    return out;
}

QList<design::VirelButton*> AssetCard::actionButtons() const {
    return actions_ ? actions_->buttons() : QList<design::VirelButton*>();
}

// The layout's total covers the margins, the wrapped notes and the tag rows.
int AssetCard::heightForWidth(int width) const { return column_->totalHeightForWidth(width); }

QSize AssetCard::sizeHint() const { return QSize(320, heightForWidth(320)); }

void AssetCard::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), palette.panel());
    const QColor border =
        data_.asset.type == AssetType::baota ? design::withAlpha(panelColor(), kPanelBorderAlpha) : palette.border();
    p.setPen(QPen(border, 1.0));
    // The half-pixel inset keeps the one-pixel line inside the widget: at width 200 it is centred
    // on 0.5 and 199.5.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace virel
