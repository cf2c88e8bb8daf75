// The real Norbeck.exe, run under Wine in scratch Cura folders, observed from
// the stand-in target's side and through its message boxes.
#include <gtest/gtest.h>

#include "test_support.h"

using namespace testing_support;

namespace {

const wchar_t kMessageA[] =
    L"Can't create system directory\r\n\r\nMaybe the current folder is write protected?";

struct Scene {
  std::wstring root;      // scratch folder of the test
  std::wstring app;       // the Cura folder holding Norbeck.exe
  std::wstring local;     // the "real" LOCALAPPDATA
  std::wstring roaming;   // the "real" APPDATA
  EnvChanges env;
};

Scene MakeScene(const std::wstring& name, const std::vector<std::wstring>& targets,
                const std::wstring& appFolder = L"Cura\\") {
  Scene s;
  s.root = ScratchFolder(name);
  s.app = s.root + appFolder;
  s.local = s.root + L"real\\Local\\";
  s.roaming = s.root + L"real\\Roaming\\";
  EXPECT_TRUE(MakeFolders(s.app));
  EXPECT_TRUE(MakeFolders(s.local));
  EXPECT_TRUE(MakeFolders(s.roaming));
  EXPECT_TRUE(CopyOne(BuiltNorbeck(), s.app + L"Norbeck.exe"));
  for (const auto& t : targets) EXPECT_TRUE(CopyOne(BuiltStandIn(), s.app + t));
  // Update checks off: these scenes are about the launch, and an updater
  // started from the shared temporary folder would outlive the test
  // (handoff_test covers the hand-off in scenes of its own).
  EXPECT_TRUE(WriteBytes(s.app + L"Norbeck.xml",
                         "<st_settings><update><activated>0</activated></update></st_settings>"));
  s.env[L"LOCALAPPDATA"] = s.local.substr(0, s.local.size() - 1);
  s.env[L"APPDATA"] = s.roaming.substr(0, s.roaming.size() - 1);
  return s;
}

RunResult RunIn(const Scene& s, const std::wstring& args = L"") {
  return RunLauncherToExit(s.app + L"Norbeck.exe", args, s.root, s.env);
}

void WriteCuraData(const std::wstring& folder, const std::string& tag) {
  ASSERT_TRUE(MakeFolders(folder + L"cura\\5.4\\plugins"));
  ASSERT_TRUE(WriteBytes(folder + L"cura\\5.4\\cura.cfg", "[general]\nfrom=" + tag + "\n"));
  ASSERT_TRUE(WriteBytes(folder + L"cura\\5.4\\plugins\\p.json", "{\"" + tag + "\":1}"));
}

}  // namespace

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
    Scene s = MakeScene(L"walk_" + Widen(c.name), c.standIns);
    if (c.emptyUltimaker) {
      ASSERT_TRUE(WriteBytes(s.app + L"Ultimaker-Cura.exe", ""));
    }
    if (c.folderUltimaker) {
      ASSERT_TRUE(MakeFolders(s.app + L"Ultimaker-Cura.exe"));
    }
    RunResult r = RunIn(s);
    if (c.started != nullptr) {
      EXPECT_TRUE(r.messages.empty());
      TargetRecord rec;
      ASSERT_TRUE(ReadTargetRecord(s.app, &rec));
      EXPECT_NE(rec.commandLine.find(std::wstring(L"\\") + c.started + L"\""), std::wstring::npos)
          << Narrow(rec.commandLine);
      EXPECT_EQ(rec.cwd + L"\\", s.app);
    } else {
      ASSERT_EQ(r.messages.size(), 1u);
      EXPECT_EQ(r.messages[0].title, L"Error");
      EXPECT_EQ(r.messages[0].text,
                L"Can't find one of the files:\r\n\r\nUltimaker-Cura.exe\r\nCura.exe\r\n"
                L"\r\nMaybe it's not the Cura folder?");
      EXPECT_TRUE(r.messages[0].hasIcon);
      EXPECT_FALSE(Exists(s.app + L"portable"));
    }
  }
}

