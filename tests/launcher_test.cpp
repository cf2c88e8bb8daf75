// The real Norbeck.exe, run under Wine in scratch Cura folders, observed from
// the stand-in target's side and through its message boxes.
#include <gtest/gtest.h>

#include "test_support.h"

using namespace testing_support;

namespace {

// This builds cura\5.4 with a config and a plugin file, both tagged with the source's name. A copy
// can then be traced to the folder it came from.
void WriteCuraData(const std::wstring& folder, const std::string& tag) {
  ASSERT_TRUE(MakeFolders(folder + L"cura\\5.4\\plugins"));
  ASSERT_TRUE(WriteBytes(folder + L"cura\\5.4\\cura.cfg", "[general]\nfrom=" + tag + "\n"));
  ASSERT_TRUE(WriteBytes(folder + L"cura\\5.4\\plugins\\p.json", "{\"" + tag + "\":1}"));
}

}  // namespace

// Ultimaker-Cura.exe is preferred over Cura.exe. An empty file or a folder of that name does not
// count as present: the launcher falls through to Cura.exe, or shows the "can't find" box.
TEST(Launcher, StartsTheFirstPresentTargetOrNamesTheMissingOnes) {
  const struct {
    const char* name;
    std::vector<std::wstring> standIns;
    bool emptyUltimaker;
    bool folderUltimaker;
    const wchar_t* started;  // nullptr: the "can't find" message expected
  } cases[] = {
      {"only_cura", {L"Cura.exe"}, false, false, L"Cura.exe"},
      {"both", {L"Ultimaker-Cura.exe", L"Cura.exe"}, false, false, L"Ultimaker-Cura.exe"},
      {"only_ultimaker", {L"Ultimaker-Cura.exe"}, false, false, L"Ultimaker-Cura.exe"},
      {"empty_ultimaker", {}, true, false, nullptr},
      {"folder_ultimaker", {}, false, true, nullptr},
      {"empty_ultimaker_cura_present", {L"Cura.exe"}, true, false, L"Cura.exe"},
      {"none", {}, false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherScene s =
        MakeLauncherScene(L"walk_" + Widen(c.name), LauncherSceneOptions().Targets(c.standIns));
    if (c.emptyUltimaker) {
      ASSERT_TRUE(WriteBytes(s.app + L"Ultimaker-Cura.exe", ""));
    }
    if (c.folderUltimaker) {
      ASSERT_TRUE(MakeFolders(s.app + L"Ultimaker-Cura.exe"));
    }
    RunResult r = s.Run();
    if (c.started != nullptr) {
      EXPECT_TRUE(r.messages.empty());
      TargetRecord rec;
      ASSERT_TRUE(ReadTargetRecord(s.app, &rec));
      // The command line must contain the quoted full path ending in the expected program name, so
      // "\Cura.exe\"" rules out "Ultimaker-Cura.exe".
      EXPECT_NE(rec.commandLine.find(std::wstring(L"\\") + c.started + L"\""), std::wstring::npos)
          << Narrow(rec.commandLine);
      // The recorded folder has no trailing backslash, while s.app has one.
      EXPECT_EQ(rec.cwd + L"\\", s.app);
    } else {
      // When no target is found, a single Error box with an icon appears. Nothing is started, and
      // the portable folder is not made either.
      ASSERT_EQ(r.messages.size(), 1u);
      EXPECT_EQ(r.messages[0].title, L"Error");
      EXPECT_EQ(r.messages[0].text, kTargetMissing);
      EXPECT_TRUE(r.messages[0].hasIcon);
      EXPECT_TRUE(NothingStarted(s));
      EXPECT_FALSE(Exists(s.app + L"portable"));
    }
  }
}

TEST(Launcher, FirstRunCopiesRealDataRedirectsAndLeavesTheOriginalsAlone) {
  LauncherScene s =
      MakeLauncherScene(L"first_run", LauncherSceneOptions().Targets({L"Ultimaker-Cura.exe"}));
  WriteCuraData(s.local, "local");
  WriteCuraData(s.roaming, "roaming");
  ASSERT_TRUE(WriteBytes(s.roaming + L"other.txt", "not cura"));
  auto localBefore = Snapshot(s.local), roamingBefore = Snapshot(s.roaming);

  RunResult r = s.Run(L"model.stl");
  EXPECT_TRUE(r.messages.empty());
  TargetRecord rec;
  ASSERT_TRUE(ReadTargetRecord(s.app, &rec));
  // The target sees APPDATA and LOCALAPPDATA pointing at the two halves of the portable folder.
  EXPECT_EQ(rec.appData, s.app + L"portable\\roaming\\");
  EXPECT_EQ(rec.localAppData, s.app + L"portable\\local\\");
  EXPECT_EQ(rec.args, std::vector<std::wstring>{L"model.stl"});
  EXPECT_EQ(Snapshot(s.app + L"portable\\local\\cura\\"), Snapshot(s.local + L"cura\\"));
  EXPECT_EQ(Snapshot(s.app + L"portable\\roaming\\cura\\"), Snapshot(s.roaming + L"cura\\"));
  // Only the cura subfolder is copied. Other roaming files stay behind.
  EXPECT_FALSE(Exists(s.app + L"portable\\roaming\\other.txt"));
  EXPECT_EQ(Snapshot(s.local), localBefore);
  EXPECT_EQ(Snapshot(s.roaming), roamingBefore);

  // A second start copies nothing, even though the real data changed.
  ASSERT_TRUE(WriteBytes(s.local + L"cura\\new.txt", "later"));
  // Deleting the record makes the read below prove that this second run started the target.
  DeleteFileW(s.record().c_str());
  s.Run();
  ASSERT_TRUE(ReadTargetRecord(s.app, &rec));
  // An existing portable folder marks the first run as done, so later changes in the real data are
  // never copied.
  EXPECT_FALSE(Exists(s.app + L"portable\\local\\cura\\new.txt"));
}

TEST(Launcher, MigrationCopiesOnlyTheSourcesThatExist) {
  {
    LauncherScene s = MakeLauncherScene(L"only_roaming");
    WriteCuraData(s.roaming, "roaming");
    s.Run();
    TargetRecord rec;
    ASSERT_TRUE(ReadTargetRecord(s.app, &rec));
    EXPECT_TRUE(IsFolder(s.app + L"portable\\roaming\\cura\\5.4"));
    EXPECT_FALSE(Exists(s.app + L"portable\\local\\cura"));
    // The local half is made even when it has no source to copy.
    EXPECT_TRUE(IsFolder(s.app + L"portable\\local"));
  }
  {
    LauncherScene s = MakeLauncherScene(L"no_sources");
    RunResult r = s.Run();
    EXPECT_TRUE(r.messages.empty());
    TargetRecord rec;
    ASSERT_TRUE(ReadTargetRecord(s.app, &rec));
    EXPECT_EQ(rec.appData, s.app + L"portable\\roaming\\");
    // With no sources, the portable folder holds just the two empty halves.
    EXPECT_EQ(Snapshot(s.app + L"portable\\"),
              (std::map<std::wstring, std::string>{{L"local\\", "<dir>"},
                                                   {L"roaming\\", "<dir>"}}));
  }
  {
    // The portable root already exists: the missing halves are made, no copy.
    LauncherScene s = MakeLauncherScene(L"root_exists");
    WriteCuraData(s.local, "local");
    // Only one half exists in advance. The launcher adds the roaming half and copies nothing, not
    // even the local data that is present.
    ASSERT_TRUE(MakeFolders(s.app + L"portable\\local"));
    s.Run();
    TargetRecord rec;
    ASSERT_TRUE(ReadTargetRecord(s.app, &rec));
    EXPECT_TRUE(IsFolder(s.app + L"portable\\roaming"));
    EXPECT_FALSE(Exists(s.app + L"portable\\local\\cura"));
  }
}

TEST(Launcher, UnsetLocalAppDataLooksForCuraAtTheDriveRoot) {
  LauncherScene s = MakeLauncherScene(L"unset_local");
  s.env[L"LOCALAPPDATA"] = kUnset;
  // The launcher's current folder is on C:, so "\cura" is C:\cura.
  std::wstring drive = L"C:\\cura\\";
  ASSERT_TRUE(MakeFolders(drive));
  ASSERT_TRUE(WriteBytes(drive + L"marker.txt", "root cura"));
  // The run's current folder is C:\, so the root-relative "\cura" used when LOCALAPPDATA is unset
  // resolves to C:\cura.
  RunResult r = RunProgram(s.launcher, L"", L"C:\\", s.env);
  EXPECT_EQ(r.exitCode, 0u);
  TargetRecord rec;
  bool seen = ReadTargetRecord(s.app, &rec);
  // Cleanup happens before any assertion can end the test, so C:\cura never outlives it.
  DeleteFileW((drive + L"marker.txt").c_str());
  RemoveDirectoryW(drive.c_str());
  ASSERT_TRUE(seen);
  EXPECT_EQ(rec.localAppData, s.app + L"portable\\local\\");
  std::string bytes;
  EXPECT_TRUE(ReadBytes(s.app + L"portable\\local\\cura\\marker.txt", &bytes));
  EXPECT_EQ(bytes, "root cura");
}

// The expected splits show the rules: a backslash before a closing quote stays and the quote still
// closes. Empty quoted arguments vanish, a tab does not split a word, quoted double spaces
// survive, and "buildinfo" after another argument is passed on.
TEST(Launcher, TargetReceivesExactlyTheLaunchersArguments) {
  const struct {
    const wchar_t* tail;
    std::vector<std::wstring> expected;
  } cases[] = {
      {L"\"C:\\My Models\\\" next", {L"C:\\My Models\\", L"next"}},
      {L"a\tb \"c d\"", {L"a\tb", L"c d"}},
      {L"\"\" x \"\" y", {L"x", L"y"}},
      {L"BuildInfo", {L"BuildInfo"}},
      {L"model.stl buildinfo", {L"model.stl", L"buildinfo"}},
      {L"C:\\dir\\ \"two  spaces\"", {L"C:\\dir\\", L"two  spaces"}},
      {L"\"ünïcödé model.3mf\"", {L"ünïcödé model.3mf"}},
  };
  LauncherScene s = MakeLauncherScene(L"args");
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.tail));
    DeleteFileW(s.record().c_str());
    RunResult r = s.Run(c.tail);
    EXPECT_TRUE(r.messages.empty());
    TargetRecord rec;
    ASSERT_TRUE(ReadTargetRecord(s.app, &rec));
    EXPECT_EQ(rec.args, c.expected) << Narrow(rec.commandLine);
  }
}

