#pragma once

#include "app/core/errors/virel_exception.h"

#include <QString>

namespace virel {

// The server showed a host key other than the trusted one. The screens recognise it by its type and offer to
// trust the new key, whose fingerprint it carries.
class HostKeyChangedException : public VirelException {
  public:
    explicit HostKeyChangedException(QString fingerprint);

    const QString& fingerprint() const { return fingerprint_; }

  private:
    QString fingerprint_;
};

}  // namespace virel
