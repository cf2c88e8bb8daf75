#include "test_support.h"

#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "edge_win.h"
#include "path_text.h"

namespace testing_support {

// Fixtures may lie deeper than the classic path limit.
static std::wstring Api(const std::wstring& p) { return norbeck::ApiPath(p); }

// An EnvChanges value equal to this marker makes BuildEnvironment remove the variable from the
// child's environment instead of setting it.
const wchar_t* const kUnset = L"\x01";

std::wstring Widen(const std::string& s) { return norbeck::WideFromBytes(s); }

std::string Narrow(const std::wstring& w) { return norbeck::BytesFromWide(w); }

// Prefixes Z: and turns slashes into backslashes, so "/tmp/x" becomes "Z:\tmp\x", the drive under
// which Wine shows the Unix root by default.
std::wstring FromUnix(const std::string& unixPath) {
  std::wstring w = L"Z:" + Widen(unixPath);
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  return w;
}

std::wstring BuiltNorbeck() { return FromUnix(NORBECK_EXE); }
std::wstring BuiltStandIn() { return FromUnix(STANDIN_EXE); }
std::wstring ReadOnlyStick() { return FromUnix(RO_STICK_DIR) + L"\\"; }

// `folder` must end with a backslash, because names are appended to it directly. Attributes are
// reset first so read-only files and folders can be deleted. A missing folder is not an error:
// both the search and RemoveDirectoryW simply fail.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(Api((folder + L"*")).c_str(), &d);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = d.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring p = folder + name;
      SetFileAttributesW(Api(p).c_str(), FILE_ATTRIBUTE_NORMAL);
      if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(p + L"\\");
      else
        DeleteFileW(Api(p).c_str());
    } while (FindNextFileW(h, &d));
    FindClose(h);
  }
  RemoveDirectoryW(Api(folder).c_str());
}

// Any leftovers from an earlier run are removed, so each test starts empty. The trailing backslash
// lets callers append file names directly.
std::wstring ScratchFolder(const std::wstring& name) {
  std::wstring root = FromUnix(TEST_SCRATCH_ROOT) + L"\\";
  MakeFolders(root);
  std::wstring folder = root + name + L"\\";
  RemoveTree(folder);
  MakeFolders(folder);
  return folder;
}

