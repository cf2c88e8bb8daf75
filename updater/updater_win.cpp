#include <windows.h>

#include <map>
#include <string>

#include "parameters.h"
#include "path_text.h"
#include "process.h"
#include "read_number.h"
#include "system.h"
#include "update_query.h"
#include "updater.h"

namespace norbeck {

void UpdaterMain() {
  // Named before the pause, so it names the moment the updater started.
  const std::wstring packagePath =
      TempFolder() + L"update-" + NumberText(CurrentDateValue()) + L".zip";

  std::map<std::wstring, std::wstring> parameters = ReadUpdaterParameters(JoinArguments());
  const std::wstring path = parameters[L"path"];
  const std::wstring url = parameters[L"url"];
  if (path.empty() || url.empty()) return;
  // A relative folder would be taken from the updater's working folder, the
  // temporary folder, and the package would land there.
  if (!IsAbsolutePath(path)) return;

  const std::wstring pause = parameters[L"pause"];
  // A pause of seconds needs no finer timer: the default tick of about 16 ms
  // is close enough, and winmm stays unloaded.
  if (!pause.empty()) Sleep(PauseMilliseconds(pause));
  QueryUpdateService(url, path, packagePath);
}

}  // namespace norbeck

int wmain() {
  // Statically imported are only DLLs Windows protects; everything else is
  // loaded on first use, after this, from the system folder. The updater
  // runs from the shared temporary folder, where anybody may drop a DLL.
  norbeck::UseSystemDllsOnly();
  // Windows takes the DLLs that a system DLL imports from the system folder
  // once the search is restricted. Wine (8) does not for the TLS provider
  // that secur32 loads by name: its crypt32 import came from this folder.
  // With crypt32 loaded from the system folder first, both behave the same.
  LoadLibraryExW(L"crypt32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  norbeck::UpdaterMain();
  return 0;
}
