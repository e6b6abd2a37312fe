/*
 * Builds the bar of controls above the remote file list and redraws it from a state value handed
 * in by its owner. The constructor creates the controls once and wires them to signals; after
 * that, setState compares the old and new state to decide whether the rows must be laid out again
 * or the breadcrumbs rebuilt, then refreshes icons, visibility and enabled flags. A click only
 * emits, so the look changes when the owner answers with a new state. In the compact layout a
 * popup menu, built from the same state each time it opens, stands in for the action buttons.
 */
#include "app/features/sftp/sftp_toolbar.h"

#include "app/core/paths/sftp_path.h"
#include "app/features/sftp/sftp_icon_look.h"
#include "app/features/sftp/sftp_icons.h"
#include "virel_design/src/controls/virel_button.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace virel {
namespace {

using design::VirelColorRole;

// One crumb: its label in "Consolas" 13, the last one accent and bold.
class CrumbButton : public QAbstractButton {
  public:
    // The weight is set on the widget's own font, so sizeHint measures the bold text exactly as
    // paintEvent draws it.
    CrumbButton(const QString& label, bool last, QWidget* parent) : QAbstractButton(parent), last_(last) {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFont(design::monoFont(13, last ? 700 : 400));
    }
    // The 4 extra pixels leave 2 on each side of the centred text; the height of 28 stays inside
    // the 32 of the crumb area.
    QSize sizeHint() const override { return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 4, 28); }

  protected:
    // The palette is looked up at each paint instead of being kept, so a repaint picks up the
    // colours then in force.
    void paintEvent(QPaintEvent*) override {
        const design::VirelPalette palette = design::VirelPalette::of(this);
        QPainter p(this);
        p.setFont(font());
        p.setPen(last_ ? palette.accent() : palette.textSecondary());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

  private:
    bool last_;
};

// The filter's frame: a search icon before the field, painted behind it.
class FilterBox : public QWidget {
  public:
    explicit FilterBox(QWidget* parent) : QWidget(parent) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        const design::VirelPalette palette = design::VirelPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette.border(), 1));
        p.setBrush(palette.surface());
        // A one-pixel pen is centred on its path. Moving the edge in by half a pixel makes the
        // line cover whole pixels: at a width of 100 the path runs from 0.5 to 99.5 and the stroke
        // fills 0 to 1 and 99 to 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        // The icon spans x from 8 to 23, clear of the field, whose layout starts at 28. At the box
        // height of 32 it sits at y = 8.5; dividing by 2.0 keeps that half pixel.
        design::VirelIcon::material(QStringLiteral("search"))
            .paint(p, QRectF(8, (height() - 15) / 2.0, 15, 15), palette.textMuted());
    }
};

}  // namespace

