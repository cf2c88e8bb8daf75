// The small toolkit every Win32 edge of both programs is written with: the
// owning handle types, the failure report, the "ask the size, allocate, ask
// again" helper, the text converter and the lookup of system functions that
// are bound at run time. Portable code never includes this.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

#include "owned.h"
#include "system_error.h"

namespace norbeck {

// ---- Owning handle types ----------------------------------------------------

// CreateFileW and friends: files and folders opened as files.
struct FileKind {
  using Handle = HANDLE;
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static bool Close(HANDLE handle) { return CloseHandle(handle) != FALSE; }
};
using UniqueFile = Owned<FileKind>;

// Kernel objects whose "none" is null: processes, threads, mutexes.
struct KernelObjectKind {
  using Handle = HANDLE;
  static HANDLE Invalid() { return nullptr; }
  static bool Close(HANDLE handle) { return CloseHandle(handle) != FALSE; }
};
using UniqueKernelObject = Owned<KernelObjectKind>;

// FindFirstFileW / FindFirstFileExW searches.
struct FindKind {
  using Handle = HANDLE;
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static bool Close(HANDLE handle) { return FindClose(handle) != FALSE; }
};
using UniqueFind = Owned<FindKind>;

// Modules loaded with LoadLibraryExW.
struct ModuleKind {
  using Handle = HMODULE;
  static HMODULE Invalid() { return nullptr; }
  static bool Close(HMODULE module) { return FreeLibrary(module) != FALSE; }
};
using UniqueModule = Owned<ModuleKind>;

// ---- Failures ---------------------------------------------------------------

// Stores the last error as the cause (see system_error.h) and returns
// `result`, so a failing path reads `return Failed(cause, 0);`. Owned handles
// are closed after the return value is made, so their clean-up cannot change
// the code first. A code of 0 (the refusal was not the system's) is not
// stored.
template <typename T>
T Failed(SystemError* cause, DWORD code, T result) {
  if (cause && code != ERROR_SUCCESS) cause->code = code;
  return result;
}

// The same with the last error read now.
template <typename T>
T Failed(SystemError* cause, T result) {
  return Failed(cause, GetLastError(), result);
}

// ---- Ask the size, allocate, ask again --------------------------------------

// For the calls that return the text's length when it fit and the size they
// need (with the terminating zero) when it did not, 0 on failure:
// GetTempPathW, GetLongPathNameW, GetEnvironmentVariableW, GetFullPathNameW,
// GetFinalPathNameByHandleW, GetSystemDirectoryW. `ask(buffer, capacity)`
// makes the call. The text may grow between two calls (a variable set by
// another thread), hence a few rounds. "" with the cause when the call fails.
typedef DWORD (*AskFunction)(void* context, wchar_t* buffer, DWORD capacity);
std::wstring AskTextWith(AskFunction ask, void* context, SystemError* cause);

template <typename Ask>
std::wstring AskText(Ask ask, SystemError* cause = nullptr) {
  // The loop exists once; each caller adds only this small forwarder.
  return AskTextWith(
      [](void* context, wchar_t* buffer, DWORD capacity) -> DWORD {
        return (*static_cast<Ask*>(context))(buffer, capacity);
      },
      &ask, cause);
}

// ---- Text conversion --------------------------------------------------------

// Wide text to bytes in a code page (CP_UTF8 unless said), and back, by the
// system's rules (a sequence that cannot be converted becomes U+FFFD or the
// code page's default character). "" for "" and when the system refuses.
std::string BytesFromWide(const std::wstring& text, UINT codePage = CP_UTF8);
std::wstring WideFromBytes(const char* bytes, size_t size, UINT codePage = CP_UTF8);
inline std::wstring WideFromBytes(const std::string& bytes, UINT codePage = CP_UTF8) {
  return WideFromBytes(bytes.data(), bytes.size(), codePage);
}

// ---- System functions bound at run time -------------------------------------

// `name` from a loaded module as a function of type `Function`; null when the
// module is null or lacks it.
template <typename Function>
Function SystemFunction(HMODULE module, const char* name) {
  if (!module) return nullptr;
  // GetProcAddress gives a generic function pointer; the cast through void*
  // is how the loader's answer becomes the real type.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A system DLL loaded from the system folder only, for functions that are
// used too rarely to import (each import costs every start).
inline UniqueModule LoadSystemModule(const wchar_t* name) {
  return UniqueModule(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

}  // namespace norbeck
