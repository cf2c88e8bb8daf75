// The file-system helpers against real folders under Wine.
#include <gtest/gtest.h>

#include "fs.h"
#include "test_support.h"

using namespace norbeck;
using namespace testing_support;

// QueryFileSize gives the byte count of a file, -2 for a folder whatever separator or trailing
// separator it is written with, and -1 when nothing is there or the path is empty.
TEST(QueryFileSize, KindsOfPaths) {
  std::wstring d = ScratchFolder(L"qfs");
  ASSERT_TRUE(WriteBytes(d + L"empty", ""));
  ASSERT_TRUE(WriteBytes(d + L"five", "12345"));
  ASSERT_TRUE(MakeFolders(d + L"sub"));
  EXPECT_EQ(QueryFileSize(d + L"empty"), 0);
  EXPECT_EQ(QueryFileSize(d + L"five"), 5);
  EXPECT_EQ(QueryFileSize(d + L"sub"), -2);
  EXPECT_EQ(QueryFileSize(d + L"sub\\"), -2);
  EXPECT_EQ(QueryFileSize(d + L"sub/"), -2);
  EXPECT_EQ(QueryFileSize(d + L"missing"), -1);
  EXPECT_EQ(QueryFileSize(L""), -1);
  // A bare drive letter counts as a folder, the same as its root "C:\\".
  EXPECT_EQ(QueryFileSize(L"C:"), -2);
  EXPECT_EQ(QueryFileSize(L"C:\\"), -2);
  EXPECT_EQ(QueryFileSize(L"Q:"), -1);  // no such drive in the test prefix

  // CheckPathKind ignores letter case in the kind name: 1 when the path is of that kind, -1 when
  // it is the other kind, -2 for a kind name it does not know.
  EXPECT_EQ(CheckPathKind(d + L"empty", L"File"), 1);
  EXPECT_EQ(CheckPathKind(d + L"sub", L"file"), -1);
  EXPECT_EQ(CheckPathKind(d + L"sub", L"DIRECTORY"), 1);
  EXPECT_EQ(CheckPathKind(d + L"five", L"directory"), -1);
  EXPECT_EQ(CheckPathKind(d + L"sub", L"folder"), -2);
}

