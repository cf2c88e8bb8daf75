#include "edge_win.h"

#include <delayimp.h>

#include <string>

#include "system.h"

namespace {

// Every DLL that is loaded on first use comes from the system folder by its
// full path, so a DLL of the same name in the program's own folder (the
// shared temporary folder, for the updater) is never taken, even where the
// default DLL directories cannot be set.
FARPROC WINAPI LoadFromSystemFolder(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
  std::wstring path = norbeck::AskText([](wchar_t* buffer, DWORD capacity) {
    return GetSystemDirectoryW(buffer, capacity);
  });
  if (path.empty()) return nullptr;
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
  const auto setDirectories = norbeck::SystemFunction<BOOL(WINAPI*)(DWORD)>(
      GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  if (setDirectories) setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace norbeck