// buildinfo neither starts a target nor makes a portable folder. Even with no target present, it
// shows no "can't find" box.
TEST(Launcher, BuildinfoStartsNothingAndShowsNothing) {
  LauncherScene s = MakeLauncherScene(L"buildinfo");
  RunResult r = s.Run(L"buildinfo");
  EXPECT_TRUE(r.messages.empty());
  EXPECT_TRUE(NothingStarted(s));
  EXPECT_FALSE(Exists(s.app + L"portable"));

  LauncherScene empty =
      MakeLauncherScene(L"buildinfo_no_target", LauncherSceneOptions().Targets({}));
  r = empty.Run(L"\"buildinfo\"");
  EXPECT_TRUE(r.messages.empty());
  EXPECT_TRUE(NothingStarted(empty));
}

TEST(Launcher, PortableFolderThatCannotBeMadeSaysCannotCreateFolders) {
  const struct {
    const char* name;
    bool onStick;  // the launcher on the read-only stick, else a file in the way
  } cases[] = {
      {"a file named portable in the way", false},
      {"write-protected stick", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherScene s = MakeLauncherScene(
        c.onStick ? L"cannot_create_folders_stick" : L"cannot_create_folders");
    WriteCuraData(s.local, "local");
    if (c.onStick) {
      // The scene's user folders and current folder, the stick's launcher.
      s.app = ReadOnlyStick();
      s.launcher = s.app + L"Norbeck.exe";
      ASSERT_TRUE(Exists(s.launcher)) << "the read-only stick was not set up";
    } else {
      ASSERT_TRUE(WriteBytes(s.app + L"portable", "a file in the way"));
    }
    RunResult r = s.Run();
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].title, L"Error");
    EXPECT_EQ(r.messages[0].text, kCannotCreateFolders);
    // Unlike the missing-target and copy-failure boxes, this one has no icon.
    EXPECT_FALSE(r.messages[0].hasIcon);
    EXPECT_TRUE(NothingStarted(s));
    if (c.onStick) {
      EXPECT_FALSE(Exists(s.app + L"portable"));
    } else {
      std::string bytes;
      EXPECT_TRUE(ReadBytes(s.app + L"portable", &bytes));
      // The blocking file is left with its bytes intact.
      EXPECT_EQ(bytes, "a file in the way");
    }
  }
}

