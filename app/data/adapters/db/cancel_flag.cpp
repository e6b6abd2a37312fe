#include "app/data/adapters/db/cancel_flag.h"

#include <QObject>

namespace virel {

std::shared_ptr<const std::atomic<bool>> cancelFlag(const QueryCancelToken& token) {
    auto flag = std::make_shared<std::atomic<bool>>(token.isCancelled());
    CancelSource* source = token.source().get();
    if (!source) return flag;
    QObject::connect(source, &CancelSource::cancelled, source, [flag] { flag->store(true); });
    // A cancel between the first look and the connection is caught here.
    if (token.isCancelled()) flag->store(true);
    return flag;
}

}  // namespace virel
