// The built updater.exe run under Wine: exit code, the pause that shows which
// parameters it read, and the resources Windows looks at.
#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>

#include "test_support.h"

using namespace testing_support;

namespace {
std::wstring BuiltUpdater() { return FromUnix(UPDATER_EXE); }
}  // namespace

TEST(UpdaterRun, WaitsOnlyWhenPathAndUrlAreGivenAndThePauseIsInRange) {
  // Waiting the full pause is what shows that "path" and "url" were both read.
  const struct {
    const wchar_t* arguments;
    bool waits;
  } cases[] = {
      {L"", false},
      {L"-path C:\\x\\ -pause 3000 -url U", true},
      {L"-path \"C:\\Program Files\\Cura\\\" -pause 3000 -url https://h.example/x", true},
      {L"-pause 3000 -url U", false},
      {L"-path C:\\x\\ -pause 3000", false},
      {L"-PATH C:\\x\\ -pause 3000 -url U", false},
      {L"-path \"\" -pause 3000 -url U", false},
      {L"-pause -1 -path C:\\x\\ -url U", false},
      {L"-pause 4294970296 -path C:\\x\\ -url U", false},
      // Only an absolute folder: a relative one would be taken from the
      // updater's working folder, the temporary folder.
      {L"-path \\\\srv\\share\\Cura\\ -pause 3000 -url U", true},
      {L"-path UNC\\srv\\share\\Cura\\ -pause 3000 -url U", false},
      {L"-path Tools\\Cura\\ -pause 3000 -url U", false},
      {L"-path \\Tools\\Cura\\ -pause 3000 -url U", false},
      {L"-path C:Cura\\ -pause 3000 -url U", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.arguments));
    auto start = std::chrono::steady_clock::now();
    RunResult r = RunProgram(BuiltUpdater(), c.arguments, L"", {}, 20);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0u);
    // A run that does not wait ends well before the pause would; a start of
    // Wine on a loaded machine has been seen to take 2.3 s.
    if (c.waits) {
      EXPECT_GE(seconds, 2.95);
    } else {
      EXPECT_LT(seconds, 2.9);
    }
  }
}

TEST(UpdaterRun, IsAConsoleProgramWithManifestAndVersion) {
  std::string bytes;
  ASSERT_TRUE(ReadBytes(BuiltUpdater(), &bytes));
  ASSERT_GT(bytes.size(), 0x200u);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.data() + dos->e_lfanew);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI);

  HMODULE image = LoadLibraryExW(BuiltUpdater().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr);
  HRSRC info = FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(info, nullptr);
  std::string manifest(static_cast<const char*>(LockResource(LoadResource(image, info))),
                       SizeofResource(image, info));
  FreeLibrary(image);
  // Without asInvoker Windows takes a program named "updater.exe" for an
  // installer and asks for elevation.
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
            std::string::npos);
}

// Windows shows these in the file properties; a release with a new stamp must
// not ship the old numbers in either program.
TEST(UpdaterRun, BothProgramsStateTheBuildsVersion) {
  const std::wstring version = NORBECK_BUILD_VERSION_WTEXT;
  unsigned fields[3] = {};
  ASSERT_EQ(swscanf(version.c_str(), L"%u.%u.%u", &fields[0], &fields[1], &fields[2]), 3);
  const std::string dotted = std::to_string(fields[0]) + "." + std::to_string(fields[1]) + "." +
                             std::to_string(fields[2]) + ".0";
  for (const std::wstring& program : {BuiltUpdater(), BuiltNorbeck()}) {
    SCOPED_TRACE(Narrow(program));
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, block.data()));
    auto text = [&](const wchar_t* name) {
      void* value = nullptr;
      UINT length = 0;
      std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
      if (!VerQueryValueW(block.data(), key.c_str(), &value, &length)) return std::wstring();
      return std::wstring(static_cast<const wchar_t*>(value));
    };
    EXPECT_EQ(text(L"ProductName"), L"Norbeck");
    EXPECT_EQ(text(L"ProductVersion"), version);
    EXPECT_EQ(text(L"FileVersion"), version);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, (fields[0] << 16) | fields[1]);
    EXPECT_EQ(fixed->dwFileVersionLS, fields[2] << 16);
    EXPECT_EQ(fixed->dwProductVersionMS, (fields[0] << 16) | fields[1]);

    HMODULE image = LoadLibraryExW(program.c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr);
    HRSRC info = FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(info, nullptr);
    const std::string manifest(static_cast<const char*>(LockResource(LoadResource(image, info))),
                               SizeofResource(image, info));
    FreeLibrary(image);
    EXPECT_NE(manifest.find("version=\"" + dotted + "\""), std::string::npos) << dotted;
  }
}
