// The real programs on a volume that fills up. Under Wine a small tmpfs is
// such a volume: writes come back short and copies fail with
// ERROR_DISK_FULL, as on a full USB stick.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fault_support.h"
#include "settings.h"
#include "system.h"
#include "test_support.h"

using namespace testing_support;
using namespace faults;

namespace {

std::wstring NoSlash(const std::wstring& p) { return p.substr(0, p.size() - 1); }

// Hand-written, as a user might leave it: not what the launcher writes, so
// any rewrite shows.
const char kDueByHand[] =
    "<?xml version=\"1.0\"?>\r\n<st_settings>\r\n  <update>\r\n    <activated>1</activated>\r\n"
    "    <period>432000</period>\r\n    <timestamp>1000</timestamp>\r\n  </update>\r\n"
    "</st_settings>\r\n";

}  // namespace

// The first start copies the user's data onto a stick that fills up half-way.
TEST(FullDisk, FirstRunCopyOntoAStickThatFillsUp) {
  NEED_SMALL_VOLUME();
  const std::wstring stick = FreshOnSmallVolume(L"copy");
  // The user's data and the current folder are on a roomy volume.
  const LauncherScene s =
      MakeLauncherScene(L"full_disk_copy", LauncherSceneOptions().AppAt(stick + L"Cura\\"));
  const std::wstring &app = s.app, &local = s.local, &roaming = s.roaming;
  ASSERT_TRUE(MakeFolders(local + L"cura\\5.4\\plugins"));
  ASSERT_TRUE(MakeFolders(roaming + L"cura\\5.4"));
  // More than the stick holds, in files of several sizes, so some are
  // copied whole and one is cut by the full disk.
  ASSERT_TRUE(WriteBytes(local + L"cura\\5.4\\cura.cfg", "[general]\nversion=5\n"));
  ASSERT_TRUE(WriteBytes(local + L"cura\\5.4\\plugins\\p.json", "{\"p\":1}"));
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(WriteBytes(local + L"cura\\5.4\\cache" + std::to_wstring(i) + L".bin",
                           Pattern(300 * 1024 + 1000 * i, i)));
  ASSERT_TRUE(WriteBytes(roaming + L"cura\\5.4\\cura.cfg", "[general]\nroaming=1\n"));
  const auto localBefore = Snapshot(local), roamingBefore = Snapshot(roaming);
  const std::wstring filler = FillLeaving(stick, 500 * 1024);

  RunResult r = s.Run();
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].title, L"Error");
  EXPECT_EQ(r.messages[0].text, CannotCopy(local + L"cura"));
  EXPECT_TRUE(r.messages[0].hasIcon);
  EXPECT_TRUE(NothingStarted(s)) << "Cura was started after a failed copy";

  // The user's own data is untouched.
  EXPECT_TRUE(Snapshot(local) == localBefore);
  EXPECT_TRUE(Snapshot(roaming) == roamingBefore);

  // Every file in the portable copy is whole; the ones that did not fit
  // are not there at all, rather than there in part.
  const auto copied = Snapshot(app + L"portable\\local\\cura\\");
  const auto source = Snapshot(local + L"cura\\");
  int notWhole = 0;
  for (const auto& [name, bytes] : source) {
    auto it = copied.find(name);
    if (it == copied.end()) {
      ++notWhole;
      continue;
    }
    EXPECT_EQ(it->second.size(), bytes.size()) << Narrow(name) << " is cut short";
    EXPECT_TRUE(it->second == bytes) << Narrow(name) << " differs from the user's file";
    if (it->second != bytes) ++notWhole;
  }
  EXPECT_GT(notWhole, 0) << "the stick did not fill up: the test proves nothing";
  EXPECT_FALSE(Exists(app + L"portable\\roaming\\cura")) << "the roaming copy follows a failed one";

  // A later start, once there is room again, treats the migration as done:
  // it copies nothing more and starts Cura with the whole files it has.
  ASSERT_TRUE(DeleteFileW(filler.c_str()));
  r = s.Run();
  EXPECT_TRUE(r.messages.empty());
  TargetRecord record;
  EXPECT_TRUE(ReadTargetRecord(app, &record));
  EXPECT_TRUE(Snapshot(app + L"portable\\local\\cura\\") == copied);
}