// The local data is copied first. Roaming then fails on the locked file, and the box names the
// roaming cura folder.
TEST(Launcher, FailedCopySaysCannotCopyAndKeepsWhatWasCopied) {
  LauncherScene s = MakeLauncherScene(L"cannot_copy");
  WriteCuraData(s.local, "local");
  WriteCuraData(s.roaming, "roaming");
  ASSERT_TRUE(WriteBytes(s.roaming + L"cura\\locked.cfg", "in use"));
  RunResult r;
  {
    // The lock lasts only for this scope, so the second run below finds the file free.
    HeldOpen lock(s.roaming + L"cura\\locked.cfg");
    ASSERT_TRUE(lock.held());
    r = s.Run();
  }
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].text, CannotCopy(s.roaming + L"cura"));
  EXPECT_TRUE(r.messages[0].hasIcon);
  EXPECT_TRUE(NothingStarted(s));
  // The local copy before it and the rest of the roaming copy stay.
  EXPECT_EQ(Snapshot(s.app + L"portable\\local\\cura\\"), Snapshot(s.local + L"cura\\"));
  EXPECT_TRUE(Exists(s.app + L"portable\\roaming\\cura\\5.4\\cura.cfg"));
  EXPECT_TRUE(Exists(s.roaming + L"cura\\locked.cfg"));

  // The next start is no first run: no copy is retried, Cura starts.
  r = s.Run();
  EXPECT_TRUE(r.messages.empty());
  TargetRecord rec;
  EXPECT_TRUE(ReadTargetRecord(s.app, &rec));
  EXPECT_FALSE(Exists(s.app + L"portable\\roaming\\cura\\locked.cfg"));
}

