/*
 * Reads the value once at construction and writes it back, or deletes it, at destruction. Calls to
 * set and remove in between change the registry but not the saved state.
 */
#include "tests/runner/windows/support/registry_value.h"

#include <utility>

namespace virel::runner::test {

ScopedRegistryValue::ScopedRegistryValue(std::wstring key, std::wstring name)
    : key_(std::move(key)), name_(std::move(name)) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    // When there is no such value, saved_ stays empty, which the destructor takes to mean delete.
    if (::RegGetValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) ==
        ERROR_SUCCESS) {
        saved_ = value;
    }
}

ScopedRegistryValue::~ScopedRegistryValue() {
    if (saved_) {
        set(*saved_);
    } else {
        remove();
    }
}

void ScopedRegistryValue::set(DWORD value) {
    ::RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str(), REG_DWORD, &value, sizeof(value));
}

void ScopedRegistryValue::remove() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str()); }

}  // namespace virel::runner::test
