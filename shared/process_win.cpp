#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <vector>

#include "cmdline.h"
#include "process.h"

namespace norbeck {

std::wstring OwnCommandLine() {
  const wchar_t* line = GetCommandLineW();
  return line ? std::wstring(line) : std::wstring();
}

int CountArguments() { return CountArguments(OwnCommandLine()); }
std::wstring GetArgument(int index) { return GetArgument(OwnCommandLine(), index); }
std::wstring JoinArguments() { return JoinArguments(OwnCommandLine()); }

static WORD ShowState(ShowMode mode) { return mode == ShowMode::Hidden ? SW_HIDE : SW_SHOWNORMAL; }

int StartProgramWithoutShell(const std::wstring& program, const std::wstring& parameters,
                             const std::wstring& workingFolder, ShowMode mode) {
  std::wstring line = (!program.empty() && program[0] == L'"')
                          ? program
                          : L"\"" + program + L"\"";
  if (!parameters.empty()) line += L" " + parameters;
  // CreateProcessW may write into the command line, so it gets its own copy.
  std::vector<wchar_t> buffer(line.begin(), line.end());
  buffer.push_back(L'\0');

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = ShowState(mode);
  DWORD flags = NORMAL_PRIORITY_CLASS;
  if (mode == ShowMode::Hidden) flags |= CREATE_NEW_CONSOLE;
  PROCESS_INFORMATION info = {};
  const wchar_t* folder = workingFolder.empty() ? nullptr : workingFolder.c_str();
  if (CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, flags,
                     nullptr, folder, &startup, &info)) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return 1;
  }
  return 0;
}

int StartProgram(const std::wstring& program, const std::wstring& parameters,
                 const std::wstring& workingFolder, ShowMode mode) {
  if (StartProgramWithoutShell(program, parameters, workingFolder, mode)) return 1;

  std::wstring shellFolder = workingFolder;
  if (shellFolder.empty()) {
    size_t slash = program.rfind(L'\\');
    if (slash != std::wstring::npos && slash != 0)
      shellFolder = program.substr(0, slash + 1);
  }
  // The shell is loaded only for this rare fallback: a launcher that imports
  // shell32 and COM pays for loading them on every start, before Cura starts.
  HMODULE shell32 = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  HMODULE ole32 = LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!shell32 || !ole32) {
    if (shell32) FreeLibrary(shell32);
    if (ole32) FreeLibrary(ole32);
    return 0;
  }
  auto shellExecuteEx = reinterpret_cast<BOOL(WINAPI*)(SHELLEXECUTEINFOW*)>(
      reinterpret_cast<void*>(GetProcAddress(shell32, "ShellExecuteExW")));
  auto coInitialize = reinterpret_cast<HRESULT(WINAPI*)(void*)>(
      reinterpret_cast<void*>(GetProcAddress(ole32, "CoInitialize")));
  // The shell may hand the start to COM objects on this thread.
  HRESULT com = coInitialize ? coInitialize(nullptr) : E_FAIL;

  SHELLEXECUTEINFOW shell = {};
  shell.cbSize = sizeof(shell);
  shell.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  shell.lpFile = program.c_str();
  shell.lpParameters = parameters.c_str();
  shell.lpDirectory = shellFolder.empty() ? nullptr : shellFolder.c_str();
  shell.nShow = ShowState(mode);
  BOOL started = shellExecuteEx ? shellExecuteEx(&shell) : FALSE;
  if (started && shell.hProcess) CloseHandle(shell.hProcess);
  auto coUninitialize = reinterpret_cast<void(WINAPI*)()>(
      reinterpret_cast<void*>(GetProcAddress(ole32, "CoUninitialize")));
  if (SUCCEEDED(com) && coUninitialize) coUninitialize();
  FreeLibrary(shell32);
  FreeLibrary(ole32);
  return started ? 1 : 0;
}

}  // namespace norbeck
