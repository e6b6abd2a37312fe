#pragma once

#include "app/features/vault/gate_backdrop.h"
#include "app/features/vault/vault_gate_form.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace virel::design {
class BusySpinner;
class HudPanel;
class VirelDialogScrollBody;
class VirelLabel;
}  // namespace virel::design

namespace virel {

class ProviderContainer;
class VaultService;

// The screen of "/vault": once shown, waits for the vault service (which opens the database), asks once whether
// a vault exists, and offers the form that creates it or the one that unlocks it. On success it sets the unlocked flag
// and nothing else; the router then moves on.
//
// The create form appears only after a definite "no vault": while the question is open the spinner stays, and
// when it fails the page shows the error alone, so nobody is ever offered to create a vault over one that may
// exist.
class VaultGatePage : public QWidget {
    Q_OBJECT
  public:
    enum class State { loading, error, form };

    static constexpr int kMaxContentWidth = 460;
    static constexpr double kMaxPanelHeight = 0.85;
    static constexpr int kEnterMs = 450;
    static constexpr double kEnterOffset = 0.06;  // of the panel's own height

    explicit VaultGatePage(ProviderContainer& container, QWidget* parent = nullptr);
    ~VaultGatePage() override;

    State state() const { return state_; }
    // The text the error state shows.
    QString errorText() const;
    VaultGateForm* form() const { return form_; }
    design::HudPanel* panel() const { return panel_; }
    design::BusySpinner* spinner() const { return spinner_; }
    QVariantAnimation* entryAnimation() const { return enter_; }
    bool isBusy() const { return form_->isBusy(); }

    // The page's one action (the button and Enter in the fields): create or unlock. Does nothing while a submit
    // is running.
    void submit(bool create);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QCoro::Task<void> load(quint64 generation);
    QCoro::Task<void> runSubmit(bool create);
    void reload();
    void showLoading();
    void showError(const QString& text);
    void showForm(VaultGateMode mode);
    void startEntry();
    void relayout();

    ProviderContainer& container_;
    std::shared_ptr<VaultService> service_;
    quint64 generation_ = 0;
    State state_ = State::loading;
    bool started_ = false;
    bool entered_ = false;
    bool focused_ = false;

    GateBackdrop backdrop_;
    design::BusySpinner* spinner_;
    design::VirelLabel* errorLabel_;
    design::HudPanel* panel_;
    design::VirelDialogScrollBody* body_;
    VaultGateForm* form_;
    QVariantAnimation* enter_;
    QPointer<QGraphicsOpacityEffect> fade_;
};

}  // namespace virel
