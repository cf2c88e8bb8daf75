#include <windows.h>

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <cwchar>
#include <memory>
#include <new>

#include "entry_rules.h"
#include "fs.h"
#include "install_package.h"
#include "path_text.h"

namespace norbeck {

namespace {

constexpr size_t kBufferSize = 2097152;
// libarchive's read block: 64 KiB and 256 KiB measured the same speed.
constexpr size_t kArchiveBlockSize = 65536;

// The platform's own resolution: "/" as "\", "." and ".." applied, trailing
// dots and spaces dropped, exactly as CreateFileW would see the path.
std::wstring FullPath(const std::wstring& path) {
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return L"";
  std::wstring full(size, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
  if (length == 0 || length >= size) return L"";
  full.resize(length);
  return full;
}

// fullFolder ends with a backslash, so "C:\t2\x" never passes for "C:\t\".
bool StrictlyBelow(const std::wstring& fullFolder, const std::wstring& fullPath) {
  if (fullFolder.empty() || fullPath.size() <= fullFolder.size()) return false;
  return CompareStringOrdinal(fullPath.c_str(), static_cast<int>(fullFolder.size()),
                              fullFolder.c_str(), static_cast<int>(fullFolder.size()),
                              TRUE) == CSTR_EQUAL;
}

// A fresh file beside the destination, so the final move stays on one volume
// and never copies.
HANDLE CreateTempBeside(const std::wstring& folder, std::wstring* tempPath) {
  static unsigned counter = 0;
  const DWORD pid = GetCurrentProcessId();
  for (int attempt = 0; attempt < 16; ++attempt) {
    wchar_t name[64];
    swprintf(name, sizeof name / sizeof name[0], L"~norbeck-%lx-%x.tmp", pid, ++counter);
    *tempPath = folder + name;
    HANDLE file = CreateFileW(ApiPath(*tempPath).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// Writes the entry's data to a temporary file and moves it over the
// destination only when every byte was read and written. Returns the bytes
// written, or -1; on -1 the destination is as it was.
int64_t ExtractFile(archive* package, const std::wstring& destination, char* buffer) {
  if (!buffer) return -1;
  const std::wstring apiDestination = ApiPath(destination);
  // Windows refuses to replace read-only, hidden and system files with a
  // plain new file; Wine running as root would not, so ask first.
  const DWORD attributes = GetFileAttributesW(apiDestination.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                     FILE_ATTRIBUTE_DIRECTORY)))
    return -1;

  std::wstring tempPath;
  HANDLE file = CreateTempBeside(FolderOfPath(destination), &tempPath);
  if (file == INVALID_HANDLE_VALUE) return -1;
  bool complete = true;
  int64_t total = 0;
  for (;;) {
    const la_ssize_t got = archive_read_data(package, buffer, kBufferSize);
    if (got == 0) break;
    if (got < 0) {
      complete = false;
      break;
    }
    DWORD written = 0;
    if (!WriteFile(file, buffer, static_cast<DWORD>(got), &written, nullptr) ||
        written != static_cast<DWORD>(got)) {
      complete = false;
      break;
    }
    total += got;
  }
  if (!CloseHandle(file)) complete = false;
  const std::wstring apiTemp = ApiPath(tempPath);
  if (complete &&
      !MoveFileExW(apiTemp.c_str(), apiDestination.c_str(), MOVEFILE_REPLACE_EXISTING))
    complete = false;
  if (!complete) {
    DeleteFileW(apiTemp.c_str());
    return -1;
  }
  return total;
}

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

}  // namespace

int InstallPackage(const std::wstring& packagePath, const std::wstring& targetFolder) {
  const std::wstring target = WithTrailingBackslash(targetFolder);
  CreateFolderChain(target);
  const std::wstring fullTarget = WithTrailingBackslash(FullPath(target));

  std::unique_ptr<archive, ArchiveCloser> package(archive_read_new());
  if (!package) return 0;
  archive_read_support_format_zip(package.get());
  if (archive_read_open_filename_w(package.get(), packagePath.c_str(), kArchiveBlockSize) !=
      ARCHIVE_OK)
    return 0;

  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBufferSize]);
  std::wstring lastFolder;
  int count = 0;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(package.get(), &entry) == ARCHIVE_OK) {
    const wchar_t* rawName = archive_entry_pathname_w(entry);
    if (!rawName || !*rawName) continue;
    const std::wstring name = rawName;
    const auto type = archive_entry_filetype(entry);
    const bool isFolder = type == AE_IFDIR;
    if (!isFolder && type != AE_IFREG) continue;  // links and devices
    if (EntryNameHasColon(name) || EntryNameHasDeviceName(name)) continue;
    const std::wstring destination = FullPath(target + name);
    if (!StrictlyBelow(fullTarget, destination)) continue;

    // The unresolved chain first, so "sub/../a.txt" still creates "sub".
    if (EntryNameHasDotPart(name)) CreateFolderChain(target + name);
    const std::wstring folder = FolderOfPath(destination);
    if (folder != lastFolder) {
      CreateFolderChain(folder);
      lastFolder = folder;
    }
    if (isFolder) continue;
    if (ExtractFile(package.get(), destination, buffer.get()) >= 0) ++count;
  }
  return count;
}

}  // namespace norbeck
