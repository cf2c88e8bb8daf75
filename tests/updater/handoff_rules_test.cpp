// The hand-off's schedule and the updater's parameters as text rules: built
// for Wine and natively with sanitizers.
#include <gtest/gtest.h>

#include <climits>

#include "cmdline.h"
#include "handoff.h"
#include "parameters.h"

TEST(HandOff, DueTestAndNextDueTime) {
  const struct {
    int activated;
    int32_t timestamp, now;
    bool due;
  } cases[] = {
      {1, 99, 100, true},   {1, 100, 100, false},         {1, 101, 100, false},
      {0, 0, 100, false},   {2, 0, 100, false},           {1, -1, 0, true},
      {1, INT32_MIN, -1, true}, {1, INT32_MAX, INT32_MAX, false},
  };
  for (const auto& c : cases) {
    norbeck::st_settings_update u;
    u.activated = static_cast<uint8_t>(c.activated);
    u.timestamp = c.timestamp;
    EXPECT_EQ(norbeck::HandOffDue(u, c.now), c.due)
        << c.activated << " " << c.timestamp << " " << c.now;
  }
  EXPECT_EQ(norbeck::NextDueTime(1691263535, 432000), 1691695535);
  EXPECT_EQ(norbeck::NextDueTime(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(norbeck::NextDueTime(2147483000, 432000), -2147052296);
  EXPECT_EQ(norbeck::NextDueTime(100, -200), -100);
  EXPECT_EQ(norbeck::UpdaterParameters(L"C:\\Program Files\\Cura\\", L"https://h/x"),
            L"-path \"C:\\Program Files\\Cura\\\" -pause 5000 -url https://h/x");
}

TEST(HandOff, ParametersReadBackInTheUpdater) {
  // The launcher's parameters, as the updater's command line, give back the
  // folder, the pause and the URL, spaces in the folder or not.
  const wchar_t* const folders[] = {
      L"C:\\Tools\\Cura\\", L"C:\\Program Files\\Cura\\", L"\\\\srv\\share\\My Cura\\",
      L"D:\\a-path -url x\\", L"C:\\\u00e9t\u00e9 -pause 1\\",
  };
  const std::wstring url = L"https://h.example/0bc8a54c/019001502321711655123081000000ab";
  for (const wchar_t* folder : folders) {
    const std::wstring line =
        L"\"C:\\Temp\\updater.exe\" " + norbeck::UpdaterParameters(folder, url);
    auto map = norbeck::ReadUpdaterParameters(norbeck::JoinArguments(line));
    EXPECT_EQ(map[L"path"], folder);
    EXPECT_EQ(map[L"pause"], L"5000");
    EXPECT_EQ(map[L"url"], url);
  }
}
