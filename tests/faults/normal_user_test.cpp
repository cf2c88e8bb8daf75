// Read-only files met by the real programs run as a normal user. Wine run as
// root writes through read-only files; this program runs as an unprivileged
// user in a Wine prefix of its own (fixture normal_user), where Wine refuses
// as Windows does, so the programs' own attribute handling is what is seen.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "fault_support.h"
#include "fs.h"
#include "install_package.h"
#include "settings.h"
#include "test_support.h"

using namespace testing_support;
using namespace faults;

namespace {

std::wstring Scratch(const std::wstring& name) {
  const std::wstring folder = FromUnix(NORMAL_USER_DIR "/scratch") + L"\\" + name + L"\\";
  RemoveTree(folder);
  EXPECT_TRUE(MakeFolders(folder));
  return folder;
}

bool MakeReadOnly(const std::wstring& path) {
  return SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY) != 0;
}

// Every test first makes sure that this process really meets Windows'
// refusal; as root under Wine it would not, and the test would prove nothing.
#define NEED_NORMAL_USER()                                                                \
  do {                                                                                    \
    wchar_t reason[512];                                                                  \
    if (GetEnvironmentVariableW(L"NORMAL_USER_UNAVAILABLE", reason, 512))                 \
      GTEST_SKIP() << Narrow(reason);                                                     \
    const std::wstring probe = Scratch(L"probe") + L"readonly.txt";                       \
    ASSERT_TRUE(WriteBytes(probe, "kept"));                                               \
    ASSERT_TRUE(MakeReadOnly(probe));                                                     \
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,       \
                           FILE_ATTRIBUTE_NORMAL, nullptr);                               \
    const DWORD error = GetLastError();                                                   \
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);                                        \
    ASSERT_EQ(h, INVALID_HANDLE_VALUE) << "read-only files are not refused to this user"; \
    ASSERT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));                            \
  } while (0)

std::string Read(const std::wstring& path) {
  std::string bytes;
  EXPECT_TRUE(ReadBytes(path, &bytes)) << Narrow(path);
  return bytes;
}

// A launcher scene in this user's scratch, with a temporary folder of its
// own and no settings file, so the update check is due.
LauncherScene PlaceLauncher(const std::wstring& name) {
  return MakeLauncherSceneIn(Scratch(name), LauncherSceneOptions().OwnTemp().UpdateChecksDue());
}

std::string DueSettings() {
  norbeck::st_settings due;
  due.update.timestamp = 1000;
  return norbeck::FormatSettings(due);
}

}  // namespace

