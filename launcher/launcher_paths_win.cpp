#include <windows.h>

#include <vector>

#include "launcher_paths.h"
#include "system.h"

namespace norbeck {

static std::wstring ModulePath() {
  // Grown until the whole path fits: a launcher deeper than the classic
  // limit still knows exactly where it lies.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD got = GetModuleFileNameW(nullptr, buffer.data(),
                                   static_cast<DWORD>(buffer.size()));
    if (got == 0) return L"";
    if (got < buffer.size()) return std::wstring(buffer.data(), got);
    if (buffer.size() >= 32768) return L"";
    buffer.resize(buffer.size() * 2);
  }
}

LauncherPaths ComputeLauncherPaths() {
  return MakeLauncherPaths(ModulePath(), GetEnvironment(L"LOCALAPPDATA"),
                           GetEnvironment(L"APPDATA"), TempFolder());
}

}  // namespace norbeck
