#pragma once
#include <string>

namespace norbeck {

// The launcher's folder set, computed once at start-up. Every folder member
// ends with a backslash.
struct LauncherPaths {
  std::wstring launcherFile;
  std::wstring launcherFolder;
  std::wstring launcherBaseName;
  std::wstring realLocalAppData;
  std::wstring realAppData;
  std::wstring portableRoot;
  std::wstring portableRoaming;
  std::wstring portableLocal;
  std::wstring tempFolder;
};

// Pure part: everything that follows from the module path and the two
// environment values as read at start-up.
LauncherPaths MakeLauncherPaths(const std::wstring& modulePath,
                                const std::wstring& localAppData,
                                const std::wstring& appData,
                                const std::wstring& tempFolder);

// Reads the module path, the environment and the temporary folder.
LauncherPaths ComputeLauncherPaths();

}  // namespace norbeck