// An installation meets a read-only file at a destination: that entry is
// skipped and does not count, the file keeps its bytes, the rest installs,
// and nothing temporary stays.
TEST(NormalUser, InstallationSkipsReadOnlyDestination) {
  NEED_NORMAL_USER();
  const std::wstring target = Scratch(L"install") + L"Cura\\";
  ASSERT_TRUE(MakeFolders(target + L"sub\\"));
  ASSERT_TRUE(WriteBytes(target + L"a.txt", "old a"));
  ASSERT_TRUE(WriteBytes(target + L"sub\\c.txt", "old c"));
  ASSERT_TRUE(MakeReadOnly(target + L"a.txt"));
  const int count =
      norbeck::InstallPackage(FromUnix(FAULT_PACKAGES "/three.zip"), target);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Read(target + L"a.txt"), "old a");
  EXPECT_EQ(Read(target + L"b.txt"), "new b.txt");
  EXPECT_EQ(Read(target + L"sub\\c.txt"), "new sub/c.txt");
  EXPECT_TRUE(GetFileAttributesW((target + L"a.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(FilesMatching(target, L"~norbeck-*.tmp").empty());
}

// A read-only settings file: the launcher still reads its schedule, and the
// hand-off replaces the file with the moved due time.
TEST(NormalUser, ReadOnlySettingsFileTakesTheNewSchedule) {
  NEED_NORMAL_USER();
  LauncherScene l = PlaceLauncher(L"settings");
  ASSERT_TRUE(MakeFolders(l.app + L"portable\\roaming\\"));
  ASSERT_TRUE(MakeFolders(l.app + L"portable\\local\\"));
  const std::wstring settings = l.settings();
  ASSERT_TRUE(WriteBytes(settings, DueSettings()));
  ASSERT_TRUE(MakeReadOnly(settings));
  RunResult r = l.Run();
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(EndProcessesRunning(l.temp + L"updater.exe"), 1);
  norbeck::st_settings read;
  norbeck::ParseSettings(Read(settings), read);
  EXPECT_GT(read.update.timestamp, 1000 + 432000) << "the due time did not move";
  EXPECT_FALSE(Exists(settings + L".new"));

  // Within the period, the next start hands nothing over.
  const std::string now = Read(settings);
  ASSERT_TRUE(MakeReadOnly(settings));
  r = l.Run();
  EXPECT_EQ(EndProcessesRunning(l.temp + L"updater.exe"), 0);
  EXPECT_EQ(Read(settings), now);
}

// "buildinfo" replaces a read-only build-info file; no byte of the old one
// stays.
TEST(NormalUser, ReadOnlyBuildInfoFileIsReplaced) {
  NEED_NORMAL_USER();
  LauncherScene l = PlaceLauncher(L"buildinfo");
  const std::wstring info = l.root + L"Norbeck.build";
  const std::string old(200, 'o');
  ASSERT_TRUE(WriteBytes(info, old));
  ASSERT_TRUE(MakeReadOnly(info));
  RunResult r = l.Run(L"buildinfo");
  EXPECT_TRUE(r.messages.empty());
  const std::string now = Read(info);
  EXPECT_EQ(now.rfind("{\"name\":\"Norbeck\",\"version\":\"", 0), 0u) << now;
  EXPECT_EQ(now.find('o' + std::string(10, 'o')), std::string::npos) << now;
  EXPECT_EQ(now.back(), '}');
}

// The user's data holds read-only files: the first start copies them whole,
// and the user's own files stay as they were, read-only still.
TEST(NormalUser, ReadOnlyFilesInTheUsersDataAreCopied) {
  NEED_NORMAL_USER();
  LauncherScene l = PlaceLauncher(L"copy");
  ASSERT_TRUE(WriteBytes(l.settings(), kUpdateChecksOff));
  ASSERT_TRUE(MakeFolders(l.roaming + L"cura\\5.4\\"));
  ASSERT_TRUE(WriteBytes(l.roaming + L"cura\\5.4\\cura.cfg", "[general]\n"));
  ASSERT_TRUE(WriteBytes(l.roaming + L"cura\\5.4\\locked.cfg", "read-only\n"));
  ASSERT_TRUE(MakeReadOnly(l.roaming + L"cura\\5.4\\locked.cfg"));
  const auto before = Snapshot(l.roaming);
  RunResult r = l.Run();
  EXPECT_TRUE(r.messages.empty());
  TargetRecord record;
  EXPECT_TRUE(ReadTargetRecord(l.app, &record));
  EXPECT_TRUE(Snapshot(l.app + L"portable\\roaming\\cura\\") == Snapshot(l.roaming + L"cura\\"));
  EXPECT_TRUE(Snapshot(l.roaming) == before);
  EXPECT_TRUE(GetFileAttributesW((l.roaming + L"cura\\5.4\\locked.cfg").c_str()) &
              FILE_ATTRIBUTE_READONLY);
}

// A tree copied over an existing one replaces read-only files there too,
// which a normal user can only do by clearing the attribute first.
TEST(NormalUser, TreeCopyOverwritesReadOnlyFiles) {
  NEED_NORMAL_USER();
  const std::wstring root = Scratch(L"tree");
  ASSERT_TRUE(MakeFolders(root + L"from\\sub\\"));
  ASSERT_TRUE(MakeFolders(root + L"to\\sub\\"));
  ASSERT_TRUE(WriteBytes(root + L"from\\a.cfg", "new a"));
  ASSERT_TRUE(WriteBytes(root + L"from\\sub\\b.cfg", "new b"));
  ASSERT_TRUE(WriteBytes(root + L"to\\a.cfg", "old a, longer"));
  ASSERT_TRUE(WriteBytes(root + L"to\\sub\\b.cfg", "old b, longer"));
  ASSERT_TRUE(MakeReadOnly(root + L"to\\a.cfg"));
  ASSERT_TRUE(MakeReadOnly(root + L"to\\sub\\b.cfg"));
  EXPECT_EQ(norbeck::CopyFolderTree(root + L"from", root + L"to"), 1);
  EXPECT_EQ(Read(root + L"to\\a.cfg"), "new a");
  EXPECT_EQ(Read(root + L"to\\sub\\b.cfg"), "new b");
}

// A read-only updater.exe left in the temporary folder by an earlier
// hand-off is replaced and started.
TEST(NormalUser, ReadOnlyUpdaterLeftInTempIsReplaced) {
  NEED_NORMAL_USER();
  LauncherScene l = PlaceLauncher(L"updater");
  ASSERT_TRUE(MakeFolders(l.app + L"portable\\roaming\\"));
  ASSERT_TRUE(MakeFolders(l.app + L"portable\\local\\"));
  ASSERT_TRUE(WriteBytes(l.settings(), DueSettings()));
  ASSERT_TRUE(WriteBytes(l.temp + L"updater.exe", "an old updater"));
  ASSERT_TRUE(MakeReadOnly(l.temp + L"updater.exe"));
  RunResult r = l.Run();
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(EndProcessesRunning(l.temp + L"updater.exe"), 1);
  std::string updater, built;
  EXPECT_TRUE(ReadBytes(l.temp + L"updater.exe", &updater));
  EXPECT_TRUE(ReadBytes(FromUnix(UPDATER_EXE), &built));
  EXPECT_TRUE(updater == built) << updater.size() << " bytes";
}
