#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "fs.h"
#include "handoff.h"
#include "path_text.h"
#include "process.h"
#include "system.h"
#include "updater_image.h"

namespace norbeck {

namespace {

bool Reparse(const BY_HANDLE_FILE_INFORMATION& info) {
  return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Removes the name only: a planted hard link or symbolic link loses its name
// and the file behind it stays as it was. Attributes belong to the file, not
// to the name, so the read-only attribute is cleared only on a file that has
// no other name.
bool RemoveOldImage(const std::wstring& api) {
  HANDLE old = CreateFileW(api.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (old == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info = {};
  bool removed = GetFileInformationByHandle(old, &info) != FALSE;
  if (removed && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) && info.nNumberOfLinks == 1 &&
      !Reparse(info)) {
    FILE_BASIC_INFO basic = {};  // zero times: left unchanged
    basic.FileAttributes = info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(old, FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO dispose = {TRUE};
  removed = removed && SetFileInformationByHandle(old, FileDispositionInfo, &dispose, sizeof dispose);
  CloseHandle(old);
  return removed;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// True when `file` holds exactly `length` bytes equal to `bytes`.
bool HoldsBytes(HANDLE file, const unsigned char* bytes, DWORD length) {
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file, &size) || size.QuadPart != static_cast<LONGLONG>(length)) return false;
  LARGE_INTEGER zero = {};
  if (!SetFilePointerEx(file, zero, nullptr, FILE_BEGIN)) return false;
  std::vector<unsigned char> chunk(64 * 1024);
  DWORD done = 0;
  while (done < length) {
    const DWORD want = std::min<DWORD>(static_cast<DWORD>(chunk.size()), length - done);
    DWORD got = 0;
    if (!ReadFile(file, chunk.data(), want, &got, nullptr) || got == 0) return false;
    if (std::memcmp(chunk.data(), bytes + done, got) != 0) return false;
    done += got;
  }
  return true;
}

}  // namespace

int32_t WriteAndHoldStoredImage(const std::wstring& path, const unsigned char* start,
                                const unsigned char* end, bool overwrite, void** held) {
  *held = nullptr;
  if (!overwrite && QueryFileSize(path) != -1) return 0;
  const ptrdiff_t length = end - start;
  if (length <= 0 || length > 0x7FFFFFFF) return -4;
  unsigned char* buffer = new (std::nothrow) unsigned char[length]();
  if (!buffer) return -4;
  std::memcpy(buffer, start, static_cast<size_t>(length));
  const DWORD size = static_cast<DWORD>(length);

  int32_t result = -3;
  const std::wstring api = ApiPath(path);
  if (QueryFileSize(path) >= 0 && !RemoveOldImage(api)) {
    result = -1;
  } else {
    // A new file only: whatever is planted at the name after the removal (a
    // file, a hard link, a symbolic link, even a dangling one) makes this
    // fail instead of being written through. Nobody else may write, rename
    // or delete it while it is written.
    HANDLE file = CreateFileW(api.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      BY_HANDLE_FILE_INFORMATION mine = {};
      const bool complete = WriteFile(file, buffer, size, &written, nullptr) && written == size &&
                            GetFileInformationByHandle(file, &mine);
      if (!complete) {
        // A short write (a full disk) must not leave a cut program to be started.
        FILE_DISPOSITION_INFO dispose = {TRUE};
        SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
        result = -2;
      }
      // Starting a program opens its file without write sharing, which the
      // writing handle forbids, and a handle that denies writing cannot be
      // opened while the writing handle is open. So the file is reopened
      // after the close, and what the new handle holds is checked: the same
      // file, with no other name, and exactly the bytes written. From then on
      // nobody can write, rename or delete it until the handle is closed.
      CloseHandle(file);
      if (complete) {
        HANDLE hold = CreateFileW(api.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        BY_HANDLE_FILE_INFORMATION now = {};
        if (hold != INVALID_HANDLE_VALUE && GetFileInformationByHandle(hold, &now) &&
            SameFile(now, mine) && now.nNumberOfLinks == 1 && !Reparse(now) &&
            HoldsBytes(hold, buffer, size)) {
          *held = hold;
          result = static_cast<int32_t>(length);
        } else if (hold != INVALID_HANDLE_VALUE) {
          CloseHandle(hold);
        }
      }
    }
  }
  delete[] buffer;
  return result;
}

int32_t WriteStoredImage(const std::wstring& path, const unsigned char* start,
                         const unsigned char* end, bool overwrite) {
  void* held = nullptr;
  const int32_t result = WriteAndHoldStoredImage(path, start, end, overwrite, &held);
  if (held) CloseHandle(held);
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
  void* held = nullptr;
  if (WriteAndHoldStoredImage(updaterPath, start, end, true, &held) < 0) return;
  settings.update.timestamp = NextDueTime(CurrentDateValue(), settings.update.period);
  SaveSettings(SettingsPath(paths), settings);
  // Only the file just checked may start, and never through the shell: a
  // refused start must not become a prompt to run some other file with
  // more rights.
  StartProgramWithoutShell(updaterPath, UpdaterParameters(paths.launcherFolder, apiUrl),
                           paths.tempFolder, ShowMode::Hidden);
  CloseHandle(held);
}

}  // namespace norbeck
