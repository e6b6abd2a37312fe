#pragma once

#include "app/core/settings/app_settings.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace virel {

// The settings file "settings.json" in <appSupport>/virel, or nullopt when there is no application-support
// directory.
std::optional<QString> settingsFilePath();

// The settings of the file at path; nullopt when it does not exist, cannot be read, is not a JSON object or
// holds a value of the wrong type. Blocking file I/O: run it off the UI thread.
std::optional<AppSettings> readSettingsFile(const QString& path);

// Replaces the file with text atomically: the text goes to a temporary file in the same folder, is synced to
// disk and then renamed over the old file, so a crash or a full disk midway leaves the old file whole. The
// folder is created when missing (0700), the file is 0600. Throws StateError on failure. Blocking.
void writeSettingsFile(const QString& path, const QByteArray& text);

}  // namespace virel
