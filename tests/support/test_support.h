// Helpers for tests that run under Wine: scratch folders, files, and running
// the real launcher with a bounded wait while watching for its message boxes.
#pragma once
#include <windows.h>

#include <map>
#include <string>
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

// Makes `link` a symbolic link to `target` (a folder when `folder`): the
// platform's own call where it works, otherwise (Wine 8, whose call creates
// nothing) a Unix symbolic link made with ln. False when neither is possible.
bool MakeLink(const std::wstring& link, const std::wstring& target, bool folder);
// Removes a link made by MakeLink, never what it points to.
void RemoveLink(const std::wstring& link);

}  // namespace testing_support
