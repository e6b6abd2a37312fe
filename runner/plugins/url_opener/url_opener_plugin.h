// The URL-opener plug-in: opens an address in the default browser.
#pragma once

#include "plugin_export.h"
#include "virel_engine/virel_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

VIREL_PLUGIN_EXPORT void virel_url_opener_plugin_register(virel_plugin_registrar* registrar);

#ifdef __cplusplus
}
#endif
