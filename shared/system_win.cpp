#include "date_value.h"
#include "system.h"
#include "edge_win.h"

namespace norbeck {

std::wstring TempFolder(SystemError* cause) {
  std::wstring result = AskText([](wchar_t* buffer, DWORD capacity) {
    return GetTempPathW(capacity, buffer);
  }, cause);
  if (result.empty()) return result;
  // Looked up by name rather than imported, as the launcher always has; if it
  // were missing, the short form would stay.
  typedef DWORD(WINAPI * GetLongPathNameWFn)(LPCWSTR, LPWSTR, DWORD);
  const auto getLong = SystemFunction<GetLongPathNameWFn>(GetModuleHandleW(L"kernel32.dll"),
                                                          "GetLongPathNameW");
  if (getLong) {
    result = AskText([&](wchar_t* buffer, DWORD capacity) {
      return getLong(result.c_str(), buffer, capacity);
    }, cause);
    if (result.empty()) return result;
  }
  if (result.back() != L'\\') result += L'\\';
  return result;
}

int32_t CurrentDateValue() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  CalendarFields f{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  return DateValueFromFields(f);
}

std::wstring GetEnvironment(const std::wstring& name) {
  // An unset variable and an empty one read the same: "".
  return AskText([&](wchar_t* buffer, DWORD capacity) {
    return GetEnvironmentVariableW(name.c_str(), buffer, capacity);
  });
}

}  // namespace norbeck
