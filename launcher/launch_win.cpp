#include <windows.h>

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

namespace norbeck {

static void Show(const Message& m) {
  // user32 is loaded only when there is something to say: importing it
  // costs every start noticeable time before Cura even begins to start.
  HMODULE user32 = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!user32) return;
  auto messageBox = reinterpret_cast<int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT)>(
      reinterpret_cast<void*>(GetProcAddress(user32, "MessageBoxW")));
  if (messageBox) messageBox(nullptr, m.text.c_str(), MessageTitle(), MB_OK | m.type);
  FreeLibrary(user32);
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
  if (HandOffDue(settings.update, CurrentDateValue()))
    UpdateHandOff(paths, settings, ProductInfo(L"apiurl", L""));
}

}  // namespace norbeck