// CREATE_ALWAYS truncates an existing file. An empty `bytes` leaves a zero-length file. The result
// is true only when every byte was written.
bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(Api(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
  CloseHandle(h);
  return ok && written == bytes.size();
}

// Sharing read and write lets a file still open in another process be read. Reading goes in 64 KiB
// chunks until ReadFile reports zero bytes, which is end of file.
bool ReadBytes(const std::wstring& path, std::string* bytes) {
  HANDLE h = CreateFileW(Api(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes->append(buffer, got);
  CloseHandle(h);
  return true;
}

bool IsFolder(const std::wstring& path) {
  DWORD a = GetFileAttributesW(Api(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// True for folders as well as files.
bool Exists(const std::wstring& path) {
  return GetFileAttributesW(Api(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Scanning starts at index 3 to skip the drive root "Z:\". Each prefix ending at a backslash or at
// the end is created if missing. For "Z:\a\b\" that creates "Z:\a", then "Z:\a\b", and the full
// string is then already a folder. The call stops with false at the first prefix that cannot be
// made, such as one that is a file.
bool MakeFolders(const std::wstring& path) {
  for (size_t i = 3; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == L'\\') {
      std::wstring prefix = path.substr(0, i);
      if (!IsFolder(prefix) && !CreateDirectoryW(Api(prefix).c_str(), nullptr)) return false;
    }
  }
  return true;
}

// FALSE lets the copy overwrite an existing `to`.
bool CopyOne(const std::wstring& from, const std::wstring& to) {
  return CopyFileW(Api(from).c_str(), Api(to).c_str(), FALSE) != 0;
}

// Keys are paths relative to `folder`. Folders get a trailing backslash and the value "<dir>", and
// files map to their bytes. A file that cannot be read maps to an empty string.
static void SnapshotInto(const std::wstring& folder, const std::wstring& rel,
                         std::map<std::wstring, std::string>* out) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(Api((folder + rel + L"*")).c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = d.cFileName;
    if (name == L"." || name == L"..") continue;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      (*out)[rel + name + L"\\"] = "<dir>";
      SnapshotInto(folder, rel + name + L"\\", out);
    } else {
      std::string bytes;
      ReadBytes(folder + rel + name, &bytes);
      (*out)[rel + name] = bytes;
    }
  } while (FindNextFileW(h, &d));
  FindClose(h);
}

// A missing or empty folder gives an empty map, which NothingStarted reads as "no start marks".
std::map<std::wstring, std::string> Snapshot(const std::wstring& folder) {
  std::map<std::wstring, std::string> out;
  SnapshotInto(folder, L"", &out);
  return out;
}

// Merges the current environment with `changes`. Keys are matched upper-cased because variable
// names differ only by case on Windows. The result is the double-null-terminated block
// CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT.
static std::vector<wchar_t> BuildEnvironment(const EnvChanges& changes) {
  std::map<std::wstring, std::wstring> vars;  // upper-cased key -> "Key=Value"
  wchar_t* block = GetEnvironmentStringsW();
  for (wchar_t* p = block; *p; p += wcslen(p) + 1) {
    std::wstring entry = p;
    // The search begins at index 1 so entries whose name itself starts with '=', such as
    // "=C:=C:\x", split at their second '='.
    size_t eq = entry.find(L'=', 1);
    if (eq == std::wstring::npos) continue;
    std::wstring key = entry.substr(0, eq);
    std::wstring upper = key;
    CharUpperW(&upper[0]);
    vars[upper] = entry;
  }
  FreeEnvironmentStringsW(block);
  for (const auto& [key, value] : changes) {
    std::wstring upper = key;
    CharUpperW(&upper[0]);
    if (value == kUnset)
      vars.erase(upper);
    else
      vars[upper] = key + L"=" + value;
  }
  std::vector<wchar_t> out;
  for (const auto& [upper, entry] : vars) {
    out.insert(out.end(), entry.begin(), entry.end());
    out.push_back(L'\0');
  }
  // The extra terminator ends the whole block after the last entry's own terminator.
  out.push_back(L'\0');
  return out;
}

struct FindBox {
  DWORD pid;
  HWND found;
};

// Stops the enumeration at the first visible window of class "#32770", the standard dialog class,
// that belongs to the wanted process id.
static BOOL CALLBACK FindBoxOfProcess(HWND hwnd, LPARAM lp) {
  FindBox* f = reinterpret_cast<FindBox*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (pid == f->pid && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(hwnd)) {
    f->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// Counts an icon only for a visible static control in icon style that actually holds an icon.
static BOOL CALLBACK FindIcon(HWND child, LPARAM lp) {
  wchar_t cls[64] = {};
  GetClassNameW(child, cls, 64);
  LONG style = GetWindowLongW(child, GWL_STYLE);
  if (_wcsicmp(cls, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
      IsWindowVisible(child) && SendMessageW(child, STM_GETICON, 0, 0) != 0) {
    *reinterpret_cast<bool*>(lp) = true;
    return FALSE;
  }
  return TRUE;
}

// Posting IDOK rather than sending it closes the box without waiting, so the polling loop
// continues at once.
static SeenMessage ReadAndClose(HWND box) {
  SeenMessage m;
  wchar_t buffer[8192] = {};
  GetWindowTextW(box, buffer, 8192);
  m.title = buffer;
  // 0xFFFF is the message text's control in the standard message box.
  buffer[0] = 0;
  GetDlgItemTextW(box, 0xFFFF, buffer, 8192);
  m.text = buffer;
  EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&m.hasIcon));
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  return m;
}

// The programs under test get the null device as their standard handles.
// Under Wine a child otherwise keeps the Unix descriptors of the test itself,
// and so does everything it starts (the updater, the console host of a hidden
// program): one of them still running after the test holds ctest's output
// pipe open, and ctest waits for it until the test's time is up.
static HANDLE NullDevice() {
  // Opened once and kept for the whole test program. The handle is inheritable so children receive
  // it. If opening fails, it is INVALID_HANDLE_VALUE and children start without it.
  static HANDLE device = [] {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, OPEN_EXISTING, 0, nullptr);
  }();
  return device;
}

// Result i belongs to the i-th start. A start that fails leaves that result with `started` false
// and a null process handle, which both later loops skip.
std::vector<RunResult> RunProgramsTogether(const std::wstring& exe, const std::wstring& arguments,
                                           const std::wstring& workingFolder,
                                           const EnvChanges& env, int count, double seconds) {
  std::vector<RunResult> results(count);
  std::wstring line = L"\"" + Api(exe) + L"\"";
  if (!arguments.empty()) line += L" " + arguments;
  std::vector<wchar_t> block = BuildEnvironment(env);
  std::vector<HANDLE> processes(count, nullptr);
  std::vector<DWORD> ids(count, 0);
  // Back to back, with nothing in between: a double-click twice.
  for (int i = 0; i < count; ++i) {
    std::vector<wchar_t> cmd(line.begin(), line.end());
    cmd.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    const HANDLE null = NullDevice();
    // Handle inheritance is turned on only when the null device is open, so nothing else of the
    // test is inherited otherwise.
    const bool quiet = null != INVALID_HANDLE_VALUE;
    if (quiet) {
      si.dwFlags = STARTF_USESTDHANDLES;
      si.hStdInput = si.hStdOutput = si.hStdError = null;
    }
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, quiet ? TRUE : FALSE,
                        CREATE_UNICODE_ENVIRONMENT, block.data(),
                        workingFolder.empty() ? nullptr : workingFolder.c_str(), &si, &pi))
      continue;
    results[i].started = true;
    CloseHandle(pi.hThread);
    processes[i] = pi.hProcess;
    ids[i] = pi.dwProcessId;
  }
  // A single deadline covers all the copies, counted from the moment the last one was started.
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds((long long)(seconds * 1000));
  std::vector<HWND> lastBox(count, nullptr);
  for (;;) {
    bool running = false;
    for (int i = 0; i < count; ++i) {
      if (!processes[i] || results[i].exited) continue;
      // One program waits 50 ms per turn. With several, each waits 10 ms so every process is
      // checked often.
      if (WaitForSingleObject(processes[i], count == 1 ? 50 : 10) == WAIT_OBJECT_0) {
        results[i].exited = true;
        continue;
      }
      running = true;
      FindBox f{ids[i], nullptr};
      EnumWindows(FindBoxOfProcess, reinterpret_cast<LPARAM>(&f));
      // `lastBox` keeps the same box, still closing after the posted IDOK, from being read twice.
      // A box with a different handle is recorded as a new message.
      if (f.found && f.found != lastBox[i]) {
        // Give the box a moment to fill in its text before reading it.
        Sleep(200);
        results[i].messages.push_back(ReadAndClose(f.found));
        lastBox[i] = f.found;
      }
    }
    // The loop ends when no started program is still running, or at the deadline.
    if (!running || std::chrono::steady_clock::now() >= deadline) break;
  }
  for (int i = 0; i < count; ++i) {
    if (!processes[i]) continue;
    // Programs still running are ended with exit code 99, so `exitCode` reads 99 for them.
    if (!results[i].exited) {
      TerminateProcess(processes[i], 99);
      WaitForSingleObject(processes[i], 5000);
    }
    GetExitCodeProcess(processes[i], &results[i].exitCode);
    CloseHandle(processes[i]);
  }
  return results;
}

RunResult RunProgram(const std::wstring& exe, const std::wstring& arguments,
                     const std::wstring& workingFolder, const EnvChanges& env,
                     double seconds) {
  return RunProgramsTogether(exe, arguments, workingFolder, env, 1, seconds)[0];
}

// EXPECT rather than ASSERT lets the caller still inspect messages and files after a launcher that
// hung or failed.
RunResult RunLauncherToExit(const std::wstring& exe, const std::wstring& arguments,
                            const std::wstring& workingFolder, const EnvChanges& env) {
  RunResult r = RunProgram(exe, arguments, workingFolder, env);
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.exited) << "the launcher did not end in time";
  EXPECT_EQ(r.exitCode, 0u);
  return r;
}

// Polls every 25 ms. The final check after the loop means a time of zero still looks once.
bool WaitForFile(const std::wstring& path, double seconds) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds((long long)(seconds * 1000));
  while (std::chrono::steady_clock::now() < deadline) {
    if (Exists(path)) return true;
    Sleep(25);
  }
  return Exists(path);
}

bool ReadTargetRecord(const std::wstring& folder, TargetRecord* record, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds((long long)(seconds * 1000));
  // The deadline set above also bounds the retry loop below, so a read that keeps failing stops
  // once it passes.
  if (!WaitForFile(folder + L"record.txt", seconds)) return false;
  // The stand-in renames its finished record into place; right then the name
  // can be seen before it can be opened, so a failed read is tried again.
  std::string bytes;
  while (!ReadBytes(folder + L"record.txt", &bytes)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Sleep(25);
  }
  std::wstring text = Widen(bytes);
  *record = TargetRecord();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    start = end + 1;
    // Splitting at the first '=' keeps values that contain '=', such as command lines, whole.
    // Lines without '=' and unknown keys such as "argc" are skipped.
    size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    std::wstring key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == L"cmdline") record->commandLine = value;
    else if (key == L"cwd") record->cwd = value;
    else if (key == L"APPDATA") record->appData = value;
    else if (key == L"LOCALAPPDATA") record->localAppData = value;
    else if (key == L"arg") record->args.push_back(value);
  }
  return true;
}

