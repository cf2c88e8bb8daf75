// The least a launcher can do: start "Cura.exe" beside itself with its own
// arguments and end. Norbeck's start is measured against this, so that the
// comparison shows what Norbeck adds, not what a second process start costs.
#include <windows.h>

#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::vector<wchar_t> self(32768);
  const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  std::wstring folder(self.data(), n);
  folder.erase(folder.find_last_of(L'\\') + 1);
  const std::wstring target = folder + L"Cura.exe";

  // Everything after the program name in our own command line goes on as it is.
  const wchar_t* rest = GetCommandLineW();
  bool quoted = false;
  for (; *rest && (quoted || (*rest != L' ' && *rest != L'\t')); ++rest)
    if (*rest == L'"') quoted = !quoted;
  std::wstring line = L"\"" + target + L"\"" + rest;
  std::vector<wchar_t> cmd(line.begin(), line.end());
  cmd.push_back(0);

  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (CreateProcessW(target.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     folder.c_str(), &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  ExitProcess(0);
}
