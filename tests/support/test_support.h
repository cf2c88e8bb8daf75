// Helpers for tests that run under Wine: scratch folders, files, and running
// the real launcher with a bounded wait while watching for its message boxes.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

std::wstring Widen(const std::string& s);
std::string Narrow(const std::wstring& w);

// A Unix path of the build as Wine sees it (drive Z: maps to /).
std::wstring FromUnix(const std::string& unixPath);

std::wstring BuiltNorbeck();
std::wstring BuiltStandIn();

// A read-only file system holding Norbeck.exe and Cura.exe, made by ctest.
std::wstring ReadOnlyStick();

// Removes a folder (ending in a backslash) with everything below it.
void RemoveTree(const std::wstring& folder);

// A fresh, empty scratch folder for one test, ending in a backslash.
std::wstring ScratchFolder(const std::wstring& name);

bool WriteBytes(const std::wstring& path, const std::string& bytes);
bool ReadBytes(const std::wstring& path, std::string* bytes);
bool IsFolder(const std::wstring& path);
bool Exists(const std::wstring& path);
bool MakeFolders(const std::wstring& path);  // like mkdir -p
bool CopyOne(const std::wstring& from, const std::wstring& to);

// Every file below a folder, relative path -> contents.
std::map<std::wstring, std::string> Snapshot(const std::wstring& folder);

struct SeenMessage {
  std::wstring title;
  std::wstring text;
  bool hasIcon = false;
};

struct RunResult {
  bool started = false;
  bool exited = false;  // within the deadline
  DWORD exitCode = 0xFFFFFFFF;
  std::vector<SeenMessage> messages;
};

// Environment changes for a run: a value of nullopt-like "\x01" unsets.
using EnvChanges = std::map<std::wstring, std::wstring>;
extern const wchar_t* const kUnset;

// Runs a program with the given raw command-line tail, working folder and
// environment changes; closes (with OK) every message box it shows, and
// gives up after `seconds`.
RunResult RunProgram(const std::wstring& exe, const std::wstring& arguments,
                     const std::wstring& workingFolder, const EnvChanges& env,
                     double seconds = 30);

// Starts `count` copies of the program back to back and watches them all
// like RunProgram (one result each, in start order).
std::vector<RunResult> RunProgramsTogether(const std::wstring& exe, const std::wstring& arguments,
                                           const std::wstring& workingFolder,
                                           const EnvChanges& env, int count, double seconds = 30);

// RunProgram for the launcher: it must start, end in time and exit with 0,
// whatever path its run takes.
RunResult RunLauncherToExit(const std::wstring& exe, const std::wstring& arguments,
                            const std::wstring& workingFolder, const EnvChanges& env);

// Waits, bounded, for a file to appear.
bool WaitForFile(const std::wstring& path, double seconds = 20);

// The stand-in target's record, parsed.
struct TargetRecord {
  std::wstring commandLine, cwd, appData, localAppData;
  std::vector<std::wstring> args;
};
bool ReadTargetRecord(const std::wstring& folder, TargetRecord* record,
                      double seconds = 20);

// Processes running from the image `image` (or, with `below`, from any
// image below the folder `image`), compared without letter case.
std::vector<DWORD> ProcessesRunning(const std::wstring& image, bool below = false);
// Ends them; returns how many there were.
int EndProcessesRunning(const std::wstring& image, bool below = false);

// What the launcher says when it stops before starting Cura.
extern const wchar_t kCannotCreateFolders[];
extern const wchar_t kTargetMissing[];
std::wstring CannotCopy(const std::wstring& folder);

// A settings file that switches the update check off.
extern const char kUpdateChecksOff[];

// How a launcher folder is laid out; the defaults are a Cura folder with
// Cura.exe, update checks off and the user's shared temporary folder.
struct LauncherSceneOptions {
  std::vector<std::wstring> targets{L"Cura.exe"};  // stand-ins beside the launcher
  std::wstring appFolder = L"Cura\\";  // below the scene's root
  std::wstring launcherName = L"Norbeck.exe";
  bool ownTemp = false;         // TMP and TEMP point into the scene
  bool updateChecksOff = true;  // else no settings file: the check is due
  std::wstring appAt;           // the Cura folder elsewhere (another volume)

  LauncherSceneOptions& Targets(std::vector<std::wstring> t) {
    targets = std::move(t);
    return *this;
  }
  LauncherSceneOptions& AppFolder(std::wstring f) {
    appFolder = std::move(f);
    return *this;
  }
  LauncherSceneOptions& LauncherName(std::wstring n) {
    launcherName = std::move(n);
    return *this;
  }
  LauncherSceneOptions& AppAt(std::wstring folder) {
    appAt = std::move(folder);
    return *this;
  }
  LauncherSceneOptions& OwnTemp() {
    ownTemp = true;
    return *this;
  }
  LauncherSceneOptions& UpdateChecksDue() {
    updateChecksOff = false;
    return *this;
  }
};

// A Cura folder holding the built launcher, with "real" user data folders
// beside it that the runs see as LOCALAPPDATA and APPDATA. Every folder
// ends in a backslash.
struct LauncherScene {
  std::wstring root;      // the scene's folder and the runs' current folder
  std::wstring app;       // the Cura folder
  std::wstring launcher;  // the launcher in it
  std::wstring temp;      // the scene's own temporary folder, or empty
  std::wstring local, roaming;
  std::wstring starts;    // where each stand-in start leaves a mark
  EnvChanges env;

  std::wstring settings() const;  // the launcher's settings file
  std::wstring updater() const { return temp + L"updater.exe"; }
  std::wstring record() const { return app + L"record.txt"; }
  // Runs the launcher to its end (RunLauncherToExit), with `extra` added to
  // the scene's environment.
  RunResult Run(const std::wstring& args = L"", const EnvChanges& extra = {}) const;
};

// In a fresh scratch folder `name`, or in the existing folder `root`.
LauncherScene MakeLauncherScene(const std::wstring& name,
                                const LauncherSceneOptions& options = LauncherSceneOptions());
LauncherScene MakeLauncherSceneIn(const std::wstring& root,
                                  const LauncherSceneOptions& options = LauncherSceneOptions());

// For after the launcher has exited: it started nothing. A program it
// started is in the process list from then on until it ends, and the
// stand-in leaves its record before it ends, so neither a process with its
// image below `app` or `alsoBelow`, nor a record in `app` may be seen.
// Whatever is found running is ended, so that it cannot outlive the test.
::testing::AssertionResult NothingStarted(const std::wstring& app,
                                          const std::vector<std::wstring>& alsoBelow = {});
// The same for a scene: its Cura folder, its root and its own temporary
// folder; nor may a stand-in have left its start mark, which it leaves even
// where it cannot write its record (a full stick).
::testing::AssertionResult NothingStarted(const LauncherScene& scene);

// Holds a file open without sharing, so no other process can read it.
class HeldOpen {
 public:
  explicit HeldOpen(const std::wstring& path);
  ~HeldOpen();
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// Makes `link` a symbolic link to `target` (a folder when `folder`): the
// platform's own call where it works, otherwise (Wine 8, whose call creates
// nothing) a Unix symbolic link made with ln. False when neither is possible.
bool MakeLink(const std::wstring& link, const std::wstring& target, bool folder);
// Removes a link made by MakeLink, never what it points to.
void RemoveLink(const std::wstring& link);

}  // namespace testing_support
