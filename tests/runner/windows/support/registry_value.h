// Sets or removes one DWORD value under the current user for a test and puts the old state back afterwards.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace virel::runner::test {

class ScopedRegistryValue {
  public:
    ScopedRegistryValue(std::wstring key, std::wstring name);
    ~ScopedRegistryValue();

    ScopedRegistryValue(const ScopedRegistryValue&) = delete;
    ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

    void set(DWORD value);
    void remove();

  private:
    std::wstring key_;
    std::wstring name_;
    std::optional<DWORD> saved_;
};

}  // namespace virel::runner::test