// Open handles, with their image paths, of the running processes whose
// image is `image` or, with `below`, lies below the folder `image`.
static std::vector<std::pair<HANDLE, std::wstring>> OpenRunning(const std::wstring& image,
                                                                bool below) {
  // The caller owns every returned handle and must close it. Only processes still running when
  // checked are kept, since a zero-time wait that times out means not yet exited.
  std::vector<std::pair<HANDLE, std::wstring>> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "no process list: " << GetLastError();
    return found;
  }
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  // With no separator, find_last_of gives npos, and npos + 1 is 0, so the whole string is the
  // name.
  const std::wstring name = image.substr(image.find_last_of(L"\\/") + 1);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // Without `below`, the snapshot's bare exe name filters first, so only likely matches are
    // opened. With `below`, every process is opened and its full path is compared as a prefix of
    // `image`.
    if (!below && _wcsicmp(entry.szExeFile, name.c_str()) != 0) continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE,
                                 FALSE, entry.th32ProcessID);
    if (!process) continue;
    wchar_t path[32768];
    DWORD size = 32768;
    // `size` is updated in place to the number of characters written, which sizes the stored path.
    const bool match =
        QueryFullProcessImageNameW(process, 0, path, &size) &&
        (below ? _wcsnicmp(path, image.c_str(), image.size()) == 0 : _wcsicmp(path, image.c_str()) == 0);
    if (match && WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
      found.emplace_back(process, std::wstring(path, size));
    else
      CloseHandle(process);
  }
  CloseHandle(snapshot);
  return found;
}

