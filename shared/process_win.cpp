#include <windows.h>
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

int StartProgram(const std::wstring& program, const std::wstring& parameters,
                 const std::wstring& workingFolder, ShowMode mode) {
  std::wstring line = (!program.empty() && program[0] == L'"')
                          ? program
                          : L"\"" + program + L"\"";
  if (!parameters.empty()) line += L" " + parameters;
  // CreateProcessW may write into the command line, so it gets its own copy.
  std::vector<wchar_t> buffer(line.begin(), line.end());
  buffer.push_back(L'\0');

  const WORD show = mode == ShowMode::Hidden ? SW_HIDE : SW_SHOWNORMAL;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show;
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

  std::wstring shellFolder = workingFolder;
  if (shellFolder.empty()) {
    size_t slash = program.rfind(L'\\');
    if (slash != std::wstring::npos && slash != 0)
      shellFolder = program.substr(0, slash + 1);
  }
  SHELLEXECUTEINFOW shell = {};
  shell.cbSize = sizeof(shell);
  shell.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  shell.lpFile = program.c_str();
  shell.lpParameters = parameters.c_str();
  shell.lpDirectory = shellFolder.empty() ? nullptr : shellFolder.c_str();
  shell.nShow = show;
  if (!ShellExecuteExW(&shell)) return 0;
  if (shell.hProcess) CloseHandle(shell.hProcess);
  return 1;
}

}  // namespace norbeck
