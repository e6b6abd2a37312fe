/*
 * Gives each plug-in its own registrar, created by the engine just before the plug-in's register
 * function receives it. The engine must therefore exist first, and it keeps the registrars.
 */
#include "runner/windows/native_plugins.h"

#include "secure_storage/secure_storage_plugin.h"
#include "share/share_plugin.h"
#include "sqlite/sqlite_plugin.h"
#include "url_opener/url_opener_plugin.h"

namespace virel::runner {

void registerNativePlugins(virel_engine* engine) {
    virel_secure_storage_plugin_register(virel_engine_plugin_registrar(engine, "VirelSecureStoragePlugin"));
    virel_sqlite_plugin_register(virel_engine_plugin_registrar(engine, "VirelSqlitePlugin"));
    // Leaves the trace line `registered VirelUrlOpenerPlugin url_opener`: the registrar's name,
    // then the plug-in's own.
    virel_url_opener_plugin_register(virel_engine_plugin_registrar(engine, "VirelUrlOpenerPlugin"));
    virel_share_plugin_register(virel_engine_plugin_registrar(engine, "VirelSharePlugin"));
}

}  // namespace virel::runner
