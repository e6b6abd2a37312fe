// The SQLite plug-in: provides the SQLite library that the application binds.
#pragma once

#include "plugin_export.h"
#include "virel_engine/virel_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

VIREL_PLUGIN_EXPORT void virel_sqlite_plugin_register(virel_plugin_registrar* registrar);

#ifdef __cplusplus
}
#endif