// Every control has to exist before the three calls at the end, because arrange and
// refreshControls use all of them without null checks.
SftpToolbar::SftpToolbar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sftpToolbar"));
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(10, 8, 10, 8);
    rows_->setSpacing(6);
    top_ = new QHBoxLayout;
    top_->setSpacing(4);
    bottom_ = new QHBoxLayout;
    bottom_->setSpacing(0);
    // The two inner layouts were created without a parent; adding them here gives them to rows_,
    // which owns them from then on.
    rows_->addLayout(top_);
    rows_->addLayout(bottom_);

    up_ = new design::IconButton(sftpIcon(QStringLiteral("arrow_up")), VirelColorRole::textSecondary,
                                 QStringLiteral("上级目录"), sftpIconLook(), {}, this);
    connect(up_, &QAbstractButton::clicked, this, &SftpToolbar::upRequested);

    crumbArea_ = new QScrollArea(this);
    crumbArea_->setObjectName(QStringLiteral("sftpCrumbs"));
    crumbArea_->setFrameShape(QFrame::NoFrame);
    crumbArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    crumbArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The crumb row keeps its natural width and may grow wider than the area. That overflow gives
    // the hidden horizontal bar the range that rebuildCrumbs scrolls through.
    crumbArea_->setWidgetResizable(false);
    crumbArea_->setFixedHeight(32);
    crumbArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    crumbArea_->setMinimumWidth(40);
    crumbArea_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    crumbArea_->viewport()->setAutoFillBackground(false);
    // The header gives this pointer no initial value and rebuildCrumbs tests it, so it must be
    // null before the first call.
    crumbRow_ = nullptr;

    filterBox_ = new FilterBox(this);
    filterBox_->setFixedHeight(32);
    auto* filterRow = new QHBoxLayout(filterBox_);
    // The left margin of 28 keeps the text off the search icon that FilterBox paints underneath.
    filterRow->setContentsMargins(28, 0, 2, 0);
    filterRow->setSpacing(0);
    filter_ = new QLineEdit(filterBox_);
    filter_->setObjectName(QStringLiteral("sftpFilter"));
    filter_->setPlaceholderText(QStringLiteral("筛选名称/后缀"));
    filter_->setFont(design::interfaceFont(12));
    filter_->setFrame(false);
    filter_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    filterRow->addWidget(filter_, 1);
    clear_ = new design::IconButton(design::VirelIcon::material(QStringLiteral("close")), VirelColorRole::textMuted,
                                    QStringLiteral("清除"), sftpIconLook(26, 14), {}, filterBox_);
    filterRow->addWidget(clear_);
    // textChanged also fires when code changes the text, so filterEdited reports more than typing.
    connect(filter_, &QLineEdit::textChanged, this, &SftpToolbar::filterEdited);
    connect(clear_, &QAbstractButton::clicked, this, &SftpToolbar::filterCleared);

    hidden_ = new design::IconButton(sftpIcon(QStringLiteral("eye")), VirelColorRole::textSecondary,
                                     QStringLiteral("隐藏点文件"), sftpIconLook(), {}, this);
    connect(hidden_, &QAbstractButton::clicked, this, &SftpToolbar::hiddenToggled);
    multi_ = new design::IconButton(sftpIcon(QStringLiteral("checklist")), VirelColorRole::textSecondary,
                                    QStringLiteral("多选"), sftpIconLook(), {}, this);
    connect(multi_, &QAbstractButton::clicked, this, &SftpToolbar::multiSelectToggled);
    batch_ = new design::IconButton(sftpIcon(QStringLiteral("download")), VirelColorRole::textSecondary,
                                    QStringLiteral("下载所选"), sftpIconLook(), {}, this);
    connect(batch_, &QAbstractButton::clicked, this, &SftpToolbar::downloadSelectedRequested);
    // Upload works through a callback instead of the clicked signal; refreshControls swaps that
    // callback to switch the button on and off.
    upload_ = new design::VirelButton(
        QStringLiteral("上传"), [this] { emit uploadRequested(); }, design::VirelButtonVariant::primary,
        sftpIcon(QStringLiteral("upload")), false, this);
    upload_->setObjectName(QStringLiteral("sftpUpload"));
    cancelAll_ = new design::IconButton(sftpIcon(QStringLiteral("cancel")), VirelColorRole::danger,
                                        QStringLiteral("取消全部"), sftpIconLook(), {}, this);
    connect(cancelAll_, &QAbstractButton::clicked, this, &SftpToolbar::cancelAllRequested);
    refresh_ = new design::IconButton(sftpIcon(QStringLiteral("refresh")), VirelColorRole::textSecondary,
                                      QStringLiteral("刷新"), sftpIconLook(), {}, this);
    connect(refresh_, &QAbstractButton::clicked, this, &SftpToolbar::refreshRequested);
    more_ = new design::IconButton(sftpIcon(QStringLiteral("more_vert")), VirelColorRole::textSecondary,
                                   QStringLiteral("更多"), sftpIconLook(), {}, this);
    connect(more_, &QAbstractButton::clicked, this, &SftpToolbar::showMenu);

    // refreshControls comes last because arrange leaves the visibility of batch_ and cancelAll_ to
    // it.
    arrange();
    rebuildCrumbs();
    refreshControls();
}

// The helpers read state_, so it is replaced before they run, and the old value is copied first
// for the comparisons. When only the selection count changes, neither the rows nor the crumbs are
// touched, and the breadcrumbs keep their scroll position.
void SftpToolbar::setState(const SftpToolbarState& state) {
    const SftpToolbarState before = state_;
    state_ = state;
    if (!arranged_ || before.layout != state.layout) arrange();
    if (before.cwd != state.cwd) rebuildCrumbs();
    refreshControls();
}

void SftpToolbar::arrange() {
    arranged_ = true;
    // Deleting a layout item frees only the item or spacer. The widgets remain children of the
    // toolbar and can be placed again below.
    for (QHBoxLayout* row : {top_, bottom_}) {
        while (QLayoutItem* item = row->takeAt(0)) delete item;
    }
    const bool compact = state_.layout == SftpLayout::compact;
    top_->addWidget(up_);
    top_->addWidget(crumbArea_, 1);
    if (compact) {
        top_->addWidget(more_);
        bottom_->addWidget(filterBox_, 1);
        // These limits must be lifted explicitly, since the 140 or 180 set for a wider layout
        // would otherwise still cap the field in its own row.
        filterBox_->setMinimumWidth(0);
        filterBox_->setMaximumWidth(QWIDGETSIZE_MAX);
        filterBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        filterBox_->setMinimumWidth(96);
        filterBox_->setMaximumWidth(state_.layout == SftpLayout::medium ? 140 : 180);
        filterBox_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        top_->addWidget(filterBox_);
        top_->addSpacing(6);
        for (QWidget* w : std::initializer_list<QWidget*>{hidden_, multi_, batch_, upload_, cancelAll_, refresh_}) {
            top_->addWidget(w);
        }
    }
    // batch_ and cancelAll_ are missing here because they also depend on the selection mode and on
    // running transfers. Whoever calls arrange must call refreshControls afterwards, or they could
    // stay visible in the compact layout.
    more_->setVisible(compact);
    for (QWidget* w : std::initializer_list<QWidget*>{hidden_, multi_, upload_, refresh_}) w->setVisible(!compact);
}