std::vector<DWORD> ProcessesRunning(const std::wstring& image, bool below) {
  std::vector<DWORD> ids;
  for (const auto& [process, path] : OpenRunning(image, below)) {
    ids.push_back(GetProcessId(process));
    CloseHandle(process);
  }
  return ids;
}

// Returns how many running processes were found, each of them having been sent TerminateProcess.
int EndProcessesRunning(const std::wstring& image, bool below) {
  const auto running = OpenRunning(image, below);
  for (const auto& [process, path] : running) {
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
  }
  return static_cast<int>(running.size());
}

const wchar_t kCannotCreateFolders[] =
    L"Can't create system directory\r\n\r\nMaybe the current folder is write protected?";
const wchar_t kTargetMissing[] =
    L"Can't find one of the files:\r\n\r\nUltimaker-Cura.exe\r\nCura.exe\r\n"
    L"\r\nMaybe it's not the Cura folder?";

std::wstring CannotCopy(const std::wstring& folder) {
  return L"Unable to copy existing folder \"" + folder +
         L"\" to destination!\r\n\r\nNo free disk space?";
}

// A settings file with `activated` 0, written into scenes so the launcher starts no updater.
const char kUpdateChecksOff[] =
    "<st_settings><update><activated>0</activated></update></st_settings>";