TEST(Launcher, FirstRunCopiesRealDataRedirectsAndLeavesTheOriginalsAlone) {
  Scene s = MakeScene(L"first_run", {L"Ultimaker-Cura.exe"});
  WriteCuraData(s.local, "local");
  WriteCuraData(s.roaming, "roaming");
  ASSERT_TRUE(WriteBytes(s.roaming + L"other.txt", "not cura"));
  auto localBefore = Snapshot(s.local), roamingBefore = Snapshot(s.roaming);

  RunResult r = RunIn(s, L"model.stl");
  EXPECT_TRUE(r.messages.empty());
  TargetRecord rec;
  ASSERT_TRUE(ReadTargetRecord(s.app, &rec));
  EXPECT_EQ(rec.appData, s.app + L"portable\\roaming\\");
  EXPECT_EQ(rec.localAppData, s.app + L"portable\\local\\");
  EXPECT_EQ(rec.args, std::vector<std::wstring>{L"model.stl"});
  EXPECT_EQ(Snapshot(s.app + L"portable\\local\\cura\\"), Snapshot(s.local + L"cura\\"));
  EXPECT_EQ(Snapshot(s.app + L"portable\\roaming\\cura\\"), Snapshot(s.roaming + L"cura\\"));
  EXPECT_FALSE(Exists(s.app + L"portable\\roaming\\other.txt"));
  EXPECT_EQ(Snapshot(s.local), localBefore);
  EXPECT_EQ(Snapshot(s.roaming), roamingBefore);

  // A second start copies nothing, even though the real data changed.
  ASSERT_TRUE(WriteBytes(s.local + L"cura\\new.txt", "later"));
  DeleteFileW((s.app + L"record.txt").c_str());
  RunIn(s);
  ASSERT_TRUE(ReadTargetRecord(s.app, &rec));
  EXPECT_FALSE(Exists(s.app + L"portable\\local\\cura\\new.txt"));
}

TEST(Launcher, MigrationCopiesOnlyTheSourcesThatExist) {
  {
    Scene s = MakeScene(L"only_roaming", {L"Cura.exe"});
    WriteCuraData(s.roaming, "roaming");
    RunIn(s);
    TargetRecord rec;
    ASSERT_TRUE(ReadTargetRecord(s.app, &rec));
    EXPECT_TRUE(IsFolder(s.app + L"portable\\roaming\\cura\\5.4"));
    EXPECT_FALSE(Exists(s.app + L"portable\\local\\cura"));
    EXPECT_TRUE(IsFolder(s.app + L"portable\\local"));
  }
  {
    Scene s = MakeScene(L"no_sources", {L"Cura.exe"});
    RunResult r = RunIn(s);
    EXPECT_TRUE(r.messages.empty());
    TargetRecord rec;
    ASSERT_TRUE(ReadTargetRecord(s.app, &rec));
    EXPECT_EQ(rec.appData, s.app + L"portable\\roaming\\");
    EXPECT_EQ(Snapshot(s.app + L"portable\\"),
              (std::map<std::wstring, std::string>{{L"local\\", "<dir>"},
                                                   {L"roaming\\", "<dir>"}}));
  }
  {
    // The portable root already exists: the missing halves are made, no copy.
    Scene s = MakeScene(L"root_exists", {L"Cura.exe"});
    WriteCuraData(s.local, "local");
    ASSERT_TRUE(MakeFolders(s.app + L"portable\\local"));
    RunIn(s);
    TargetRecord rec;
    ASSERT_TRUE(ReadTargetRecord(s.app, &rec));
    EXPECT_TRUE(IsFolder(s.app + L"portable\\roaming"));
    EXPECT_FALSE(Exists(s.app + L"portable\\local\\cura"));
  }
}

TEST(Launcher, UnsetLocalAppDataLooksForCuraAtTheDriveRoot) {
  Scene s = MakeScene(L"unset_local", {L"Cura.exe"});
  s.env[L"LOCALAPPDATA"] = kUnset;
  // The launcher's current folder is on C:, so "\cura" is C:\cura.
  std::wstring drive = L"C:\\cura\\";
  ASSERT_TRUE(MakeFolders(drive));
  ASSERT_TRUE(WriteBytes(drive + L"marker.txt", "root cura"));
  RunResult r = RunProgram(s.app + L"Norbeck.exe", L"", L"C:\\", s.env);
  EXPECT_EQ(r.exitCode, 0u);
  TargetRecord rec;
  bool seen = ReadTargetRecord(s.app, &rec);
  DeleteFileW((drive + L"marker.txt").c_str());
  RemoveDirectoryW(drive.c_str());
  ASSERT_TRUE(seen);
  EXPECT_EQ(rec.localAppData, s.app + L"portable\\local\\");
  std::string bytes;
  EXPECT_TRUE(ReadBytes(s.app + L"portable\\local\\cura\\marker.txt", &bytes));
  EXPECT_EQ(bytes, "root cura");
}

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
  Scene s = MakeScene(L"args", {L"Cura.exe"});
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.tail));
    DeleteFileW((s.app + L"record.txt").c_str());
    RunResult r = RunIn(s, c.tail);
    EXPECT_TRUE(r.messages.empty());
    TargetRecord rec;
    ASSERT_TRUE(ReadTargetRecord(s.app, &rec));
    EXPECT_EQ(rec.args, c.expected) << Narrow(rec.commandLine);
  }
}

