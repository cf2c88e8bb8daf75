#include <windows.h>

#include "build_info.h"
#include "fs.h"
#include "product_info.h"

namespace norbeck {

int WriteBuildInfo(const std::wstring& launcherBaseName) {
  // No folder in front: the file lands wherever the launcher was started from.
  const std::wstring fileName = launcherBaseName + L".build";
  if (QueryFileSize(fileName) >= 0) DeleteFileForced(fileName);

  HANDLE file = CreateFileW(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;

  // The info map's values never hold quotes, backslashes or control
  // characters, so they go in unescaped.
  const std::wstring text = L"{\"name\":\"" + ProductInfo(L"name", L"") + L"\",\"version\":\"" +
                            ProductInfo(L"version", L"") + L"\",\"ident\":\"" +
                            ProductInfo(L"ident", L"") + L"\"}";
  int ok = 0;
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  if (size > 0) {
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size,
                        nullptr, nullptr);
    DWORD written = 0;
    ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
  }
  CloseHandle(file);
  return ok;
}

}  // namespace norbeck
