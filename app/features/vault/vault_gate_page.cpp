#include "app/features/vault/vault_gate_page.h"

#include "app/application/vault/password_policy.h"
#include "app/application/vault/vault_providers.h"
#include "app/application/vault/vault_service.h"
#include "app/core/errors/virel_exception.h"
#include "app/core/secrets/crypto_conversions.h"
#include "virel_design/src/controls/busy_spinner.h"
#include "virel_design/src/controls/hud_panel.h"
#include "virel_design/src/controls/virel_dialog_scroll_body.h"
#include "virel_design/src/controls/virel_label.h"
#include "virel_design/src/virel_fonts.h"
#include "virel_design/src/virel_palette.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPainter>
#include <QVariantAnimation>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace virel {
namespace {

// The gate's grid: lines every 48 px in the border colour at 35 %, under the accent's band.
constexpr int kGateGridStep = 48;
constexpr double kGateGridAlpha = 0.35;
constexpr int kGateSpinnerSize = 36;
constexpr double kSpinnerStroke = 4.0;
const QString kPanelTitle = QStringLiteral("Velmora");

}  // namespace

VaultGatePage::VaultGatePage(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("vaultGate"));
    setAttribute(Qt::WA_OpaquePaintEvent);

    spinner_ = new design::BusySpinner(kGateSpinnerSize, kSpinnerStroke, design::VirelColorRole::accent, this);
    spinner_->setObjectName(QStringLiteral("gateSpinner"));

    errorLabel_ = new design::VirelLabel(QString(), design::interfaceFont(14), design::VirelColorRole::danger, this);
    errorLabel_->setObjectName(QStringLiteral("gatePageError"));
    errorLabel_->setWordWrap(true);
    errorLabel_->setAlignment(Qt::AlignHCenter);
    errorLabel_->hide();

    form_ = new VaultGateForm();
    body_ = new design::VirelDialogScrollBody(form_);
    panel_ = new design::HudPanel(body_, this);
    panel_->setObjectName(QStringLiteral("gatePanel"));
    panel_->setTitle(kPanelTitle);
    panel_->setHighlighted(true);
    panel_->setExpand(true);
    panel_->setPadding(QMargins(18, 6, 18, 20));
    panel_->hide();
    connect(form_, &VaultGateForm::submitRequested, this, &VaultGatePage::submit);
    // The panel is placed by hand: it has to follow the form when a hint or an error line comes or goes.
    form_->installEventFilter(this);

    enter_ = new QVariantAnimation(this);
    enter_->setDuration(kEnterMs);
    enter_->setStartValue(0.0);
    enter_->setEndValue(1.0);
    enter_->setEasingCurve(QEasingCurve::OutCubic);
    connect(enter_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (fade_) fade_->setOpacity(value.toDouble());
        relayout();
    });
    connect(enter_, &QVariantAnimation::finished, this, [this] {
        // Drawn without the effect from here on: crisp text and no offscreen pass per frame.
        panel_->setGraphicsEffect(nullptr);
        relayout();
    });

    // A rebuilt service (its database was opened anew) is asked again from the start.
    container_.listen(vaultServiceProvider, this, [this] {
        if (started_) reload();
    });
    showLoading();
}

VaultGatePage::~VaultGatePage() = default;

QString VaultGatePage::errorText() const { return state_ == State::error ? errorLabel_->text() : QString(); }

void VaultGatePage::reload() {
    ++generation_;
    service_.reset();
    load(generation_);
}

QCoro::Task<void> VaultGatePage::load(quint64 generation) {
    QPointer<VaultGatePage> self(this);
    showLoading();

    bool exists = false;
    bool failed = false;
    QString failure;
    try {
        // Opening the database (restoring the sealed file, the keyring) happens behind this future.
        QFuture<std::shared_ptr<VaultService>> opening = container_.read(vaultServiceProvider);
        std::shared_ptr<VaultService> service = co_await opening;
        if (!self || generation != generation_) co_return;
        service_ = service;
        // Asked once per showing of the page: the answer decides which form exists at all.
        exists = co_await service->hasVault();
    } catch (...) {
        failed = true;
        failure = virel::errorText(std::current_exception());
    }
    if (!self || generation != generation_) co_return;
    if (failed) {
        showError(failure);
        co_return;
    }
    showForm(exists ? VaultGateMode::unlock : VaultGateMode::create);
}

void VaultGatePage::submit(bool create) {
    if (isBusy() || state_ != State::form || !service_) return;
    runSubmit(create);
}

