// Stands in for Ultimaker Cura in the tests: records exactly what the program
// it replaces would see, beside itself in "record.txt".
#include <windows.h>
#include <shellapi.h>

#include <string>

static std::string Utf8(const std::wstring& w) {
  if (w.empty()) return "";
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), &s[0], n, nullptr, nullptr);
  return s;
}

static std::wstring Env(const wchar_t* name) {
  wchar_t buffer[32768];
  DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return L"<unset>";
  return std::wstring(buffer, n);
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::wstring record;
  record += L"cmdline=" + std::wstring(GetCommandLineW()) + L"\n";
  wchar_t cwd[32768];
  DWORD n = GetCurrentDirectoryW(32768, cwd);
  record += L"cwd=" + std::wstring(cwd, n) + L"\n";
  record += L"APPDATA=" + Env(L"APPDATA") + L"\n";
  record += L"LOCALAPPDATA=" + Env(L"LOCALAPPDATA") + L"\n";
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  record += L"argc=" + std::to_wstring(argc - 1) + L"\n";
  for (int i = 1; i < argc; ++i) record += L"arg=" + std::wstring(argv[i]) + L"\n";
  LocalFree(argv);

  // Tests that start Cura several times at once count the starts here: the
  // record below keeps only the last one.
  const std::wstring starts = Env(L"STANDIN_STARTS");
  if (starts != L"<unset>") {
    HANDLE mark = CreateFileW((starts + L"\\started-" + std::to_wstring(GetCurrentProcessId())).c_str(),
                              GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
  }

  wchar_t self[32768];
  DWORD len = GetModuleFileNameW(nullptr, self, 32768);
  std::wstring folder(self, len);
  folder = folder.substr(0, folder.find_last_of(L"\\/") + 1);
  std::wstring tmp = folder + L"record.tmp";
  std::string bytes = Utf8(record);
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
  CloseHandle(h);
  // Renamed only when complete, so a waiting test never reads half a record.
  MoveFileExW(tmp.c_str(), (folder + L"record.txt").c_str(), MOVEFILE_REPLACE_EXISTING);
  return 0;
}
