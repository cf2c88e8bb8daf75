#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "fs.h"
#include "handoff.h"
#include "path_text.h"
#include "process.h"
#include "system.h"
#include "updater_image.h"
#include "edge_win.h"

namespace norbeck {

namespace {

bool Reparse(const BY_HANDLE_FILE_INFORMATION& info) {
  return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Removes the name only: a planted hard link or symbolic link loses its name
// and the file behind it stays as it was. Windows 10 (1809) and later remove
// a read-only name without touching the attribute, which belongs to the file
// and so to all its names. Elsewhere the attribute is cleared first, by name
// (Wine refuses a handle with attribute-write access to a read-only file for
// a normal user), and only on a file that has no other name.
bool RemoveOldImage(const std::wstring& api, SystemError* cause) {
  UniqueFile old(CreateFileW(api.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!old) return Failed(cause, false);
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(old.Get(), &info)) return Failed(cause, false);
  // FILE_DISPOSITION_INFO_EX: delete, ignoring the read-only attribute.
  struct { DWORD flags; } ignoreReadOnly = {0x1 | 0x10};
  const FILE_INFO_BY_HANDLE_CLASS dispositionEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
  if (SetFileInformationByHandle(old.Get(), dispositionEx, &ignoreReadOnly, sizeof ignoreReadOnly))
    return true;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) && info.nNumberOfLinks == 1 &&
      !Reparse(info)) {
    DWORD attributes = info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(api.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
  }
  return MarkForDeletion(old.Get(), true) ? true : Failed(cause, false);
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
                                const unsigned char* end, bool overwrite, void** held,
                                SystemError* cause) {
  *held = nullptr;
  if (!overwrite && QueryFileSize(path) != -1) return 0;
  const ptrdiff_t length = end - start;
  if (length <= 0 || length > 0x7FFFFFFF) return -4;
  // A copy of its own, as the block may be the caller's and change.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[length]);
  if (!buffer) return -4;
  std::memcpy(buffer.get(), start, static_cast<size_t>(length));
  const DWORD size = static_cast<DWORD>(length);

  const std::wstring api = ApiPath(path);
  if (QueryFileSize(path) >= 0 && !RemoveOldImage(api, cause)) return -1;
  // A new file only: whatever is planted at the name after the removal (a
  // file, a hard link, a symbolic link, even a dangling one) makes this fail
  // instead of being written through. Nobody else may write, rename or delete
  // it while it is written.
  UniqueFile file(CreateFileW(api.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return Failed(cause, -3);
  DWORD written = 0;
  BY_HANDLE_FILE_INFORMATION mine = {};
  if (!WriteFile(file.Get(), buffer.get(), size, &written, nullptr) || written != size ||
      !GetFileInformationByHandle(file.Get(), &mine)) {
    const DWORD code = written != size && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL
                                                                         : GetLastError();
    // A short write (a full disk) must not leave a cut program to be started.
    MarkForDeletion(file.Get(), true);
    return Failed(cause, code, -2);
  }
  // Starting a program opens its file without write sharing, which the
  // writing handle forbids, and a handle that denies writing cannot be opened
  // while the writing handle is open. So the file is reopened after the
  // close, and what the new handle holds is checked: the same file, with no
  // other name, and exactly the bytes written. From then on nobody can write,
  // rename or delete it until the handle is closed.
  file.Reset();
  UniqueFile hold(CreateFileW(api.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!hold) return Failed(cause, -3);
  BY_HANDLE_FILE_INFORMATION now = {};
  if (!GetFileInformationByHandle(hold.Get(), &now)) return Failed(cause, -3);
  if (!SameFile(now, mine) || now.nNumberOfLinks != 1 || Reparse(now) ||
      !HoldsBytes(hold.Get(), buffer.get(), size))
    return -3;
  *held = hold.Release();
  return static_cast<int32_t>(length);
}

int32_t WriteStoredImage(const std::wstring& path, const unsigned char* start,
                         const unsigned char* end, bool overwrite, SystemError* cause) {
  void* held = nullptr;
  const int32_t result = WriteAndHoldStoredImage(path, start, end, overwrite, &held, cause);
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
  void* image = nullptr;
  if (WriteAndHoldStoredImage(updaterPath, start, end, true, &image) <= 0) return;
  const UniqueFile held(image);
  settings.update.timestamp = NextDueTime(CurrentDateValue(), settings.update.period);
  SaveSettings(SettingsPath(paths), settings);
  // Only the file just checked may start, and never through the shell: a
  // refused start must not become a prompt to run some other file with
  // more rights.
  StartProgramWithoutShell(updaterPath, UpdaterParameters(paths.launcherFolder, apiUrl),
                           paths.tempFolder, ShowMode::Hidden);
}

}  // namespace norbeck
