/*
 * Redirects a function by overwriting the address in the executable's own import table. The
 * constructor finds the slot, keeps the old address and writes the replacement; the destructor
 * writes the old address back. Calls that do not go through this table, such as those made inside
 * other DLLs, are not affected.
 */
#include "tests/runner/windows/support/iat_hook.h"

#include <cstring>

namespace virel::runner::test {
namespace {

void** findImportSlot(const char* dll, const char* function) {
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        if (_stricmp(reinterpret_cast<const char*>(base + descriptor->Name), dll) != 0) continue;
        // The two arrays run in step: `names` still identifies each import after loading, while
        // `slots` holds the resolved addresses.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
                return reinterpret_cast<void**>(&slots->u1.Function);
            }
        }
    }
    return nullptr;
}

void writeSlot(void** slot, void* value) {
    // The page may be read-only once loaded, so it is made writable for the store and then gets
    // its former protection back.
    DWORD protection = 0;
    ::VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &protection);
    *slot = value;
    ::VirtualProtect(slot, sizeof(void*), protection, &protection);
}

}  // namespace

ImportHook::ImportHook(const char* dll, const char* function, void* replacement)
    : slot_(findImportSlot(dll, function)) {
    if (!slot_) return;
    original_ = *slot_;
    writeSlot(slot_, replacement);
}

ImportHook::~ImportHook() {
    // Whatever the slot holds now is overwritten, so two hooks on one function must end in reverse
    // order.
    if (slot_) writeSlot(slot_, original_);
}

}  // namespace virel::runner::test
