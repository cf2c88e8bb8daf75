#include <windows.h>
#include <delayimp.h>

#include <string>

#include "system.h"

namespace {

typedef BOOL(WINAPI* SetDefaultDllDirectoriesFn)(DWORD);

// Every DLL that is loaded on first use comes from the system folder by its
// full path, so a DLL of the same name in the program's own folder (the
// shared temporary folder, for the updater) is never taken, even where the
// default DLL directories cannot be set.
FARPROC WINAPI LoadFromSystemFolder(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  std::wstring path(folder, length);
  path += L'\\';
  for (const char* c = info->szDll; *c; ++c) path += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  // The DLL's own dependencies are looked up in the system folder too; the
  // older flag is for systems without the search flags.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
    module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return reinterpret_cast<FARPROC>(module);
}

}  // namespace

extern "C" {
PfnDliHook __pfnDliNotifyHook2 = LoadFromSystemFolder;
}

namespace norbeck {

void UseSystemDllsOnly() {
  // Looked up at run time: Windows 7 without KB2533623 lacks the call. There
  // the hook above still keeps the delay-loaded DLLs to the system folder.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto setDirectories =
      kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                   reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
             : nullptr;
  if (setDirectories) setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace norbeck
