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

// Creates the folder with missing parents when it does not exist (StateError "cannot create <path>" when it
// cannot be), then leaves it to its owner alone (mode 0700).
void ensureOwnerOnlyDir(const QString& path);

}  // namespace virel
