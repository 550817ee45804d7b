// The built executable's resources, read back from the file as Windows reads them: the icon
// group with its seven sizes, the version information and the common-controls manifest.

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

namespace vorla {
namespace {

std::wstring wine_path(const std::string& unix_path) {
  std::wstring path = L"Z:";
  for (char c : unix_path) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return path;
}

#pragma pack(push, 2)
struct GroupIconEntry {
  BYTE width;
  BYTE height;
  BYTE colors;
  BYTE reserved;
  WORD planes;
  WORD bit_count;
  DWORD bytes;
  WORD id;
};
struct GroupIconHeader {
  WORD reserved;
  WORD type;
  WORD count;
  GroupIconEntry entries[1];
};
#pragma pack(pop)

class ExecutableResources : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = wine_path(VORLA_BINARY_DIR "/vorla-macro.exe");
    module_ = LoadLibraryExW(path_.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  std::string resource(LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(module_, name, type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    return std::string(bytes, SizeofResource(module_, found));
  }

  std::wstring path_;
  HMODULE module_ = nullptr;
};

TEST_F(ExecutableResources, IconGroupHoldsSevenSquare32BitSizes) {
  const std::string group = resource(MAKEINTRESOURCEW(32512), RT_GROUP_ICON);
  ASSERT_GE(group.size(), sizeof(GroupIconHeader));
  const auto* header = reinterpret_cast<const GroupIconHeader*>(group.data());
  EXPECT_EQ(header->type, 1);
  ASSERT_EQ(header->count, 7);
  std::set<int> sizes;
  for (int i = 0; i < header->count; ++i) {
    const GroupIconEntry& entry = header->entries[i];
    const int width = entry.width == 0 ? 256 : entry.width;
    const int height = entry.height == 0 ? 256 : entry.height;
    EXPECT_EQ(width, height);
    EXPECT_EQ(entry.bit_count, 32);
    EXPECT_FALSE(resource(MAKEINTRESOURCEW(entry.id), RT_ICON).empty());
    sizes.insert(width);
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));

  // The default window icon: the group at the system's standard icon size.
  HICON icon = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(32512), IMAGE_ICON, 32,
                                             32, LR_DEFAULTCOLOR));
  ASSERT_NE(icon, nullptr);
  DestroyIcon(icon);
}

TEST_F(ExecutableResources, VersionInformationIs201) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::string data(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, data.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 2));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 1));
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 2));
  EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(0, 1));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  ASSERT_GE(length, 4u);
  EXPECT_EQ(translation[0], 0);     // language neutral
  EXPECT_EQ(translation[1], 1200);  // Unicode

  const struct {
    const wchar_t* key;
    const wchar_t* value;
  } strings[] = {{L"CompanyName", L"vorla"},
                 {L"FileDescription", L"Vorla Macro"},
                 {L"ProductName", L"Vorla Macro"},
                 {L"FileVersion", L"2.0.1"},
                 {L"ProductVersion", L"2.0.1"}};
  for (const auto& expected : strings) {
    const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + expected.key;
    wchar_t* value = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value),
                               &length));
    EXPECT_EQ(std::wstring(value), expected.value);
  }
}

TEST_F(ExecutableResources, ManifestAsksForCommonControls6) {
  const std::string manifest = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos);
  EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
}

}  // namespace
}  // namespace vorla
