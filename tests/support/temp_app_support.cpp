#include "tests/support/temp_app_support.h"

#include <QStandardPaths>

namespace virel::test {

TempAppSupport::TempAppSupport()
    : oldData_(qgetenv("XDG_DATA_HOME")),
      oldConfig_(qgetenv("XDG_CONFIG_HOME")),
      hadData_(qEnvironmentVariableIsSet("XDG_DATA_HOME")),
      hadConfig_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/config")).toUtf8());
}

TempAppSupport::~TempAppSupport() {
    if (hadData_) qputenv("XDG_DATA_HOME", oldData_); else qunsetenv("XDG_DATA_HOME");
    if (hadConfig_) qputenv("XDG_CONFIG_HOME", oldConfig_); else qunsetenv("XDG_CONFIG_HOME");
}

QString TempAppSupport::appSupport() const {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

}  // namespace virel::test
