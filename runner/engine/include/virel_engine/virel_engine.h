// The UI engine's C interface, as the runner and the native plug-ins see it. Every handle is opaque and owned by
// the engine; only the view controller is created and destroyed by the caller.
#pragma once

#include <windows.h>

#include <stddef.h>

#ifdef VIREL_ENGINE_BUILDING
#define VIREL_ENGINE_EXPORT __declspec(dllexport)
#else
#define VIREL_ENGINE_EXPORT __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct virel_view_controller virel_view_controller;
typedef struct virel_engine virel_engine;
typedef struct virel_view virel_view;
typedef struct virel_plugin_registrar virel_plugin_registrar;

// What the engine starts on. Relative paths are taken from the folder of the executable.
typedef struct virel_engine_project {
    const wchar_t* assets_path;
    const wchar_t* icu_data_path;
    const wchar_t* application_path;
    size_t argument_count;
    const char* const* arguments;  // UTF-8
} virel_engine_project;

typedef void (*virel_next_frame_callback)(void* user_data);

// A controller that owns a new engine and a view of width x height physical pixels. It is never null, but its
// engine or view is missing when they could not be made; destroy it all the same.
VIREL_ENGINE_EXPORT virel_view_controller* virel_engine_view_controller_create(int width, int height,
                                                                               const virel_engine_project* project);
VIREL_ENGINE_EXPORT void virel_engine_view_controller_destroy(virel_view_controller* controller);
VIREL_ENGINE_EXPORT virel_engine* virel_engine_view_controller_engine(virel_view_controller* controller);
VIREL_ENGINE_EXPORT virel_view* virel_engine_view_controller_view(virel_view_controller* controller);
VIREL_ENGINE_EXPORT HWND virel_engine_view_native_window(virel_view* view);

// Offers a message of the top-level window; true when the engine handled it and *result holds the answer.
VIREL_ENGINE_EXPORT bool virel_engine_view_controller_handle_top_level_message(virel_view_controller* controller,
                                                                               HWND window, UINT message, WPARAM wparam,
                                                                               LPARAM lparam, LRESULT* result);
VIREL_ENGINE_EXPORT void virel_engine_view_controller_force_redraw(virel_view_controller* controller);

// The callback runs once, after the next frame has been drawn.
VIREL_ENGINE_EXPORT void virel_engine_set_next_frame_callback(virel_engine* engine, virel_next_frame_callback callback,
                                                              void* user_data);
VIREL_ENGINE_EXPORT void virel_engine_reload_system_fonts(virel_engine* engine);
VIREL_ENGINE_EXPORT virel_plugin_registrar* virel_engine_plugin_registrar(virel_engine* engine,
                                                                          const char* plugin_name);

VIREL_ENGINE_EXPORT UINT virel_engine_monitor_dpi(HMONITOR monitor);
VIREL_ENGINE_EXPORT void virel_engine_sync_output_streams(void);

// Plug-in side: a plug-in's registration entry announces itself on the registrar it was given.
VIREL_ENGINE_EXPORT void virel_plugin_registrar_register(virel_plugin_registrar* registrar, const char* plugin);

#ifdef __cplusplus
}
#endif