// 5 << 30 is 5,368,709,120 bytes, whose low 32 bits alone read 1,073,741,824, so the result only
// matches if the high part of the size is counted.
TEST(QueryFileSize, FilesBeyondFourGigabytesReportTheirWholeSize) {
  std::wstring d = ScratchFolder(L"qfs_big");
  HANDLE h = CreateFileW((d + L"sparse").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER at;
  // The 64-bit literal keeps the shift from overflowing an int.
  at.QuadPart = 5LL << 30;
  ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
  // Moving the pointer and setting the end gives the file its length without writing 5 GiB of
  // data.
  ASSERT_TRUE(SetEndOfFile(h));
  CloseHandle(h);
  EXPECT_EQ(QueryFileSize(d + L"sparse"), 5LL << 30);
  // Removed so the large file does not stay in the scratch folder.
  DeleteFileW((d + L"sparse").c_str());
}

// Only the text up to the last backslash is made into folders; anything after it is read as a name
// and left alone.
TEST(CreateFolderChain, CreatesOnlyPrefixesEndingInABackslash) {
  std::wstring d = ScratchFolder(L"chain");
  EXPECT_EQ(CreateFolderChain(d + L"a\\b\\"), 1);
  EXPECT_TRUE(IsFolder(d + L"a\\b"));
  // A chain that already exists still counts as success.
  EXPECT_EQ(CreateFolderChain(d + L"a\\b\\"), 1);  // already there

  EXPECT_EQ(CreateFolderChain(d + L"c\\d"), 1);
  EXPECT_TRUE(IsFolder(d + L"c"));
  EXPECT_FALSE(Exists(d + L"c\\d"));

  // Forward slashes and doubled separators are accepted and resolve to the same chain as single
  // backslashes.
  std::wstring slashy = d + L"e/f//g\\";
  EXPECT_EQ(CreateFolderChain(slashy), 1);
  EXPECT_TRUE(IsFolder(d + L"e\\f\\g"));

  ASSERT_TRUE(WriteBytes(d + L"file", "x"));
  // A file standing where a folder is needed makes the call return 0, and nothing below it is
  // created.
  EXPECT_EQ(CreateFolderChain(d + L"file\\sub\\"), 0);
  EXPECT_FALSE(Exists(d + L"file\\sub"));
  // With no backslash there is no folder to make, which still returns 1.
  EXPECT_EQ(CreateFolderChain(L"nobackslash"), 1);
  EXPECT_FALSE(Exists(L"nobackslash"));
}

// Eight parts of 40 letters plus a backslash add 328 characters, taking the path past 300.
TEST(CreateFolderChain, WorksPastTheClassicPathLimit) {
  std::wstring d = ScratchFolder(L"chain_long");
  std::wstring deep = d;
  for (int i = 0; i < 8; ++i) deep += std::wstring(40, wchar_t(L'a' + i)) + L"\\";
  ASSERT_GT(deep.size(), 300u);
  EXPECT_EQ(CreateFolderChain(deep), 1);
  EXPECT_EQ(QueryFileSize(deep), -2);
  EXPECT_EQ(CopyFolderTree(d + L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", d + L"copy"), 1);
  // Skipping the scratch prefix and the first 41 characters leaves the chain that lies inside the
  // copied "aaaa…" folder.
  EXPECT_EQ(QueryFileSize(d + L"copy\\" + deep.substr(d.size() + 41)), -2);
}

// The hidden source file and the read-only cura.cfg at the destination both end up matching the
// source, so Snapshot equality covers every name and byte.
TEST(CopyFolderTree, CopiesEverythingAndOverwritesReadOnlyFiles) {
  std::wstring d = ScratchFolder(L"copy");
  std::wstring src = d + L"src\\", dst = d + L"dst";
  ASSERT_TRUE(MakeFolders(src + L"nested\\deeper"));
  ASSERT_TRUE(MakeFolders(src + L"emptydir"));
  ASSERT_TRUE(WriteBytes(src + L"noext", "no extension"));
  ASSERT_TRUE(WriteBytes(src + L"cura.cfg", "new"));
  ASSERT_TRUE(WriteBytes(src + L"nested\\deeper\\x.json", "{}"));
  ASSERT_TRUE(WriteBytes(src + L"hidden.txt", "h"));
  SetFileAttributesW((src + L"hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(MakeFolders(dst));
  ASSERT_TRUE(WriteBytes(dst + L"\\cura.cfg", "old"));
  SetFileAttributesW((dst + L"\\cura.cfg").c_str(), FILE_ATTRIBUTE_READONLY);

  EXPECT_EQ(CopyFolderTree(src, dst + L"\\"), 1);
  auto copied = Snapshot(dst + L"\\");
  auto original = Snapshot(src);
  EXPECT_EQ(copied, original);
}

TEST(CopyFolderTree, EmptySourceMakesTheDestination) {
  std::wstring d = ScratchFolder(L"copy_empty");
  ASSERT_TRUE(MakeFolders(d + L"src"));
  EXPECT_EQ(CopyFolderTree(d + L"src", d + L"dst"), 1);
  EXPECT_TRUE(IsFolder(d + L"dst"));
}

// Every failure returns 0; a missing source, an empty path or a missing parent of the destination
// creates nothing.
TEST(CopyFolderTree, FailuresCreateNothingOrKeepWhatWasCopied) {
  std::wstring d = ScratchFolder(L"copy_fail");
  EXPECT_EQ(CopyFolderTree(d + L"missing", d + L"dst"), 0);
  EXPECT_FALSE(Exists(d + L"dst"));
  EXPECT_EQ(CopyFolderTree(L"", d + L"dst"), 0);
  EXPECT_EQ(CopyFolderTree(d, L""), 0);

  ASSERT_TRUE(MakeFolders(d + L"src"));
  ASSERT_TRUE(WriteBytes(d + L"src\\a.txt", "a"));
  EXPECT_EQ(CopyFolderTree(d + L"src", d + L"noparent\\dst"), 0);
  EXPECT_FALSE(Exists(d + L"noparent"));

  // A file held open without sharing cannot be read; the rest still arrives.
  ASSERT_TRUE(WriteBytes(d + L"src\\locked.txt", "locked"));
  ASSERT_TRUE(WriteBytes(d + L"src\\z.txt", "z"));
  // Share mode 0 keeps any other open of the file from succeeding while this handle lives.
  HANDLE lock = CreateFileW((d + L"src\\locked.txt").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  // The call reports failure, yet a.txt and z.txt are still copied.
  EXPECT_EQ(CopyFolderTree(d + L"src", d + L"dst"), 0);
  CloseHandle(lock);
  std::string bytes;
  EXPECT_TRUE(ReadBytes(d + L"dst\\a.txt", &bytes));
  EXPECT_EQ(bytes, "a");
  EXPECT_TRUE(ReadBytes(d + L"dst\\z.txt", &bytes));
  EXPECT_EQ(bytes, "z");
  EXPECT_FALSE(Exists(d + L"dst\\locked.txt"));
}

// Nonzero when a read-only file was removed, 0 when there was nothing left to delete.
TEST(DeleteFileForced, RemovesReadOnlyFiles) {
  std::wstring d = ScratchFolder(L"delete");
  ASSERT_TRUE(WriteBytes(d + L"ro.txt", "x"));
  SetFileAttributesW((d + L"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_NE(DeleteFileForced(d + L"ro.txt"), 0);
  EXPECT_FALSE(Exists(d + L"ro.txt"));
  EXPECT_EQ(DeleteFileForced(d + L"ro.txt"), 0);
}
