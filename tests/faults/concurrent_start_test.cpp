// Two launchers started at the same moment, as a double-click twice does:
// Cura starts twice, at most one updater is written and started, and the
// settings file ends valid, with a schedule that matches what happened.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "fault_support.h"
#include "settings.h"
#include "system.h"
#include "test_support.h"

using namespace testing_support;
using namespace faults;

namespace {

int CountStarts(const std::wstring& folder, int expected, double seconds) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  size_t seen = 0;
  do {
    seen = FilesMatching(folder, L"started-*").size();
    if (static_cast<int>(seen) >= expected) break;
    Sleep(25);
  } while (GetTickCount64() < deadline);
  // A moment more, in case a third start was on its way.
  Sleep(200);
  return static_cast<int>(FilesMatching(folder, L"started-*").size());
}

}  // namespace

TEST(ConcurrentStart, TwoLaunchersAtTheSameMoment) {
  const int kPeriod = 432000;
  const struct {
    const char* name;
    bool firstRun;  // no portable folder and no settings file yet
  } kinds[] = {
      {"later start with the check due", false},
      {"very first start", true},
  };
  // The collisions depend on timing, so each kind runs several times.
  const int kRounds = 12;
  for (const auto& kind : kinds) {
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(std::string(kind.name) + ", round " + std::to_string(round));
      const LauncherScene s = MakeLauncherScene(
          L"concurrent_start", LauncherSceneOptions().OwnTemp().UpdateChecksDue());
      const std::wstring &app = s.app, &temp = s.temp, &local = s.local;
      ASSERT_TRUE(MakeFolders(local + L"cura\\5.4\\"));
      for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(WriteBytes(local + L"cura\\5.4\\f" + std::to_wstring(i) + L".cfg",
                               Pattern(4096 + i, i)));
      const std::wstring settings = s.settings();
      if (!kind.firstRun) {
        ASSERT_TRUE(MakeFolders(app + L"portable\\roaming\\"));
        ASSERT_TRUE(MakeFolders(app + L"portable\\local\\"));
        norbeck::st_settings due;
        due.update.timestamp = 1000;
        ASSERT_TRUE(WriteBytes(settings, norbeck::FormatSettings(due)));
      }

      const int32_t before = norbeck::CurrentDateValue();
      const auto runs = RunProgramsTogether(s.launcher, L"model.stl", s.root, s.env, 2);
      const int32_t after = norbeck::CurrentDateValue();
      for (const auto& r : runs) {
        EXPECT_TRUE(r.started);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 0u);
        for (const auto& m : r.messages) ADD_FAILURE() << "message: " << Narrow(m.text);
      }
      EXPECT_EQ(CountStarts(s.starts, 2, 20), 2) << "Cura should start once per launcher";

      // Each updater pauses for seconds before it does anything, so every
      // one that was started is still there to be counted.
      const int updaters = EndProcessesRunning(temp + L"updater.exe");
      EXPECT_LE(updaters, 1) << "more than one hand-off started an updater";

      std::string bytes;
      ASSERT_TRUE(ReadBytes(settings, &bytes));
      norbeck::st_settings read;
      norbeck::ParseSettings(bytes, read);
      EXPECT_EQ(norbeck::FormatSettings(read), bytes) << "not a whole settings file: " << bytes;
      EXPECT_EQ(read.update.activated, 1);
      EXPECT_EQ(read.update.period, kPeriod);
      if (updaters == 1) {
        EXPECT_GE(read.update.timestamp, before + kPeriod);
        EXPECT_LE(read.update.timestamp, after + kPeriod);
      } else if (kind.firstRun) {
        // Nothing handed over: still the start-up schedule, due.
        EXPECT_GE(read.update.timestamp, before - 1);
        EXPECT_LE(read.update.timestamp, after - 1);
      } else {
        EXPECT_EQ(read.update.timestamp, 1000);
      }
      EXPECT_FALSE(Exists(settings + L".new"));
      if (kind.firstRun) {
        EXPECT_TRUE(Snapshot(app + L"portable\\local\\cura\\") == Snapshot(local + L"cura\\"));
      }
    }
  }
}
