// The resources of the built dist/virel.exe, read as data.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_paths.h"

namespace {

// dist\virel.exe, found from the folder of this program.
std::wstring builtExecutable() {
    // The buffer starts at 32768 units to leave room for long paths, and resize then cuts it to
    // the length the call returns, which does not count the terminator.
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    // Adding 1 to the position keeps the last backslash, so the relative part from the build can
    // be appended to the folder directly.
    path.resize(path.find_last_of(L'\\') + 1);
    path += VIREL_TEST_DIST_FROM_PROGRAM L"\\virel.exe";
    std::wstring full(32768, L'\0');
    // GetFullPathNameW folds parts such as ".." into a plain absolute path. It returns 0 on
    // failure, which empties `full` and makes the unfolded path the result.
    full.resize(::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
    return full.empty() ? path : full;
}

const std::wstring kExecutable = builtExecutable();

#pragma pack(push, 2)
struct IconGroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
// With 2-byte packing an entry takes 14 bytes, as in the resource. Default alignment would pad it
// to 16, and each entry after the first would be read from the wrong offset.
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// Maps the executable as data for each test, so none of its code runs, and unmaps it afterwards.
class ResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ =
            ::LoadLibraryExW(kExecutable.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << "cannot load " << std::string(kExecutable.begin(), kExecutable.end());
    }
    void TearDown() override {
        // TearDown also runs after the assertion in SetUp has failed, when there is no module to
        // free.
        if (module_) ::FreeLibrary(module_);
    }

    // Returns a copy of the bytes, so the result does not depend on the module staying loaded. A
    // resource that is not found gives an empty string, as would one of zero length.
    std::string resource(LPCWSTR name, LPCWSTR type) const {
        const HRSRC found = ::FindResourceW(module_, name, type);
        if (!found) return {};
        const HGLOBAL loaded = ::LoadResource(module_, found);
        const auto* bytes = static_cast<const char*>(::LockResource(loaded));
        return bytes ? std::string(bytes, ::SizeofResource(module_, found)) : std::string();
    }

    HMODULE module_ = nullptr;
};

TEST_F(ResourcesTest, IconGroup101HoldsSevenImages) {
    const std::string group = resource(MAKEINTRESOURCEW(101), RT_GROUP_ICON);
    ASSERT_GE(group.size(), sizeof(IconGroupHeader));
    const auto* header = reinterpret_cast<const IconGroupHeader*>(group.data());
    EXPECT_EQ(header->type, 1);
    // The count must be asserted before the entries are read: the size check and the loop both
    // rely on 7. The whole group is then 6 + 7 * 14 = 104 bytes.
    ASSERT_EQ(header->count, 7);
    ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + 7 * sizeof(IconGroupEntry));
    const auto* entries = reinterpret_cast<const IconGroupEntry*>(group.data() + sizeof(IconGroupHeader));
    std::vector<int> sides;
    for (int i = 0; i < 7; ++i) {
        // The width is a single byte and cannot hold 256, so the format stores that side as 0.
        sides.push_back(entries[i].width == 0 ? 256 : entries[i].width);
        EXPECT_FALSE(resource(MAKEINTRESOURCEW(entries[i].id), RT_ICON).empty()) << "image " << i;
    }
    EXPECT_EQ(sides, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

TEST_F(ResourcesTest, ManifestAsksForTheInvokersLevelPerMonitorV2AndWindows10) {
    int manifests = 0;
    ::EnumResourceNamesW(
        module_, RT_MANIFEST,
        [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) -> BOOL {
            ++*reinterpret_cast<int*>(count);
            // TRUE keeps the enumeration going, so a second manifest would be counted too.
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&manifests));
    EXPECT_EQ(manifests, 1);

    const std::string manifest = resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
    for (const char* part :
         {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
}

TEST_F(ResourcesTest, VersionBlockNamesTheProductAndVersion) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(kExecutable.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(kExecutable.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(10, 1));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(10, 1));

    const struct {
        const wchar_t* key;
        const wchar_t* value;
    } strings[] = {{L"ProductName", L"Velmora"},    {L"FileDescription", L"Velmora"},    {L"CompanyName", L"Velmora"},
                   {L"InternalName", L"virel"},     {L"OriginalFilename", L"virel.exe"}, {L"FileVersion", L"1.0.1+10"},
                   {L"ProductVersion", L"1.0.1+10"}};
    for (const auto& expected : strings) {
        // Strings are looked up in this one language table only; the same keys under another table
        // would not be found.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + expected.key;
        wchar_t* value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << std::string(query.begin(), query.end());
        EXPECT_STREQ(value, expected.value);
    }
}

}  // namespace
