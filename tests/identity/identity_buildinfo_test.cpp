// "Norbeck.exe buildinfo" under Wine, observed from outside: the file it
// leaves in its current directory, and that no target starts.
#include <gtest/gtest.h>

#include "test_support.h"

using namespace testing_support;

namespace {

// The ident is the MD5-derived one of "Norbeck", computed outside the project;
// the version is this build's.
const char kBuildInfo[] = "{\"name\":\"Norbeck\",\"version\":\"" NORBECK_BUILD_VERSION_TEXT
                          "\",\"ident\":\"0bc8a54c\"}";

}  // namespace

// Every case starts a fresh scene. The file in the run's current folder must then hold exactly
// kBuildInfo, with no line end, whatever was there before.
TEST(BuildInfo, WritesExactlyTheOneLineIntoTheCurrentDirectory) {
  // The fixed parts of the line take 50 characters, so this holds only when the version text is 11
  // characters long, as 23.217.1165 is.
  ASSERT_EQ(sizeof kBuildInfo - 1, 61u);
  const struct {
    const char* name;
    const wchar_t* launcherName;
    const wchar_t* args;
    const char* oldFile;  // nullptr: none there before
    DWORD oldAttributes;
    EnvChanges env;
    const wchar_t* fileName;
  } cases[] = {
      {"plain", L"Norbeck.exe", L"buildinfo", nullptr, 0, {}, L"Norbeck.build"},
      {"further arguments", L"Norbeck.exe", L"buildinfo model.stl \"x y\"", nullptr, 0, {},
       L"Norbeck.build"},
      {"quoted command", L"Norbeck.exe", L"\"buildinfo\"", nullptr, 0, {}, L"Norbeck.build"},
      {"old longer read-only file", L"Norbeck.exe", L"buildinfo",
       "{\"name\":\"Old\",\"version\":\"1.1.1\",\"ident\":\"00000000\",\"padding\":\"xxxxxxxxxxxxx\"}\r\n",
       FILE_ATTRIBUTE_READONLY, {}, L"Norbeck.build"},
      {"old hidden system file", L"Norbeck.exe", L"buildinfo", "short",
       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, {},
       L"Norbeck.build"},
      {"far time zone", L"Norbeck.exe", L"buildinfo", nullptr, 0,
       {{L"TZ", L"Pacific/Kiritimati"}}, L"Norbeck.build"},
      {"renamed launcher", L"Cura Portable.exe", L"buildinfo", nullptr, 0, {},
       L"Cura Portable.build"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherScene in = MakeLauncherScene(L"buildinfo_file",
                                         LauncherSceneOptions().LauncherName(c.launcherName));
    // in.root is the folder the launcher runs in. The file name follows the launcher's own base
    // name, so "Cura Portable.exe" writes "Cura Portable.build".
    const std::wstring file = in.root + c.fileName;
    if (c.oldFile != nullptr) {
      ASSERT_TRUE(WriteBytes(file, c.oldFile));
      // The attributes are set after the bytes are written. The launcher must then replace a
      // read-only, hidden or system file, including one longer than the new line.
      ASSERT_TRUE(SetFileAttributesW(file.c_str(), c.oldAttributes));
    }
    RunResult r = in.Run(c.args, c.env);
    EXPECT_TRUE(r.messages.empty());
    std::string bytes;
    ASSERT_TRUE(ReadBytes(file, &bytes));
    EXPECT_EQ(bytes, kBuildInfo);
    // The line goes only to the current folder, never beside the launcher in in.app.
    EXPECT_FALSE(Exists(in.app + c.fileName));
    EXPECT_TRUE(NothingStarted(in));
    // No portable folder means buildinfo skips the first-run copy entirely.
    EXPECT_FALSE(Exists(in.app + L"portable"));
  }
}

// When a folder holds the name, it and its contents stay as they were, and no message box appears.
TEST(BuildInfo, AFolderOfThatNameIsLeftAlone) {
  LauncherScene in = MakeLauncherScene(L"buildinfo_folder");
  ASSERT_TRUE(MakeFolders(in.root + L"Norbeck.build\\inner"));
  ASSERT_TRUE(WriteBytes(in.root + L"Norbeck.build\\keep.txt", "kept"));
  const auto before = Snapshot(in.root + L"Norbeck.build\\");
  RunResult r = in.Run(L"buildinfo");
  EXPECT_TRUE(r.messages.empty());
  EXPECT_TRUE(IsFolder(in.root + L"Norbeck.build"));
  EXPECT_EQ(Snapshot(in.root + L"Norbeck.build\\"), before);
  EXPECT_TRUE(NothingStarted(in));
}

// Only the exact lowercase first argument "buildinfo" is acted on. Case variants, longer words, a
// trailing dot and a quoted value with a space all reach the target as its single argument.
TEST(BuildInfo, AnyOtherFirstArgumentIsForwarded) {
  const wchar_t* const args[] = {L"BuildInfo", L"BUILDINFO", L"buildinfo2", L"xbuildinfo",
                                 L"buildinfo.", L"\"buildinfo \""};
  LauncherScene in = MakeLauncherScene(L"buildinfo_forwarded");
  for (const wchar_t* arg : args) {
    SCOPED_TRACE(Narrow(arg));
    // The record is deleted so each pass reads only the record its own run left.
    DeleteFileW(in.record().c_str());
    RunResult r = in.Run(arg);
    EXPECT_TRUE(r.messages.empty());
    TargetRecord rec;
    ASSERT_TRUE(ReadTargetRecord(in.app, &rec));
    ASSERT_EQ(rec.args.size(), 1u) << Narrow(rec.commandLine);
    std::wstring expected = arg;
    // The surrounding quotes are stripped, so "\"buildinfo \"" expects "buildinfo " with its space
    // kept.
    if (expected.front() == L'"') expected = expected.substr(1, expected.size() - 2);
    EXPECT_EQ(rec.args[0], expected);
    EXPECT_FALSE(Exists(in.root + L"Norbeck.build"));
    EXPECT_FALSE(Exists(in.app + L"Norbeck.build"));
  }
}