void SftpToolbar::rebuildCrumbs() {
    if (crumbRow_) crumbRow_->deleteLater();
    crumbs_.clear();
    crumbRow_ = new QWidget;
    crumbRow_->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(crumbRow_);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(0);
    crumbPaths_ = SftpPath::breadcrumbs(state_.cwd);
    const QStringList labels = sftpCrumbLabels(crumbPaths_);
    // Labels and paths are matched by index, so sftpCrumbLabels has to return a label for each
    // path. With three paths, separators go before the second and third, and the third is drawn as
    // the current folder.
    for (qsizetype i = 0; i < crumbPaths_.size(); ++i) {
        if (i > 0) {
            row->addWidget(new design::VirelLabel(QStringLiteral(" / "), design::monoFont(13),
                                                  VirelColorRole::textMuted, crumbRow_));
        }
        auto* crumb = new CrumbButton(labels.at(i), i == crumbPaths_.size() - 1, crumbRow_);
        // The lambda needs its own copy of the path, as crumbPaths_ is replaced on the next
        // rebuild.
        const QString path = crumbPaths_.at(i);
        connect(crumb, &QAbstractButton::clicked, this, [this, path] { emit crumbRequested(path); });
        row->addWidget(crumb);
        crumbs_.append(crumb);
    }
    // The scroll area does not resize its widget, so the row must take its size from its layout
    // before it is handed over.
    crumbRow_->adjustSize();
    crumbRow_->setFixedHeight(32);
    crumbArea_->setWidget(crumbRow_);
    // The newest crumb in view: a deep path scrolls to its end.
    crumbArea_->horizontalScrollBar()->setValue(crumbArea_->horizontalScrollBar()->maximum());
    // The scroll is repeated from the event loop because the range may still be outdated until
    // pending layout work has run. The call is dropped if the toolbar is destroyed first, and the
    // pointer guards against the area being gone.
    QPointer<QScrollArea> area(crumbArea_);
    QMetaObject::invokeMethod(
        this,
        [area] {
            if (area) area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        },
        Qt::QueuedConnection);
}

void SftpToolbar::refreshControls() {
    const SftpToolbarState& s = state_;
    const bool compact = s.layout == SftpLayout::compact;
    up_->setEnabled(s.cwd != QLatin1String("/") && !s.loading);
    // The icon shows the present state while the text names what a click will do: with dot files
    // shown, the open eye goes with the offer to hide them.
    hidden_->setFace(sftpIcon(s.showHidden ? QStringLiteral("eye") : QStringLiteral("eye_off")),
                     s.showHidden ? VirelColorRole::textSecondary : VirelColorRole::textMuted,
                     s.showHidden ? QStringLiteral("隐藏点文件") : QStringLiteral("显示点文件"));
    multi_->setFace(sftpIcon(s.multiSelect ? QStringLiteral("deselect") : QStringLiteral("checklist")),
                    s.multiSelect ? VirelColorRole::accent : VirelColorRole::textSecondary,
                    s.multiSelect ? QStringLiteral("取消多选") : QStringLiteral("多选"));
    // On entering multi-select with nothing chosen the button appears but is disabled; the first
    // selected entry enables it.
    batch_->setVisible(!compact && s.multiSelect);
    batch_->setEnabled(s.selected > 0);
    if (!s.loading && !s.deleting) {
        upload_->setOnPressed([this] { emit uploadRequested(); });
    } else {
        upload_->setOnPressed(nullptr);
    }
    cancelAll_->setVisible(!compact && s.hasTransfers);
    refresh_->setEnabled(!s.loading);
    clear_->setVisible(s.filtered);
}

// menu_ becomes null by itself once the closed menu is deleted, so callers must expect null.
QMenu* SftpToolbar::openMenu() const { return menu_; }

// The entries are fixed when the menu opens; a later setState does not alter a menu already on
// screen.
void SftpToolbar::showMenu() {
    if (menu_) menu_->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sftpMoreMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const SftpToolbarState& s = state_;
    menu->addAction(s.showHidden ? QStringLiteral("隐藏点文件") : QStringLiteral("显示点文件"), this,
                    &SftpToolbar::hiddenToggled);
    menu->addAction(s.multiSelect ? QStringLiteral("取消多选") : QStringLiteral("多选"), this,
                    &SftpToolbar::multiSelectToggled);
    // With an empty selection the entry is left out, where the wider layouts show a disabled
    // button.
    if (s.multiSelect && s.selected > 0) {
        menu->addAction(QStringLiteral("下载所选"), this, &SftpToolbar::downloadSelectedRequested);
    }
    // The menu offers upload and refresh even while loading or deleting; the screen itself refuses what it
    // cannot do then.
    menu->addAction(QStringLiteral("上传"), this, &SftpToolbar::uploadRequested);
    if (s.hasTransfers) menu->addAction(QStringLiteral("取消全部传输"), this, &SftpToolbar::cancelAllRequested);
    menu->addAction(QStringLiteral("刷新"), this, &SftpToolbar::refreshRequested);
    menu_ = menu;
    // popup returns at once, so menu_ is set before it. The menu opens at the button's lower left
    // corner.
    menu->popup(more_->mapToGlobal(QPoint(0, more_->height())));
}

}  // namespace virel