// The hand-off saves the moved due time onto a settings file whose volume
// is full: the old file stays as it was, byte for byte.
TEST(FullDisk, SettingsSaveOnAFullDiskKeepsTheOldFile) {
  NEED_SMALL_VOLUME();
  norbeck::st_settings due;
  due.update.timestamp = 1000;
  const struct {
    const char* name;
    std::string before;  // empty: no settings file yet
  } cases[] = {
      {"hand-written due schedule", kDueByHand},
      {"file the launcher wrote", norbeck::FormatSettings(due)},
      {"no settings file", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring stick = FreshOnSmallVolume(L"settings");
    // The temporary folder has room.
    const LauncherScene s = MakeLauncherScene(
        L"full_disk_settings_temp",
        LauncherSceneOptions().AppAt(stick + L"Cura\\").OwnTemp().UpdateChecksDue());
    const std::wstring& app = s.app;
    ASSERT_TRUE(MakeFolders(app + L"portable\\roaming\\"));
    ASSERT_TRUE(MakeFolders(app + L"portable\\local\\"));
    const std::string& before = c.before;
    const std::wstring settings = s.settings();
    if (!before.empty()) {
      ASSERT_TRUE(WriteBytes(settings, before));
    }
    FillLeaving(stick, 0);

    RunResult r = RunLauncherToExit(s.launcher, L"", stick, s.env);
    EXPECT_TRUE(r.messages.empty());
    if (before.empty()) {
      EXPECT_FALSE(Exists(settings)) << "an empty or cut settings file was left";
    } else {
      std::string after;
      EXPECT_TRUE(ReadBytes(settings, &after));
      EXPECT_TRUE(after == before) << "the settings file changed: " << after;
    }
    EXPECT_FALSE(Exists(settings + L".new"));
    // A failed save does not stop the hand-off: the updater was written to
    // the (roomy) temporary folder and started.
    EXPECT_EQ(EndProcessesRunning(s.updater()), 1);
  }
}

// The hand-off writes updater.exe into a temporary folder without room for
// it: no cut program is left or started, the schedule does not move, and
// Cura still starts.
TEST(FullDisk, HandOffIntoAFullTemporaryFolder) {
  NEED_SMALL_VOLUME();
  const std::wstring temp = FreshOnSmallVolume(L"temp");
  const LauncherScene s =
      MakeLauncherScene(L"full_disk_handoff", LauncherSceneOptions().UpdateChecksDue());
  const std::wstring& app = s.app;
  ASSERT_TRUE(MakeFolders(app + L"portable\\roaming\\"));
  ASSERT_TRUE(MakeFolders(app + L"portable\\local\\"));
  norbeck::st_settings due;
  due.update.timestamp = 1000;
  const std::string before = norbeck::FormatSettings(due);
  ASSERT_TRUE(WriteBytes(s.settings(), before));
  FillLeaving(temp, 64 * 1024);

  RunResult r = s.Run(L"model.stl", {{L"TEMP", NoSlash(temp)}, {L"TMP", NoSlash(temp)}});
  EXPECT_TRUE(r.messages.empty());
  TargetRecord record;
  ASSERT_TRUE(ReadTargetRecord(app, &record));
  EXPECT_EQ(record.args, std::vector<std::wstring>{L"model.stl"});
  EXPECT_FALSE(Exists(temp + L"updater.exe")) << "a cut updater.exe was left";
  EXPECT_EQ(EndProcessesRunning(temp + L"updater.exe"), 0);
  std::string after;
  EXPECT_TRUE(ReadBytes(s.settings(), &after));
  EXPECT_TRUE(after == before) << "the due time moved although nothing was handed over";
}