TEST(Launcher, StartedThroughAnExtendedLengthPath) {
  LauncherScene s = MakeLauncherScene(L"extended_prefix");
  // With the "\\?\" prefix on the launcher path, it must still find its own folder, redirect into
  // it and start the target there.
  RunResult r = RunProgram(L"\\\\?\\" + s.launcher, L"x", s.root, s.env);
  EXPECT_EQ(r.exitCode, 0u);
  TargetRecord rec;
  ASSERT_TRUE(ReadTargetRecord(s.app, &rec));
  EXPECT_EQ(rec.appData, s.app + L"portable\\roaming\\");
  EXPECT_EQ(rec.cwd + L"\\", s.app);
}

TEST(Launcher, PortableDataDeeperThanTheClassicPathLimitIsCopiedWhole) {
  // Windows (and Wine) cannot start a program whose own path is longer than
  // the classic limit, so the launcher and Cura lie just inside it while the
  // portable folders and the copied data reach well beyond it.
  std::wstring root = ScratchFolder(L"long_path");
  std::wstring deep;
  while (root.size() + deep.size() < 210) deep += L"Cura " + std::wstring(20, L'x') + L"\\";
  LauncherScene s = MakeLauncherScene(
      L"long_path", LauncherSceneOptions().Targets({L"Ultimaker-Cura.exe"}).AppFolder(deep));
  ASSERT_LT((s.app + L"Ultimaker-Cura.exe").size(), 260u);
  std::wstring data = L"cura\\" + std::wstring(40, L'd') + L"\\" + std::wstring(40, L'e') + L"\\";
  ASSERT_TRUE(MakeFolders(s.roaming + data));
  ASSERT_TRUE(WriteBytes(s.roaming + data + L"machine.cfg", "deep"));
  // The copied file's full path exceeds 300 characters, so the copy must work beyond the classic
  // limit of 260.
  ASSERT_GT((s.app + L"portable\\roaming\\" + data + L"machine.cfg").size(), 300u);
  RunResult r = s.Run(L"\"a model.stl\"");
  EXPECT_TRUE(r.messages.empty());
  TargetRecord rec;
  ASSERT_TRUE(ReadTargetRecord(s.app, &rec));
  EXPECT_EQ(rec.appData, s.app + L"portable\\roaming\\");
  EXPECT_EQ(rec.args, std::vector<std::wstring>{L"a model.stl"});
  std::string bytes;
  EXPECT_TRUE(ReadBytes(s.app + L"portable\\roaming\\" + data + L"machine.cfg", &bytes));
  EXPECT_EQ(bytes, "deep");
  EXPECT_EQ(Snapshot(s.app + L"portable\\roaming\\cura\\"), Snapshot(s.roaming + L"cura\\"));
}
