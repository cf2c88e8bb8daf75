#include "build_info.h"
#include "fs.h"
#include "product_info.h"
#include "edge_win.h"

namespace norbeck {

int WriteBuildInfo(const std::wstring& launcherBaseName, SystemError* cause) {
  // No folder in front: the file lands wherever the launcher was started from.
  const std::wstring fileName = launcherBaseName + L".build";
  if (QueryFileSize(fileName) >= 0) DeleteFileForced(fileName);

  UniqueFile file(CreateFileW(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return Failed(cause, 0);

  // The info map's values never hold quotes, backslashes or control
  // characters, so they go in unescaped.
  const std::wstring text = L"{\"name\":\"" + ProductInfo(L"name", L"") + L"\",\"version\":\"" +
                            ProductInfo(L"version", L"") + L"\",\"ident\":\"" +
                            ProductInfo(L"ident", L"") + L"\"}";
  const std::string bytes = BytesFromWide(text);
  DWORD written = 0;
  if (!WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
    return Failed(cause, 0);
  if (written != bytes.size()) return Failed(cause, static_cast<DWORD>(ERROR_DISK_FULL), 0);
  return file.Close() ? 1 : Failed(cause, 0);
}

}  // namespace norbeck
