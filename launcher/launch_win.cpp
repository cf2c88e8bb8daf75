#include "cmdline.h"
#include "files/build_info.h"
#include "files/settings.h"
#include "fs.h"
#include "handoff.h"
#include "identity/product_info.h"
#include "launch.h"
#include "launcher_paths.h"
#include "messages.h"
#include "process.h"
#include "system.h"
#include "target_table.h"
#include "edge_win.h"

namespace norbeck {

static void Show(const Message& m) {
  // user32 is loaded only when there is something to say: importing it
  // costs every start noticeable time before Cura even begins to start.
  const UniqueModule user32 = LoadSystemModule(L"user32.dll");
  const auto messageBox =
      SystemFunction<int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT)>(user32.Get(), "MessageBoxW");
  if (messageBox) messageBox(nullptr, m.text.c_str(), MessageTitle(), MB_OK | m.type);
}

// Copies one real data folder into its portable place. A missing source is
// no failure; a failed copy names the source to the user.
static bool MigrateFolder(const std::wstring& source, const std::wstring& destination) {
  if (CheckPathKind(source, L"directory") != 1) return true;
  if (CopyFolderTree(source, destination)) return true;
  Show(MessageCopyFailed(source));
  return false;
}

// Returns false when the run must end without the update hand-off.
static bool Launch(const LauncherPaths& paths, const TargetProgram& target) {
  // Tested before anything is created: only the very first start migrates.
  const bool firstRun = CheckPathKind(paths.portableRoot, L"directory") != 1;
  if (!CreateFolderChain(paths.portableRoaming) || !CreateFolderChain(paths.portableLocal)) {
    Show(MessageCannotCreateFolder());
    return false;
  }
  if (firstRun) {
    if (!MigrateFolder(paths.realLocalAppData + target.localDataFolderName,
                       paths.portableLocal + target.localDataFolderName))
      return false;
    if (!MigrateFolder(paths.realAppData + target.roamingDataFolderName,
                       paths.portableRoaming + target.roamingDataFolderName))
      return false;
  }
  SetEnvironmentVariableW(L"APPDATA", paths.portableRoaming.c_str());
  SetEnvironmentVariableW(L"LOCALAPPDATA", paths.portableLocal.c_str());
  StartProgram(paths.launcherFolder + target.executableName,
               JoinArgumentsForChild(OwnCommandLine()), paths.launcherFolder,
               ShowMode::Normal);
  return true;
}

// Two launchers started at the same moment (a double-click twice) are both
// due: each would write updater.exe and start it, the second deleting and
// rewriting the file the first is about to start, and two updaters would
// run over one folder. Only the holder of this lock hands over; a launcher
// that finds it taken leaves the hand-off to the other one. Once the first
// updater runs, its file cannot be deleted, so a later hand-off stops there.
class HandOffLock {
 public:
  HandOffLock() : lock_(CreateMutexW(nullptr, FALSE, L"Local\\Norbeck.UpdateHandOff")) {
    if (!lock_) {
      held_ = true;  // no lock to be had: hand over as a lone launcher would
      return;
    }
    const DWORD got = WaitForSingleObject(lock_.Get(), 0);
    held_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
  }
  ~HandOffLock() {
    if (lock_ && held_) ReleaseMutex(lock_.Get());
  }
  HandOffLock(const HandOffLock&) = delete;
  HandOffLock& operator=(const HandOffLock&) = delete;
  bool held() const { return held_; }

 private:
  UniqueKernelObject lock_;
  bool held_ = false;
};

void RunLauncher() {
  InfoMapSetUp();
  const LauncherPaths paths = ComputeLauncherPaths();
  // One second in the past, so a launcher without a settings file is due.
  st_settings settings;
  settings.update.timestamp = CurrentDateValue() - 1;
  LoadSettings(SettingsPath(paths), settings);

  ProductInfo(L"name", L"Norbeck");
  const std::vector<TargetProgram> table = TargetProgramTable();

  if (GetArgument(0) == L"buildinfo") {
    WriteBuildInfo(paths.launcherBaseName);
    return;
  }

  std::wstring missingFiles;
  for (const TargetProgram& target : table) {
    if (QueryFileSize(paths.launcherFolder + target.executableName) <= 0) {
      missingFiles += target.executableName + L"\r\n";
      continue;
    }
    missingFiles.clear();
    if (!Launch(paths, target)) return;
    break;
  }
  if (!missingFiles.empty()) Show(MessageTargetMissing(missingFiles));
  // The URL is only worked out when a hand-off is due (see ProductInfo); the
  // hand-off tests the schedule again itself.
  if (HandOffDue(settings.update, CurrentDateValue())) {
    const HandOffLock lock;
    if (lock.held()) UpdateHandOff(paths, settings, ProductInfo(L"apiurl", L""));
  }
}

}  // namespace norbeck
