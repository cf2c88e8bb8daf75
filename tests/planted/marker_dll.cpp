// Planted under the name of a system DLL beside a program: whoever loads it
// adds the name of its program to "<its file name>.loaded" beside it, so a
// test can see which program took a DLL from its folder instead of the
// system's.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH + 16];
  const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  lstrcatW(path, L".loaded");
  wchar_t program[MAX_PATH];
  const DWORD programLength = GetModuleFileNameW(nullptr, program, MAX_PATH);
  char line[4 * MAX_PATH + 2];
  int size = programLength ? WideCharToMultiByte(CP_UTF8, 0, program, static_cast<int>(programLength),
                                                 line, 4 * MAX_PATH, nullptr, nullptr)
                           : 0;
  line[size++] = '\n';
  HANDLE marker = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(marker, line, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(marker);
  }
  return TRUE;
}