// Drops the trailing backslash so environment values look like normal folder paths.
static std::wstring NoSlash(const std::wstring& folder) {
  return folder.substr(0, folder.size() - 1);
}

// The launcher path with its extension replaced by ".xml", e.g. "app\X.exe" gives "app\X.xml".
std::wstring LauncherScene::settings() const {
  return launcher.substr(0, launcher.rfind(L'.')) + L".xml";
}

// Entries in `extra` override the scene's own variables. The launcher runs with the scene root as
// its working folder.
RunResult LauncherScene::Run(const std::wstring& args, const EnvChanges& extra) const {
  EnvChanges all = env;
  for (const auto& [key, value] : extra) all[key] = value;
  return RunLauncherToExit(launcher, args, root, all);
}

LauncherScene MakeLauncherScene(const std::wstring& name, const LauncherSceneOptions& options) {
  return MakeLauncherSceneIn(ScratchFolder(name), options);
}

LauncherScene MakeLauncherSceneIn(const std::wstring& root, const LauncherSceneOptions& options) {
  LauncherScene s;
  s.root = root;
  // `appAt` places the app folder anywhere, for example outside the scene root. Otherwise it is
  // `appFolder` under the root.
  s.app = options.appAt.empty() ? root + options.appFolder : options.appAt;
  s.launcher = s.app + options.launcherName;
  s.local = root + L"real\\Local\\";
  s.roaming = root + L"real\\Roaming\\";
  s.starts = root + L"starts\\";
  if (options.ownTemp) s.temp = root + L"temp\\";
  // `temp` stays empty without `ownTemp`, and empty entries are skipped here.
  for (const std::wstring& folder : {s.app, s.local, s.roaming, s.starts, s.temp}) {
    if (!folder.empty()) {
      EXPECT_TRUE(MakeFolders(folder)) << Narrow(folder);
    }
  }
  EXPECT_TRUE(CopyOne(BuiltNorbeck(), s.launcher));
  for (const auto& target : options.targets) {
    EXPECT_TRUE(CopyOne(BuiltStandIn(), s.app + target));
  }
  // Off unless a test is about the hand-off: an updater started from the
  // shared temporary folder would outlive the test.
  if (options.updateChecksOff) {
    EXPECT_TRUE(WriteBytes(s.settings(), kUpdateChecksOff));
  }
  s.env[L"LOCALAPPDATA"] = NoSlash(s.local);
  s.env[L"APPDATA"] = NoSlash(s.roaming);
  s.env[L"STANDIN_STARTS"] = NoSlash(s.starts);
  if (options.ownTemp) {
    s.env[L"TMP"] = NoSlash(s.temp);
    s.env[L"TEMP"] = NoSlash(s.temp);
  }
  return s;
}

static bool Below(const std::wstring& path, const std::wstring& folder) {
  return path.size() >= folder.size() && _wcsnicmp(path.c_str(), folder.c_str(), folder.size()) == 0;
}

