#include "launcher_paths.h"
#include "system.h"
#include "edge_win.h"

namespace norbeck {

static std::wstring ModulePath() {
  // A launcher deeper than the classic limit still knows exactly where it
  // lies. GetModuleFileNameW does not say the size it needs, only that the
  // buffer was filled; asking for the longest path Windows has is enough.
  return AskText([](wchar_t* buffer, DWORD capacity) {
    const DWORD got = GetModuleFileNameW(nullptr, buffer, capacity);
    return got < capacity ? got : static_cast<DWORD>(32768);
  });
}

LauncherPaths ComputeLauncherPaths() {
  return MakeLauncherPaths(ModulePath(), GetEnvironment(L"LOCALAPPDATA"),
                           GetEnvironment(L"APPDATA"), TempFolder());
}

}  // namespace norbeck
