#include <windows.h>

#include <vector>

#include "date_value.h"
#include "system.h"

namespace norbeck {

typedef DWORD(WINAPI* GetLongPathNameWFn)(LPCWSTR, LPWSTR, DWORD);

std::wstring TempFolder() {
  // Sized by asking first, so a long temporary folder is never cut or
  // written past a fixed buffer.
  DWORD needed = GetTempPathW(0, nullptr);
  if (needed == 0) return L"";
  std::vector<wchar_t> shortForm(needed + 1);
  DWORD got = GetTempPathW(static_cast<DWORD>(shortForm.size()), shortForm.data());
  if (got == 0 || got >= shortForm.size()) return L"";
  std::wstring result(shortForm.data(), got);

  // Looked up at run time, as older systems lack it; then the short form stays.
  HMODULE kernel = GetModuleHandleW(L"Kernel32.DLL");
  GetLongPathNameWFn getLong =
      kernel ? reinterpret_cast<GetLongPathNameWFn>(
                   reinterpret_cast<void*>(GetProcAddress(kernel, "GetLongPathNameW")))
             : nullptr;
  if (getLong) {
    DWORD longNeeded = getLong(result.c_str(), nullptr, 0);
    if (longNeeded == 0) return L"";
    std::vector<wchar_t> longForm(longNeeded + 1);
    DWORD longGot = getLong(result.c_str(), longForm.data(),
                            static_cast<DWORD>(longForm.size()));
    if (longGot == 0 || longGot >= longForm.size()) return L"";
    result.assign(longForm.data(), longGot);
  }
  if (!result.empty() && result.back() != L'\\') result += L'\\';
  return result;
}

int32_t CurrentDateValue() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  CalendarFields f{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  return DateValueFromFields(f);
}

std::wstring GetEnvironment(const std::wstring& name) {
  DWORD needed = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (needed == 0) return L"";
  std::vector<wchar_t> buffer(needed);
  DWORD got = GetEnvironmentVariableW(name.c_str(), buffer.data(), needed);
  if (got == 0 || got >= needed) return L"";
  return std::wstring(buffer.data(), got);
}

}  // namespace norbeck