::testing::AssertionResult NothingStarted(const std::wstring& app,
                                          const std::vector<std::wstring>& alsoBelow) {
  std::vector<std::wstring> folders;
  for (const std::wstring& folder : alsoBelow) {
    if (!folder.empty()) folders.push_back(folder);
  }
  if (std::none_of(folders.begin(), folders.end(),
                   [&](const std::wstring& f) { return Below(app, f); }))
    folders.push_back(app);
  std::wstring seen;
  for (const std::wstring& folder : folders) {
    for (const auto& [process, path] : OpenRunning(folder, true)) {
      seen += L"\n  running: " + path;
      TerminateProcess(process, 0);
      WaitForSingleObject(process, 5000);
      CloseHandle(process);
    }
  }
  if (Exists(app + L"record.txt")) seen += L"\n  the stand-in's record: " + app + L"record.txt";
  if (seen.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "something was started:" << Narrow(seen);
}

::testing::AssertionResult NothingStarted(const LauncherScene& scene) {
  ::testing::AssertionResult result = NothingStarted(scene.app, {scene.root, scene.temp});
  const auto marks = Snapshot(scene.starts);
  if (marks.empty()) return result;
  // A failure from the check above keeps its text, and the marks are appended after it.
  if (result) result = ::testing::AssertionFailure() << "something was started:";
  for (const auto& [name, bytes] : marks) result << "\n  start mark: " << Narrow(name);
  return result;
}

// Share mode 0 keeps other opens of the file out for as long as this object lives.
HeldOpen::HeldOpen(const std::wstring& path)
    : handle_(CreateFileW(Api(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {
}

// Closes the handle only when held() reports it open.
HeldOpen::~HeldOpen() {
  if (held()) CloseHandle(handle_);
}

// Starts a Unix program through Wine, which runs ELF files natively but hands
// back no process handle to wait on: callers wait for the program's effect.
static bool StartUnix(const std::wstring& program, const std::wstring& arguments) {
  std::wstring line = L"\"" + program + L"\" " + arguments;
  std::vector<wchar_t> cmd(line.begin(), line.end());
  cmd.push_back(0);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // Both handles are closed at once: the process is not waited on.
  if (!CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi))
    return false;
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  return true;
}

// Waits, bounded, until something is (or is no longer) at `path`.
static bool WaitForPresence(const std::wstring& path, bool present) {
  // 200 checks 25 ms apart bound the wait at about five seconds.
  for (int i = 0; i < 200; ++i) {
    if ((GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) == present) return true;
    Sleep(25);
  }
  return false;
}

static std::wstring UnixPath(const std::wstring& path) {
  // Only Z: paths convert. Anything else gives an empty string, which makes MakeLink and
  // RemoveLink skip the Unix route. Trailing slashes are dropped, but a lone "/" is kept.
  if (path.size() < 2 || (path[0] != L'Z' && path[0] != L'z') || path[1] != L':') return L"";
  std::wstring unix = path.substr(2);
  for (auto& c : unix)
    if (c == L'\\') c = L'/';
  while (unix.size() > 1 && unix.back() == L'/') unix.pop_back();
  return unix;
}

// The Win32 link counts only when reading the link's attributes afterwards succeeds. Otherwise "ln
// -sfn" replaces any existing link at that spot, and the call waits for the link to appear.
bool MakeLink(const std::wstring& link, const std::wstring& target, bool folder) {
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(), folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) &&
      GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES)
    return true;
  const std::wstring unixLink = UnixPath(link), unixTarget = UnixPath(target);
  if (unixLink.empty() || unixTarget.empty()) return false;
  return StartUnix(L"Z:\\bin\\ln", L"-sfn \"" + unixTarget + L"\" \"" + unixLink + L"\"") &&
         WaitForPresence(link, true);
}

// Tries "rm -f" first. If that cannot start, or the link is still there after the wait, the link
// is deleted as a file or else removed as a folder.
void RemoveLink(const std::wstring& link) {
  const std::wstring unixLink = UnixPath(link);
  if (!unixLink.empty() && StartUnix(L"Z:\\bin\\rm", L"-f \"" + unixLink + L"\"") &&
      WaitForPresence(link, false))
    return;
  if (!DeleteFileW(link.c_str())) RemoveDirectoryW(link.c_str());
}

}  // namespace testing_support
