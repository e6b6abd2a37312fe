// What the tests say to the recording engine, beyond the engine's own interface.
#pragma once

#include <windows.h>

#ifdef RECORDING_ENGINE_BUILDING
#define RECORDING_ENGINE_EXPORT __declspec(dllexport)
#else
#define RECORDING_ENGINE_EXPORT __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum recording_engine_mode {
    recording_engine_complete = 0,
    recording_engine_without_engine = 1,
    recording_engine_without_view = 2,
};

// Forgets the log and the handled messages; the next controller is made as `mode` says.
RECORDING_ENGINE_EXPORT void recording_engine_reset(int mode);
// From now on the engine handles `message` with `result`.
RECORDING_ENGINE_EXPORT void recording_engine_handle(UINT message, LRESULT result);
// Adds a line of the test's own to the log.
RECORDING_ENGINE_EXPORT void recording_engine_note(const char* line);
// The log, one line per call; valid until the next call into the recorder.
RECORDING_ENGINE_EXPORT const char* recording_engine_log(void);
// Runs the next-frame callback as a drawn frame would; whether one was set.
RECORDING_ENGINE_EXPORT bool recording_engine_draw_frame(void);

#ifdef __cplusplus
}
#endif
