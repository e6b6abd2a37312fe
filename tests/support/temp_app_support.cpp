/*
 * Asks Qt on each call, so the path follows the current XDG_DATA_HOME.
 */
#include "tests/support/temp_app_support.h"

#include <QStandardPaths>

namespace virel::test {

QString TempAppSupport::appSupport() const { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

}  // namespace virel::test
