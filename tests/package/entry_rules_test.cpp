// Text rules on archive entry names: built for Wine and natively with
// sanitizers. The installation itself is tested in package_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_path.h"
#include "entry_rules.h"
#include "test_support.h"

TEST(EntryRules, DeviceNamesInAnyPart) {
  struct Case {
    const wchar_t* name;
    bool device;
  } cases[] = {
      {L"CON", true},           {L"con", true},          {L"Con.txt", true},
      {L"sub/nul.txt", true},   {L"a\\b\\com1", true},   {L"LPT9.x.y", true},
      {L"aux/", true},          {L"sub/prn/x.txt", true}, {L"NUL .txt", true},
      {L"COM\u00B9", true},     {L"COM0", false},        {L"COM10", false},
      {L"LPT", false},          {L"CONSOLE", false},     {L"xcon", false},
      {L"sub/con_x.txt", false}, {L"null.txt", false},   {L"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(norbeck::EntryNameHasDeviceName(c.name), c.device) << testing_support::Narrow(c.name);
}

TEST(EntryRules, ColonAndDotParts) {
  EXPECT_TRUE(norbeck::EntryNameHasColon(L"x:stream"));
  EXPECT_TRUE(norbeck::EntryNameHasColon(L"C:/x"));
  EXPECT_FALSE(norbeck::EntryNameHasColon(L"sub/x.txt"));
  EXPECT_TRUE(norbeck::EntryNameHasDotPart(L"sub/../a.txt"));
  EXPECT_TRUE(norbeck::EntryNameHasDotPart(L"./top.txt"));
  EXPECT_TRUE(norbeck::EntryNameHasDotPart(L"a\\..\\b"));
  EXPECT_FALSE(norbeck::EntryNameHasDotPart(L"a..b/.c/d."));
}

TEST(EntryPath, DestinationsAndFoldersStayBelowTheTarget) {
  using Folders = std::vector<std::wstring>;
  const std::wstring t = L"C:\\Tools\\Cura\\";
  const struct {
    const wchar_t* name;
    bool accepted;
    std::wstring destination;
    Folders folders;
  } cases[] = {
      {L"a.txt", true, t + L"a.txt", {}},
      {L"sub/b.txt", true, t + L"sub\\b.txt", {t + L"sub\\"}},
      {L"sub/", true, t + L"sub", {t + L"sub\\"}},
      {L"sub//deep\\\\x", true, t + L"sub\\deep\\x", {t + L"sub\\", t + L"sub\\deep\\"}},
      {L"./top.txt", true, t + L"top.txt", {}},
      // Still creates "sub" on the way, as the name says.
      {L"sub/../a.txt", true, t + L"a.txt", {t + L"sub\\"}},
      // Climbs out and back in: accepted, but nothing is created beside the
      // target ("C:\Tools\x" once was).
      {L"../x/../Cura/b.txt", true, t + L"b.txt", {}},
      {L"../Cura/sub/b.txt", true, t + L"sub\\b.txt", {t + L"sub\\"}},
      {L"../evil.exe", false, L"", {}},
      {L"sub/../../evil.exe", false, L"", {}},
      {L"../CURA/b.txt", false, L"", {}},  // back in only under another spelling
      {L"sub/..", false, L"", {}},
      {L".", false, L"", {}},
      {L"", false, L"", {}},
      {L"C:/evil.exe", false, L"", {}},
      {L"a.txt:stream", false, L"", {}},
      {L"sub/con.txt", false, L"", {}},
      // Windows would drop the trailing dot or space and write elsewhere.
      {L"a.txt.", false, L"", {}},
      {L"sub /a.txt", false, L"", {}},
      {L".../a.txt", false, L"", {}},
      {L"/abs.txt", true, t + L"abs.txt", {}},
      {L"\\\\server\\share\\x", true, t + L"server\\share\\x", {t + L"server\\", t + L"server\\share\\"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(c.name));
    norbeck::EntryPlan plan;
    EXPECT_EQ(norbeck::PlanEntry(t, c.name, &plan), c.accepted);
    EXPECT_EQ(plan.destination, c.destination);
    EXPECT_EQ(plan.folders, c.folders);
  }
  norbeck::EntryPlan plan;
  EXPECT_TRUE(norbeck::PlanEntry(L"\\\\srv\\share\\", L"../../x/a.txt", &plan));
  EXPECT_EQ(plan.destination, L"\\\\srv\\share\\x\\a.txt");
  EXPECT_FALSE(norbeck::PlanEntry(L"C:\\Tools\\Cura", L"a.txt", &plan));  // no backslash
  EXPECT_FALSE(norbeck::PlanEntry(L"Cura\\", L"a.txt", &plan));           // not a full path
}
