#pragma once

#include <QString>

namespace virel {

// The platform's application-support directory (QStandardPaths::AppDataLocation).
QString appSupportDir();

// <appSupport>/virel, which holds the settings file and the vault database. Created (with missing parents,
// the last folder with mode 0700) when it does not exist; throws StateError when it cannot be created.
QString ensureVirelDir();

// The path of <appSupport>/virel without creating it.
QString virelDirPath();

}  // namespace virel
