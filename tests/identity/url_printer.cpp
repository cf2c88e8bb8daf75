// Runs the launcher's naming step and writes the update request URL it
// derives (UTF-8) to the file named by the first argument.
#include <windows.h>

#include <string>

#include "product_info.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  norbeck::InfoMapSetUp();
  norbeck::ProductInfo(L"name", L"Norbeck");
  const std::wstring url = norbeck::ProductInfo(L"apiurl", L"");
  int n = WideCharToMultiByte(CP_UTF8, 0, url.data(), (int)url.size(), nullptr, 0, nullptr, nullptr);
  std::string bytes(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, url.data(), (int)url.size(), &bytes[0], n, nullptr, nullptr);
  HANDLE h = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
  CloseHandle(h);
  return written == bytes.size() ? 0 : 4;
}
