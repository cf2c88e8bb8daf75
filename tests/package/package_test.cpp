// InstallPackage against real ZIP files written by make_fixtures.py.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "install_package.h"
#include "test_support.h"

using testing_support::Exists;
using testing_support::FromUnix;
using testing_support::IsFolder;
using testing_support::MakeFolders;
using testing_support::ReadBytes;
using testing_support::ScratchFolder;
using testing_support::Snapshot;
using testing_support::WriteBytes;
using Tree = std::map<std::wstring, std::string>;

namespace {

std::wstring Fixture(const std::wstring& name) {
  return FromUnix(PACKAGE_FIXTURES) + L"\\" + name;
}

const char* const kDir = "<dir>";

// Both spellings of the target folder land in the same place.
TEST(InstallPackage, NestedFilesWithAndWithoutTrailingBackslash) {
  for (const wchar_t* suffix : {L"T", L"T\\"}) {
    const std::wstring scratch = ScratchFolder(L"pkg_basic");
    EXPECT_EQ(norbeck::InstallPackage(Fixture(L"basic.zip"), scratch + suffix), 2);
    EXPECT_EQ(Snapshot(scratch + L"T\\"),
              (Tree{{L"a.txt", "A"}, {L"sub\\", kDir}, {L"sub\\b.txt", "B"}}));
  }
}

TEST(InstallPackage, EmptyFileCounts) {
  const std::wstring target = ScratchFolder(L"pkg_empty");
  EXPECT_EQ(norbeck::InstallPackage(Fixture(L"empty_file.zip"), target), 2);
  EXPECT_EQ(Snapshot(target), (Tree{{L"e.txt", ""}, {L"f.txt", "F"}}));
}

TEST(InstallPackage, OnlyFoldersCreatesThemAndCountsNothing) {
  const std::wstring target = ScratchFolder(L"pkg_folders");
  EXPECT_EQ(norbeck::InstallPackage(Fixture(L"only_folders.zip"), target), 0);
  EXPECT_EQ(Snapshot(target), (Tree{{L"d1\\", kDir}, {L"d1\\d2\\", kDir}, {L"d3\\", kDir}}));
}

TEST(InstallPackage, LaterDuplicateReplacesAndBothCount) {
  const std::wstring target = ScratchFolder(L"pkg_duplicate");
  EXPECT_EQ(norbeck::InstallPackage(Fixture(L"duplicate.zip"), target), 2);
  EXPECT_EQ(Snapshot(target), (Tree{{L"a.txt", "second"}}));
}

// The target chain exists afterwards even though nothing could be unpacked.
TEST(InstallPackage, UnusablePackageStillCreatesTarget) {
  for (const wchar_t* package : {L"not_a_zip.zip", L"no_such_package.zip"}) {
    const std::wstring scratch = ScratchFolder(L"pkg_unusable");
    const std::wstring target = scratch + L"new\\deeper";
    EXPECT_EQ(norbeck::InstallPackage(Fixture(package), target), 0);
    EXPECT_TRUE(IsFolder(target + L"\\"));
    EXPECT_EQ(Snapshot(scratch), (Tree{{L"new\\", kDir}, {L"new\\deeper\\", kDir}}));
  }
}

// Each hostile package holds one bad entry and then "ok.txt". The target "T"
// sits in a scratch folder beside a sibling "S", so a climb out of T shows up
// in the scratch folder's snapshot.
TEST(InstallPackage, HostileEntriesStayInside) {
  const Tree base{{L"a.txt", "old a"}};
  const Tree withOk{{L"a.txt", "old a"}, {L"ok.txt", "ok"}};
  struct Case {
    const wchar_t* slug;
    int count;
    Tree target;
  } cases[] = {
      {L"dotdot_slash", 1, withOk},
      {L"dotdot_backslash", 1, withOk},
      {L"sub_climb", 1, withOk},
      {L"drive", 1, withOk},
      // A leading separator after the target's own backslash is folded away
      // by the platform: the file lands inside.
      {L"rooted", 2, {{L"a.txt", "old a"}, {L"ok.txt", "ok"}, {L"x", "evil"}}},
      {L"unc",
       2,
       {{L"a.txt", "old a"},
        {L"ok.txt", "ok"},
        {L"server\\", kDir},
        {L"server\\share\\", kDir},
        {L"server\\share\\x", "evil"}}},
      {L"stream", 1, withOk},
      {L"device", 1, withOk},
      {L"device_in_folder", 1, withOk},
      {L"link", 1, withOk},
      {L"sub_up", 2, {{L"a.txt", "evil"}, {L"ok.txt", "ok"}, {L"sub\\", kDir}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(c.slug));
    const std::wstring scratch = ScratchFolder(L"pkg_hostile");
    ASSERT_TRUE(MakeFolders(scratch + L"T\\"));
    ASSERT_TRUE(WriteBytes(scratch + L"T\\a.txt", "old a"));
    ASSERT_TRUE(MakeFolders(scratch + L"S\\"));
    ASSERT_TRUE(WriteBytes(scratch + L"S\\keep.txt", "keep"));
    EXPECT_EQ(norbeck::InstallPackage(Fixture(std::wstring(L"hostile_") + c.slug + L".zip"),
                                      scratch + L"T\\"),
              c.count);
    EXPECT_EQ(Snapshot(scratch + L"T\\"), c.target);
    Tree outside = Snapshot(scratch);
    for (auto it = outside.begin(); it != outside.end();)
      it = it->first.compare(0, 2, L"T\\") == 0 ? outside.erase(it) : std::next(it);
    EXPECT_EQ(outside, (Tree{{L"S\\", kDir}, {L"S\\keep.txt", "keep"}}));
    EXPECT_FALSE(Exists(L"C:\\x"));
    EXPECT_FALSE(Exists(L"Z:\\x"));
  }
}

// The broken entry's old file survives whole and no temporary file is left;
// entries before the fault (and, with a clean central directory, after it)
// are installed.
TEST(InstallPackage, DamagedPackagesKeepExistingFiles) {
  struct Case {
    const wchar_t* package;
    int count;
    Tree after;
  } cases[] = {
      {L"truncated.zip", 1, {{L"a.txt", "new a"}, {L"big.bin", "old big"}, {L"c.txt", "old c"}}},
      {L"corrupt.zip", 2, {{L"a.txt", "new a"}, {L"big.bin", "old big"}, {L"c.txt", "new c"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(c.package));
    const std::wstring target = ScratchFolder(L"pkg_damaged");
    ASSERT_TRUE(WriteBytes(target + L"a.txt", "old a"));
    ASSERT_TRUE(WriteBytes(target + L"big.bin", "old big"));
    ASSERT_TRUE(WriteBytes(target + L"c.txt", "old c"));
    EXPECT_EQ(norbeck::InstallPackage(Fixture(c.package), target), c.count);
    EXPECT_EQ(Snapshot(target), c.after);
  }
}

// A destination Windows would not replace keeps its old bytes and does not
// count; the rest of the package still goes in.
TEST(InstallPackage, ProtectedDestinationIsSkipped) {
  const DWORD attributes[] = {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN,
                              FILE_ATTRIBUTE_SYSTEM};
  for (DWORD attribute : attributes) {
    SCOPED_TRACE(attribute);
    const std::wstring target = ScratchFolder(L"pkg_protected");
    ASSERT_TRUE(WriteBytes(target + L"a.txt", "old a"));
    ASSERT_TRUE(SetFileAttributesW((target + L"a.txt").c_str(), attribute));
    EXPECT_EQ(norbeck::InstallPackage(Fixture(L"basic.zip"), target), 1);
    SetFileAttributesW((target + L"a.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Snapshot(target),
              (Tree{{L"a.txt", "old a"}, {L"sub\\", kDir}, {L"sub\\b.txt", "B"}}));
  }
}

// A file another process holds open without sharing (a running program) is
// not replaced; nothing is lost.
TEST(InstallPackage, FileHeldOpenIsSkipped) {
  const std::wstring target = ScratchFolder(L"pkg_held");
  ASSERT_TRUE(WriteBytes(target + L"a.txt", "old a"));
  HANDLE held = CreateFileW((target + L"a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(norbeck::InstallPackage(Fixture(L"basic.zip"), target), 1);
  CloseHandle(held);
  EXPECT_EQ(Snapshot(target), (Tree{{L"a.txt", "old a"}, {L"sub\\", kDir}, {L"sub\\b.txt", "B"}}));
}

TEST(InstallPackage, ThreeZipWritersInstallTheSameFiles) {
  const Tree source = Snapshot(FromUnix(PACKAGE_FIXTURES) + L"\\tree\\");
  ASSERT_EQ(source.size(), 7u);  // 4 files, 3 folders
  for (const wchar_t* package : {L"tool_infozip.zip", L"tool_python.zip", L"tool_bsdtar.zip"}) {
    SCOPED_TRACE(testing_support::Narrow(package));
    const std::wstring target = ScratchFolder(L"pkg_tools");
    EXPECT_EQ(norbeck::InstallPackage(Fixture(package), target), 4);
    EXPECT_EQ(Snapshot(target), source);
  }
}

}  // namespace
