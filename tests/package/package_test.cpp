// InstallPackage against real ZIP files written by make_fixtures.py.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "install_package.h"
#include "test_support.h"

using testing_support::CopyOne;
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
      // Resolved, these land inside; the folders they pass outside the target
      // must not be created.
      {L"climb_back", 2, {{L"a.txt", "old a"}, {L"ok.txt", "ok"}, {L"x.txt", "evil"}}},
      {L"climb_back_deep",
       2,
       {{L"a.txt", "old a"}, {L"ok.txt", "ok"}, {L"sub\\", kDir}, {L"x.txt", "evil"}}},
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

// Names of files in a tree that an installation uses as temporary files.
std::vector<std::wstring> Temporaries(const Tree& tree) {
  std::vector<std::wstring> found;
  for (const auto& [name, bytes] : tree)
    if (name.find(L"~norbeck-") != std::wstring::npos) found.push_back(name);
  return found;
}

// The bytes that come out of a package are bounded, whatever its headers
// claim. The entry that would pass the ceiling leaves nothing behind (its old
// file stays) and nothing after it is installed.
TEST(InstallPackage, UnpackedBytesHaveACeiling) {
  const uint64_t zeros = uint64_t(64) << 20;
  const std::string first = "first", after = "after";
  struct Case {
    const wchar_t* package;
    uint64_t ceiling;
    int count;
    bool zerosNew, afterNew;
  } cases[] = {
      {L"inflating.zip", norbeck::kMaxUnpackedBytes, 3, true, true},
      {L"inflating.zip", 5 + zeros + 5, 3, true, true},
      {L"inflating.zip", 5 + zeros + 4, 2, true, false},
      {L"inflating.zip", 5 + zeros - 1, 1, false, false},
      {L"inflating.zip", 1 << 20, 1, false, false},
      // Both headers claim 5 bytes for the 64 MiB entry.
      {L"inflating_lie.zip", 1 << 20, 1, false, false},
      // Without the ceiling the lie is caught at the entry's end: it fails
      // alone.
      {L"inflating_lie.zip", norbeck::kMaxUnpackedBytes, 2, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(c.package) + " ceiling " + std::to_string(c.ceiling));
    const std::wstring target = ScratchFolder(L"pkg_ceiling");
    ASSERT_TRUE(WriteBytes(target + L"zeros.bin", "old zeros"));
    HANDLE package = CreateFileW(Fixture(c.package).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(package, INVALID_HANDLE_VALUE);
    EXPECT_EQ(norbeck::InstallPackageFromFile(package, target, c.ceiling), c.count);
    CloseHandle(package);
    const Tree after_install = Snapshot(target);
    EXPECT_TRUE(Temporaries(after_install).empty());
    EXPECT_EQ(after_install.at(L"first.txt"), first);
    const auto z = after_install.find(L"zeros.bin");
    ASSERT_NE(z, after_install.end());
    if (c.zerosNew)
      EXPECT_EQ(z->second, std::string(zeros, '\0'));
    else
      EXPECT_EQ(z->second, "old zeros");
    EXPECT_EQ(after_install.count(L"after.txt"), c.afterNew ? 1u : 0u);
  }
}

// Reading the package through a handle installs exactly what the named file
// does, from wherever the handle's position was left.
TEST(InstallPackage, FromAnOpenFileLikeFromItsName) {
  const Tree source = Snapshot(FromUnix(PACKAGE_FIXTURES) + L"\\tree\\");
  for (const wchar_t* name : {L"tool_infozip.zip", L"tool_python.zip", L"tool_bsdtar.zip"}) {
    SCOPED_TRACE(testing_support::Narrow(name));
    const std::wstring target = ScratchFolder(L"pkg_handle");
    HANDLE package = CreateFileW(Fixture(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(package, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end = {};
    SetFilePointerEx(package, end, nullptr, FILE_END);
    EXPECT_EQ(norbeck::InstallPackageFromFile(package, target), 4);
    CloseHandle(package);
    EXPECT_EQ(Snapshot(target), source);
  }
}

// While a large entry is being written, nobody else can change or replace the
// package, nor rename the folders the entry goes into (which could put a link
// in their place).
TEST(InstallPackage, PackageAndFoldersOnTheWayAreHeldWhileWriting) {
  const std::wstring scratch = ScratchFolder(L"pkg_held_way");
  const std::wstring package = scratch + L"deep_big.zip";
  ASSERT_TRUE(CopyOne(Fixture(L"deep_big.zip"), package));
  const std::wstring target = scratch + L"T\\";
  ASSERT_TRUE(MakeFolders(target + L"deep\\er\\"));

  std::atomic<bool> done{false};
  struct Tries {
    bool seenWriting = false;
    DWORD writePackage = 0, deletePackage = 0, renamePackage = 0, renameDeep = 0, renameEr = 0;
  } tries;
  auto attempt = [](BOOL ok) { return ok ? DWORD(0) : GetLastError(); };
  std::thread watcher([&] {
    while (!done) {
      WIN32_FIND_DATAW found;
      HANDLE search = FindFirstFileW((target + L"deep\\er\\~norbeck-*.tmp").c_str(), &found);
      if (search == INVALID_HANDLE_VALUE) continue;
      FindClose(search);
      tries.seenWriting = true;
      HANDLE writer = CreateFileW(package.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
      tries.writePackage = attempt(writer != INVALID_HANDLE_VALUE);
      if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
      tries.deletePackage = attempt(DeleteFileW(package.c_str()));
      tries.renamePackage = attempt(MoveFileW(package.c_str(), (scratch + L"other.zip").c_str()));
      tries.renameEr =
          attempt(MoveFileW((target + L"deep\\er").c_str(), (target + L"deep\\moved").c_str()));
      tries.renameDeep = attempt(MoveFileW((target + L"deep").c_str(), (target + L"moved").c_str()));
      return;
    }
  });
  const int count = norbeck::InstallPackage(package, target);
  done = true;
  watcher.join();
  ASSERT_TRUE(tries.seenWriting) << "the large entry was never seen being written";
  EXPECT_NE(tries.writePackage, 0u) << "package opened for writing";
  EXPECT_NE(tries.deletePackage, 0u) << "package deleted";
  EXPECT_NE(tries.renamePackage, 0u) << "package renamed";
  EXPECT_NE(tries.renameEr, 0u) << "deep\\er renamed";
  EXPECT_NE(tries.renameDeep, 0u) << "deep renamed";
  EXPECT_EQ(count, 2);
  const Tree installed = Snapshot(target);
  EXPECT_EQ(installed.count(L"deep\\er\\after.txt"), 1u);
  EXPECT_EQ(installed.count(L"deep\\er\\zeros.bin"), 1u);
  EXPECT_TRUE(Temporaries(installed).empty());
}

// Links below the target (a folder link, a file link) are never created or
// written through: their entries are skipped and the outside stays as it was.
TEST(InstallPackage, NothingIsWrittenThroughLinks) {
  const std::wstring scratch = ScratchFolder(L"pkg_links");
  const std::wstring target = scratch + L"T\\", outside = scratch + L"outside\\";
  ASSERT_TRUE(MakeFolders(target));
  ASSERT_TRUE(MakeFolders(outside));
  ASSERT_TRUE(WriteBytes(outside + L"victim.txt", "victim"));
  if (!testing_support::MakeLink(target + L"linked", outside, true) ||
      !testing_support::MakeLink(target + L"file.txt", outside + L"victim.txt", false))
    GTEST_SKIP() << "no way to make a symbolic link here";
  const int count = norbeck::InstallPackage(Fixture(L"through_links.zip"), target);
  std::string linkedBytes;
  EXPECT_TRUE(ReadBytes(target + L"file.txt", &linkedBytes));
  const Tree outsideAfter = Snapshot(outside);
  std::string ok;
  EXPECT_TRUE(ReadBytes(target + L"ok.txt", &ok));
  testing_support::RemoveLink(target + L"linked");
  testing_support::RemoveLink(target + L"file.txt");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ok, "ok");
  EXPECT_EQ(linkedBytes, "victim") << "the file link was replaced or written through";
  EXPECT_EQ(outsideAfter, (Tree{{L"victim.txt", "victim"}}));
  EXPECT_EQ(Snapshot(target), (Tree{{L"ok.txt", "ok"}}));
}

// Temporary files that a stopped installation left anywhere below the target
// are removed by the next one; one still held open (an installation that is
// still running) stays, as do files that only look similar and anything
// behind a link.
TEST(InstallPackage, LeftTemporaryFilesAreRemoved) {
  const std::wstring scratch = ScratchFolder(L"pkg_leftovers");
  const std::wstring target = scratch + L"T\\", outside = scratch + L"outside\\";
  ASSERT_TRUE(MakeFolders(target + L"sub\\"));
  ASSERT_TRUE(MakeFolders(target + L"other\\deeper\\"));
  ASSERT_TRUE(MakeFolders(outside));
  const std::wstring left[] = {L"~norbeck-1f-2.tmp", L"sub\\~norbeck-99-1.tmp",
                               L"other\\deeper\\~NORBECK-3-3.TMP"};
  for (const auto& name : left) ASSERT_TRUE(WriteBytes(target + name, "half"));
  const Tree kept = {{L"norbeck-1-1.tmp", "user"}, {L"~norbeck-1-1.txt", "user"},
                     {L"sub\\~norbeck-running.tmp", ""}};
  for (const auto& [name, bytes] : kept) ASSERT_TRUE(WriteBytes(target + name, bytes));
  ASSERT_TRUE(WriteBytes(outside + L"~norbeck-5-5.tmp", "not ours to judge"));
  ASSERT_TRUE(WriteBytes(outside + L"victim.txt", "victim"));
  // A link that carries a temporary file's name is not followed: what it
  // points to stays.
  const bool linked = testing_support::MakeLink(target + L"linked", outside, true) &&
                      testing_support::MakeLink(target + L"~norbeck-7-7.tmp",
                                                outside + L"victim.txt", false);
  HANDLE running = CreateFileW((target + L"sub\\~norbeck-running.tmp").c_str(),
                               GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(running, INVALID_HANDLE_VALUE);

  EXPECT_EQ(norbeck::InstallPackage(Fixture(L"basic.zip"), target), 2);
  CloseHandle(running);
  if (linked) {
    testing_support::RemoveLink(target + L"linked");
    testing_support::RemoveLink(target + L"~norbeck-7-7.tmp");
  }

  Tree expected = kept;
  expected.insert({{L"a.txt", "A"}, {L"sub\\b.txt", "B"}, {L"sub\\", kDir}, {L"other\\", kDir},
                   {L"other\\deeper\\", kDir}});
  EXPECT_EQ(Snapshot(target), expected);
  EXPECT_EQ(Snapshot(outside),
            (Tree{{L"victim.txt", "victim"}, {L"~norbeck-5-5.tmp", "not ours to judge"}}));
}

}  // namespace