QCoro::Task<void> VaultGatePage::runSubmit(bool create) {
    QPointer<VaultGatePage> self(this);
    form_->setBusy(true);
    form_->setError(QString());
    std::shared_ptr<VaultService> service = service_;
    QString password = form_->password();
    QString confirmation = form_->confirmation();

    bool failed = false;
    QString failure;
    try {
        if (create) {
            PasswordPolicy::assertCreatable(password, confirmation);
            // The form may have stood for a long time: ask again right before key material is made.
            const bool exists = co_await service->hasVault();
            if (!self) co_return;
            if (exists) {
                form_->setMode(VaultGateMode::unlock);
                throw StateError(VaultService::vaultExistsMessage());
            }
            QCoro::Task<void> creating = service->create(password);
            co_await std::move(creating);
        } else {
            QCoro::Task<void> unlocking = service->unlock(password);
            co_await std::move(unlocking);
        }
        if (!self) co_return;
        form_->clearFields();
        // The fields have let go of them: this page is the only owner left, so the overwrite lands in place.
        wipeText(password);
        wipeText(confirmation);
        container_.set(vaultUnlockedProvider, true);
    } catch (...) {
        failed = true;
        failure = virel::errorText(std::current_exception());
    }
    if (!self) co_return;
    if (failed) form_->setError(failure);
    form_->setBusy(false);
}

void VaultGatePage::showLoading() {
    state_ = State::loading;
    panel_->hide();
    errorLabel_->hide();
    spinner_->show();
    relayout();
}

void VaultGatePage::showError(const QString& text) {
    state_ = State::error;
    panel_->hide();
    spinner_->hide();
    errorLabel_->setText(text);
    errorLabel_->show();
    relayout();
}

void VaultGatePage::showForm(VaultGateMode mode) {
    state_ = State::form;
    spinner_->hide();
    errorLabel_->hide();
    form_->setMode(mode);
    panel_->show();
    relayout();
    if (isVisible()) startEntry();
    if (!focused_) {
        focused_ = true;
        form_->passwordField()->setFocus(Qt::OtherFocusReason);
    }
}

void VaultGatePage::startEntry() {
    if (entered_) return;
    entered_ = true;
    fade_ = new QGraphicsOpacityEffect(panel_);
    fade_->setOpacity(0.0);
    panel_->setGraphicsEffect(fade_);
    enter_->start();
}

void VaultGatePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first showing asks for the service, which opens the database: a gate that is built but never shown
    // touches nothing.
    if (!started_) {
        started_ = true;
        reload();
    }
    if (state_ == State::form) startEntry();
}

bool VaultGatePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_ && event->type() == QEvent::LayoutRequest) relayout();
    return QWidget::eventFilter(watched, event);
}

void VaultGatePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void VaultGatePage::relayout() {
    const int w = width();
    const int h = height();
    spinner_->move((w - spinner_->width()) / 2, (h - spinner_->height()) / 2);

    const int contentWidth = std::min(kMaxContentWidth, w);
    if (errorLabel_->isVisibleTo(this)) {
        const int labelHeight = std::min(errorLabel_->heightForWidth(contentWidth), h);
        errorLabel_->setGeometry((w - contentWidth) / 2, (h - labelHeight) / 2, contentWidth, labelHeight);
    }

    if (panel_->isVisibleTo(this)) {
        // The panel's own rows (border, title, padding) plus the form at the width it gets inside them.
        const QMargins padding = panel_->padding();
        const int inner = std::max(0, contentWidth - 2 - padding.left() - padding.right());
        // Counted from the panel's parts rather than its size hint, which lags behind a form that just grew.
        int chrome = 2 + padding.top() + padding.bottom();
        if (auto* title = panel_->findChild<QWidget*>(QStringLiteral("hudPanelTitleRow"), Qt::FindDirectChildrenOnly);
            title && title->isVisibleTo(panel_)) {
            chrome += title->sizeHint().height();
        }
        const int formHeight = form_->hasHeightForWidth() ? form_->heightForWidth(inner) : form_->sizeHint().height();
        const int limit = static_cast<int>(std::floor(kMaxPanelHeight * h));
        const int panelHeight = std::max(0, std::min(chrome + formHeight, limit));
        const double progress = enter_->state() == QAbstractAnimation::Running ? enter_->currentValue().toDouble()
                                : entered_                                     ? 1.0
                                                                               : 0.0;
        const int offset = static_cast<int>(std::lround((1.0 - progress) * kEnterOffset * panelHeight));
        panel_->setGeometry((w - contentWidth) / 2, (h - panelHeight) / 2 + offset, contentWidth, panelHeight);
    }
}

void VaultGatePage::paintEvent(QPaintEvent*) {
    const design::VirelPalette palette = design::VirelPalette::of(this);
    QPainter painter(this);
    backdrop_.paint(painter, size(), devicePixelRatioF(), palette.background(),
                    design::GridPainter(palette.border(), kGateGridStep, kGateGridAlpha, palette.accent()));
}

}  // namespace virel
