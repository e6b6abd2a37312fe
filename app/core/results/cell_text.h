#pragma once

#include <QString>
#include <QVariant>

namespace virel {

// The text form of a cell value: texts as they are, lists as "[a, b]", maps as "{k: v}", a missing value as
// "null", everything else as Qt converts it.
QString cellText(const QVariant& value);

}  // namespace virel
