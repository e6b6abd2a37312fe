// The secure-storage plug-in: protected storage of the application's key texts.
#pragma once

#include "plugin_export.h"
#include "virel_engine/virel_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

VIREL_PLUGIN_EXPORT void virel_secure_storage_plugin_register(virel_plugin_registrar* registrar);

#ifdef __cplusplus
}
#endif
