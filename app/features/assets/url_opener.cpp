/*
 * Opens addresses through QDesktopServices and provides that opener under its interface type, so
 * callers need not name the concrete class.
 */
#include "app/features/assets/url_opener.h"

#include <QDesktopServices>

namespace virel {

bool DesktopUrlOpener::open(const QUrl& url) { return QDesktopServices::openUrl(url); }

Provider<std::shared_ptr<UrlOpener>> urlOpenerProvider{
    "urlOpenerProvider",
    [](ProviderRef&) -> std::shared_ptr<UrlOpener> { return std::make_shared<DesktopUrlOpener>(); }};

}  // namespace virel
