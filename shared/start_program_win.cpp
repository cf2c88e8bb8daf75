// Starting other programs. Apart from the command-line queries in
// process_win.cpp so that a program that starts nothing (the updater) links
// none of it.
#include "edge_win.h"

#include <objbase.h>
#include <shellapi.h>

#include <vector>

#include "process.h"

namespace norbeck {

static WORD ShowState(ShowMode mode) { return mode == ShowMode::Hidden ? SW_HIDE : SW_SHOWNORMAL; }

int StartProgramWithoutShell(const std::wstring& program, const std::wstring& parameters,
                             const std::wstring& workingFolder, ShowMode mode, SystemError* cause) {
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
  if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, flags, nullptr, folder,
                      &startup, &info))
    return Failed(cause, 0);
  UniqueKernelObject thread(info.hThread), process(info.hProcess);
  return 1;
}

int StartProgram(const std::wstring& program, const std::wstring& parameters,
                 const std::wstring& workingFolder, ShowMode mode, SystemError* cause) {
  if (StartProgramWithoutShell(program, parameters, workingFolder, mode, cause)) return 1;

  std::wstring shellFolder = workingFolder;
  if (shellFolder.empty()) {
    size_t slash = program.rfind(L'\\');
    if (slash != std::wstring::npos && slash != 0)
      shellFolder = program.substr(0, slash + 1);
  }
  // The shell is loaded only for this rare fallback: a launcher that imports
  // shell32 and COM pays for loading them on every start, before Cura starts.
  const UniqueModule shell32 = LoadSystemModule(L"shell32.dll");
  const UniqueModule ole32 = LoadSystemModule(L"ole32.dll");
  const auto shellExecuteEx =
      SystemFunction<BOOL(WINAPI*)(SHELLEXECUTEINFOW*)>(shell32.Get(), "ShellExecuteExW");
  const auto coInitialize = SystemFunction<HRESULT(WINAPI*)(void*)>(ole32.Get(), "CoInitialize");
  const auto coUninitialize = SystemFunction<void(WINAPI*)()>(ole32.Get(), "CoUninitialize");
  if (!shellExecuteEx) return Failed(cause, 0);
  // The shell may hand the start to COM objects on this thread.
  const HRESULT com = coInitialize ? coInitialize(nullptr) : E_FAIL;

  SHELLEXECUTEINFOW shell = {};
  shell.cbSize = sizeof(shell);
  shell.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  shell.lpFile = program.c_str();
  shell.lpParameters = parameters.c_str();
  shell.lpDirectory = shellFolder.empty() ? nullptr : shellFolder.c_str();
  shell.nShow = ShowState(mode);
  const bool started = shellExecuteEx(&shell) != FALSE;
  const DWORD code = started ? ERROR_SUCCESS : GetLastError();
  UniqueKernelObject process(shell.hProcess);
  if (SUCCEEDED(com) && coUninitialize) coUninitialize();
  return started ? 1 : Failed(cause, code, 0);
}

}  // namespace norbeck
