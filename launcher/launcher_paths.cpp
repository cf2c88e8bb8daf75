/*
 * Derives every launcher folder from the module path and the environment values: the real data
 * folders with a backslash appended, and the portable tree under the launcher folder with its
 * roaming and local subfolders. It only joins text and touches no file.
 */
#include "launcher_paths.h"

#include "path_text.h"

namespace norbeck {

LauncherPaths MakeLauncherPaths(const std::wstring& modulePath,
                                const std::wstring& localAppData,
                                const std::wstring& appData,
                                const std::wstring& tempFolder) {
  LauncherPaths p;
  p.launcherFile = StripExtendedPrefix(modulePath);
  p.launcherBaseName = BaseNameWithoutExtension(FileNameOfPath(p.launcherFile));
  p.realLocalAppData = localAppData + L"\\";
  p.realAppData = appData + L"\\";
  // A slash counts as a separator, but every folder member ends in a backslash.
  std::wstring folder = FolderOfPath(p.launcherFile);
  if (!folder.empty()) folder.back() = L'\\';
  p.launcherFolder = folder;
  p.portableRoot = p.launcherFolder + L"portable\\";
  p.portableRoaming = p.portableRoot + L"roaming\\";
  p.portableLocal = p.portableRoot + L"local\\";
  p.tempFolder = tempFolder;
  return p;
}

}  // namespace norbeck
