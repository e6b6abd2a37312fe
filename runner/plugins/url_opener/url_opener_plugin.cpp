#include "url_opener_plugin.h"

// Registration only: the plug-in's own work is not part of this build.
extern "C" void virel_url_opener_plugin_register(virel_plugin_registrar* registrar) {
    virel_plugin_registrar_register(registrar, "url_opener");
}
