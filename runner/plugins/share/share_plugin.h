// The share plug-in: the platform's share sheet; registered, never called by the application.
#pragma once

#include "plugin_export.h"
#include "virel_engine/virel_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

VIREL_PLUGIN_EXPORT void virel_share_plugin_register(virel_plugin_registrar* registrar);

#ifdef __cplusplus
}
#endif