TEST(Launcher, BuildinfoStartsNothingAndShowsNothing) {
  Scene s = MakeScene(L"buildinfo", {L"Cura.exe"});
  RunResult r = RunIn(s, L"buildinfo");
  EXPECT_TRUE(r.messages.empty());
  EXPECT_FALSE(WaitForFile(s.app + L"record.txt", 1.5));
  EXPECT_FALSE(Exists(s.app + L"portable"));

  Scene empty = MakeScene(L"buildinfo_no_target", {});
  r = RunIn(empty, L"\"buildinfo\"");
  EXPECT_TRUE(r.messages.empty());
}

TEST(Launcher, PortableFolderThatCannotBeCreatedShowsMessageA) {
  Scene s = MakeScene(L"message_a", {L"Cura.exe"});
  WriteCuraData(s.local, "local");
  ASSERT_TRUE(WriteBytes(s.app + L"portable", "a file in the way"));
  RunResult r = RunIn(s);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].title, L"Error");
  EXPECT_EQ(r.messages[0].text, kMessageA);
  EXPECT_FALSE(r.messages[0].hasIcon);
  EXPECT_FALSE(WaitForFile(s.app + L"record.txt", 1.5));
  std::string bytes;
  EXPECT_TRUE(ReadBytes(s.app + L"portable", &bytes));
  EXPECT_EQ(bytes, "a file in the way");
}

TEST(Launcher, WriteProtectedStickShowsMessageA) {
  const std::wstring stick = ReadOnlyStick();
  ASSERT_TRUE(Exists(stick + L"Norbeck.exe")) << "the read-only stick was not set up";
  std::wstring root = ScratchFolder(L"message_a_stick");
  EnvChanges env{{L"LOCALAPPDATA", root + L"Local"}, {L"APPDATA", root + L"Roaming"}};
  RunResult r = RunProgram(stick + L"Norbeck.exe", L"", root, env);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0u);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].text, kMessageA);
  EXPECT_FALSE(r.messages[0].hasIcon);
  EXPECT_FALSE(Exists(stick + L"portable"));
  EXPECT_FALSE(Exists(stick + L"record.txt"));
}

TEST(Launcher, FailedCopyShowsMessageBAndKeepsWhatWasCopied) {
  Scene s = MakeScene(L"message_b", {L"Cura.exe"});
  WriteCuraData(s.local, "local");
  WriteCuraData(s.roaming, "roaming");
  ASSERT_TRUE(WriteBytes(s.roaming + L"cura\\locked.cfg", "in use"));
  HANDLE lock = CreateFileW((s.roaming + L"cura\\locked.cfg").c_str(), GENERIC_READ, 0,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  RunResult r = RunIn(s);
  CloseHandle(lock);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].text, L"Unable to copy existing folder \"" + s.roaming +
                                    L"cura\" to destination!\r\n\r\nNo free disk space?");
  EXPECT_TRUE(r.messages[0].hasIcon);
  EXPECT_FALSE(WaitForFile(s.app + L"record.txt", 1.5));
  // The local copy before it and the rest of the roaming copy stay.
  EXPECT_EQ(Snapshot(s.app + L"portable\\local\\cura\\"), Snapshot(s.local + L"cura\\"));
  EXPECT_TRUE(Exists(s.app + L"portable\\roaming\\cura\\5.4\\cura.cfg"));
  EXPECT_TRUE(Exists(s.roaming + L"cura\\locked.cfg"));

  // The next start is no first run: no copy is retried, Cura starts.
  r = RunIn(s);
  EXPECT_TRUE(r.messages.empty());
  TargetRecord rec;
  EXPECT_TRUE(ReadTargetRecord(s.app, &rec));
  EXPECT_FALSE(Exists(s.app + L"portable\\roaming\\cura\\locked.cfg"));
}

TEST(Launcher, StartedThroughAnExtendedLengthPath) {
  Scene s = MakeScene(L"extended_prefix", {L"Cura.exe"});
  RunResult r = RunProgram(L"\\\\?\\" + s.app + L"Norbeck.exe", L"x", s.root, s.env);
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
  Scene s = MakeScene(L"long_path", {L"Ultimaker-Cura.exe"}, deep);
  ASSERT_LT((s.app + L"Ultimaker-Cura.exe").size(), 260u);
  std::wstring data = L"cura\\" + std::wstring(40, L'd') + L"\\" + std::wstring(40, L'e') + L"\\";
  ASSERT_TRUE(MakeFolders(s.roaming + data));
  ASSERT_TRUE(WriteBytes(s.roaming + data + L"machine.cfg", "deep"));
  ASSERT_GT((s.app + L"portable\\roaming\\" + data + L"machine.cfg").size(), 300u);
  RunResult r = RunIn(s, L"\"a model.stl\"");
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
