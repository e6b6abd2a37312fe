/*
 * Exports plug-in entry points while VIREL_PLUGIN_BUILDING is defined, and imports them otherwise.
 */
#pragma once

#ifdef VIREL_PLUGIN_BUILDING
#define VIREL_PLUGIN_EXPORT __declspec(dllexport)
#else
#define VIREL_PLUGIN_EXPORT __declspec(dllimport)
#endif
