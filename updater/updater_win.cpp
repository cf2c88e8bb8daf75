#include <windows.h>
#include <mmsystem.h>

#include <map>
#include <string>

#include "parameters.h"
#include "path_text.h"
#include "process.h"
#include "system.h"
#include "update_query.h"
#include "updater.h"

namespace norbeck {

void UpdaterMain() {
  // Named before the pause, so it names the moment the updater started.
  const std::wstring packagePath =
      TempFolder() + L"update-" + std::to_wstring(CurrentDateValue()) + L".zip";

  std::map<std::wstring, std::wstring> parameters = ReadUpdaterParameters(JoinArguments());
  const std::wstring path = parameters[L"path"];
  const std::wstring url = parameters[L"url"];
  if (path.empty() || url.empty()) return;
  // A relative folder would be taken from the updater's working folder, the
  // temporary folder, and the package would land there.
  if (!IsAbsolutePath(path)) return;

  const std::wstring pause = parameters[L"pause"];
  if (!pause.empty()) {
    timeBeginPeriod(1);
    Sleep(PauseMilliseconds(pause));
    timeEndPeriod(1);
  }
  QueryUpdateService(url, path, packagePath);
}

}  // namespace norbeck

int wmain() {
  // The updater runs from the shared temporary folder, where anybody may
  // drop a DLL; libraries come from the system folder only. Looked up at run
  // time because Windows 7 without KB2533623 lacks the call.
  typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto setDirectories = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
                               GetProcAddress(kernel, "SetDefaultDllDirectories")))
                         : nullptr;
  if (setDirectories) setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  norbeck::UpdaterMain();
  return 0;
}
