// Replaces one imported function in this executable's import table for the life of the object, so that a test
// can watch calls the runner's code makes to the system (the runner is linked into the test program).
#pragma once

#include <windows.h>

namespace virel::runner::test {

class ImportHook {
  public:
    // `dll` as the import table names it (case does not matter), `function` by name.
    ImportHook(const char* dll, const char* function, void* replacement);
    ~ImportHook();

    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    bool installed() const { return slot_ != nullptr; }
    // The function that was imported before.
    void* original() const { return original_; }

  private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};

}  // namespace virel::runner::test
