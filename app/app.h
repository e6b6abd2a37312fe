#pragma once

#include "app/core/settings/appearance.h"
#include "app/features/shell/idle_auto_lock.h"
#include "app/router.h"
#include "virel_design/src/virel_appearance.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QStackedLayout;

namespace virel {
namespace design {
class ThemeController;
}

class ProviderContainer;

// The kit's appearance for the one the user chose.
design::VirelAppearance designAppearance(Appearance appearance);

// The root widget: follows the router and shows the page of its location, titled "Velmora", in the theme of the
// appearance setting (a change of any other setting leaves it alone). The idle lock wraps it whole, vault gate
// included.
class VirelApp : public QWidget {
    Q_OBJECT
  public:
    explicit VirelApp(ProviderContainer& container, QWidget* parent = nullptr, IdleAutoLockOptions idleLock = {});
    ~VirelApp() override;

    const Router& router() const { return *router_; }
    design::ThemeController& theme() const { return *theme_; }
    QString location() const { return router_->location(); }
    QWidget* currentPage() const { return page_; }
    IdleAutoLock& idleLock() const { return *idleLock_; }

  private:
    void followRouter();
    void followAppearance();
    void showLocation(const QString& location);

    ProviderContainer& container_;
    design::ThemeController* theme_ = nullptr;
    std::shared_ptr<Router> router_;
    QStackedLayout* stack_ = nullptr;
    QPointer<QWidget> page_;
    QString pageLocation_;
    IdleAutoLock* idleLock_ = nullptr;
};

}  // namespace virel
