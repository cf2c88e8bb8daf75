#include <algorithm>

#include "fs.h"
#include "path_text.h"
#include "settings.h"
#include "edge_win.h"

namespace norbeck {

void LoadSettings(const std::wstring& path, st_settings& settings, SystemError* cause) {
  if (QueryFileSize(path) < 1) {
    SaveSettings(path, settings, cause);
    return;
  }
  UniqueFile file(CreateFileW(ApiPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    Failed(cause, 0);
    return;
  }
  // Up to the size bound, then one parse: with an XML error, how much of the
  // text just before it counts would otherwise depend on where ReadFile's
  // pieces happen to end.
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (bytes.size() < kSettingsMaxBytes &&
         ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.append(buffer, std::min<size_t>(got, kSettingsMaxBytes - bytes.size()));
  file.Reset();
  ParseSettings(bytes, settings);
}

int SaveSettings(const std::wstring& path, const st_settings& settings, SystemError* cause) {
  const std::string bytes = FormatSettings(settings);
  const std::wstring target = ApiPath(path);
  const std::wstring partial = ApiPath(path + L".new");

  // A leftover from an interrupted save may be read-only; it is ours to drop.
  SetFileAttributesW(partial.c_str(), FILE_ATTRIBUTE_NORMAL);
  UniqueFile file(CreateFileW(partial.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return Failed(cause, 0);
  DWORD written = 0;
  DWORD code = ERROR_SUCCESS;
  if (!WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
    code = GetLastError();
  else if (written != bytes.size())
    code = ERROR_DISK_FULL;  // a short write carries no error of its own
  if (!file.Close() && code == ERROR_SUCCESS) code = GetLastError();
  if (code != ERROR_SUCCESS) {
    DeleteFileW(partial.c_str());
    return Failed(cause, code, 0);
  }

  const DWORD old = GetFileAttributesW(target.c_str());
  const bool wasReadOnly = old != INVALID_FILE_ATTRIBUTES &&
                           !(old & FILE_ATTRIBUTE_DIRECTORY) && (old & FILE_ATTRIBUTE_READONLY);
  if (wasReadOnly) SetFileAttributesW(target.c_str(), old & ~FILE_ATTRIBUTE_READONLY);
  if (!MoveFileExW(partial.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    code = GetLastError();
    if (wasReadOnly) SetFileAttributesW(target.c_str(), old);
    DeleteFileW(partial.c_str());
    return Failed(cause, code, 0);
  }
  return 1;
}

}  // namespace norbeck
