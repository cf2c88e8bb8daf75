#include <windows.h>

#include <cstring>
#include <new>

#include "fs.h"
#include "handoff.h"
#include "path_text.h"
#include "process.h"
#include "system.h"
#include "updater_image.h"

namespace norbeck {

int32_t WriteStoredImage(const std::wstring& path, const unsigned char* start,
                         const unsigned char* end, bool overwrite) {
  if (!overwrite && QueryFileSize(path) != -1) return 0;
  const ptrdiff_t length = end - start;
  if (length <= 0 || length > 0x7FFFFFFF) return -4;
  unsigned char* buffer = new (std::nothrow) unsigned char[length]();
  if (!buffer) return -4;
  std::memcpy(buffer, start, static_cast<size_t>(length));

  int32_t result;
  const std::wstring api = ApiPath(path);
  if (QueryFileSize(path) >= 0 && !DeleteFileForced(path)) {
    result = -1;
  } else {
    HANDLE file = CreateFileW(api.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      result = -3;
    } else {
      DWORD written = 0;
      BOOL ok = WriteFile(file, buffer, static_cast<DWORD>(length), &written, nullptr);
      CloseHandle(file);
      // A short write (a full disk) must not leave a cut program to be started.
      if (ok && written == static_cast<DWORD>(length)) {
        result = static_cast<int32_t>(length);
      } else {
        DeleteFileW(api.c_str());
        result = -2;
      }
    }
  }
  delete[] buffer;
  return result;
}

static bool StoredUpdater(const unsigned char** start, const unsigned char** end) {
  HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(NORBECK_UPDATER_IMAGE), RT_RCDATA);
  if (!info) return false;
  HGLOBAL loaded = LoadResource(nullptr, info);
  const DWORD size = SizeofResource(nullptr, info);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data || size == 0) return false;
  *start = static_cast<const unsigned char*>(data);
  *end = *start + size;
  return true;
}

void UpdateHandOff(const LauncherPaths& paths, st_settings& settings, const std::wstring& apiUrl) {
  if (!HandOffDue(settings.update, CurrentDateValue())) return;
  const unsigned char* start = nullptr;
  const unsigned char* end = nullptr;
  if (!StoredUpdater(&start, &end)) return;
  const std::wstring updaterPath = paths.tempFolder + L"updater.exe";
  if (WriteStoredImage(updaterPath, start, end, true) < 0) return;
  settings.update.timestamp = NextDueTime(CurrentDateValue(), settings.update.period);
  SaveSettings(SettingsPath(paths), settings);
  StartProgram(updaterPath, UpdaterParameters(paths.launcherFolder, apiUrl), paths.tempFolder,
               ShowMode::Hidden);
}

}  // namespace norbeck
