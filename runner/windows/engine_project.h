// What the engine is started on: the assets folder, the ICU data file and the application module under one data
// folder, and the entry-point arguments.
#pragma once

#include <string>
#include <vector>

#include "virel_engine/virel_engine.h"

namespace virel::runner {

class EngineProject {
  public:
    // The paths stay relative to `dataFolder`; the engine takes relative paths from the executable's folder.
    explicit EngineProject(const std::wstring& dataFolder);

    const std::wstring& assetsPath() const { return assetsPath_; }
    const std::wstring& icuDataPath() const { return icuDataPath_; }
    const std::wstring& applicationPath() const { return applicationPath_; }

    const std::vector<std::string>& entryPointArguments() const { return entryPointArguments_; }
    void setEntryPointArguments(std::vector<std::string> arguments);

  private:
    std::wstring assetsPath_;
    std::wstring icuDataPath_;
    std::wstring applicationPath_;
    std::vector<std::string> entryPointArguments_;
};

}  // namespace virel::runner
