#pragma once

#include "app/core/di/provider_container.h"

#include <QUrl>

#include <memory>

namespace virel {

// Hands a web address to the platform, which opens it in the user's default browser.
class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    // True when the platform reports that it opened the address.
    virtual bool open(const QUrl& url) = 0;
};

// The desktop's own opener (QDesktopServices).
class DesktopUrlOpener : public UrlOpener {
  public:
    bool open(const QUrl& url) override;
};

extern Provider<std::shared_ptr<UrlOpener>> urlOpenerProvider;

}  // namespace virel
