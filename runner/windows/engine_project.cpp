/*
 * Joins the data folder with three fixed names once, at construction, so `data` gives
 * `data\assets`, `data\icudtl.dat` and `data\app.so`. Nothing is checked on disk here; a missing
 * file shows up when the engine is created.
 */
#include "runner/windows/engine_project.h"

#include <utility>

namespace virel::runner {
namespace {

// Names the engine fixes inside its data folder.
constexpr wchar_t kAssetsFolder[] = L"assets";
constexpr wchar_t kIcuDataFile[] = L"icudtl.dat";
constexpr wchar_t kApplicationModule[] = L"app.so";

}  // namespace

EngineProject::EngineProject(const std::wstring& dataFolder)
    : assetsPath_(dataFolder + L"\\" + kAssetsFolder),
      icuDataPath_(dataFolder + L"\\" + kIcuDataFile),
      applicationPath_(dataFolder + L"\\" + kApplicationModule) {}

void EngineProject::setEntryPointArguments(std::vector<std::string> arguments) {
    entryPointArguments_ = std::move(arguments);
}

}  // namespace virel::runner
