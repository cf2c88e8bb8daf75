/*
 * Answers size, kind and link questions about paths, and creates or deletes folders and files
 * through Win32. QueryFileSize is the shared probe, and its -2 for a folder is what CheckPathKind
 * and CreateFolderChain test. Each path passes through ApiPath, so long paths keep working.
 */
#include "fs.h"
#include "path_text.h"
#include "edge_win.h"

namespace norbeck {

static bool DriveExists(const std::wstring& root) {
  return GetDriveTypeW(root.c_str()) > DRIVE_NO_ROOT_DIR;
}

int64_t QueryFileSize(const std::wstring& path, SystemError* cause) {
  if (path.empty()) return -1;
  std::wstring p = path;
  if ((p.size() == 2 || p.size() == 3) && p[1] == L':') {
    if (p.size() == 2) p += L'\\';
    return DriveExists(p) ? -2 : -1;
  }
  while (!p.empty() && IsSlash(p.back())) p.pop_back();
  if (p.empty()) return -1;

  WIN32_FIND_DATAW data;
  // The search describes the named entry itself: its attributes, and its 64-bit size split into
  // two halves.
  const UniqueFind find(FindFirstFileW(ApiPath(p).c_str(), &data));
  if (find) {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -2;
    return static_cast<int64_t>(
        (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  }
  // Kept now because the calls below overwrite the last error.
  const DWORD notFound = GetLastError();
  // Share roots ("\\server\share") and ".." cannot be listed, only asked.
  if (p.compare(0, 2, L"\\\\") == 0 || p.compare(0, 2, L"//") == 0 ||
      p.compare(0, 2, L"..") == 0) {
    DWORD attributes = GetFileAttributesW(p.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
      return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? -2 : -1;
    // Otherwise the last error of the attribute query becomes the cause.
    return DriveExists(p) ? -2 : Failed(cause, int64_t(-1));
  }
  return Failed(cause, notFound, int64_t(-1));
}

int CheckPathKind(const std::wstring& path, const std::wstring& kind) {
  std::wstring word = kind;
  // The same lower-casing as CharLowerW, from kernel32: the launcher would
  // otherwise load user32 on every start just for this.
  if (!word.empty())
    LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE, word.c_str(), static_cast<int>(word.size()),
                 &word[0], static_cast<int>(word.size()));
  // Any size of zero or more is a file, so an empty file counts; folders and missing paths give
  // negative values.
  if (word == L"file") return QueryFileSize(path) >= 0 ? 1 : -1;
  if (word == L"directory") return QueryFileSize(path) == -2 ? 1 : -1;
  return -2;
}

int CreateFolder(const std::wstring& path, SystemError* cause) {
  std::wstring p = path;
  while (!p.empty() && (p.back() == L' ' || IsSlash(p.back()))) p.pop_back();
  return CreateDirectoryW(ApiPath(p).c_str(), nullptr) ? 1 : Failed(cause, 0);
}

int CreateFolderChain(const std::wstring& path, SystemError* cause) {
  std::wstring p = NormalizeSeparators(path);
  if (QueryFileSize(p) == -2) return 1;
  std::wstring prefix;
  bool first = true;
  size_t start = 0;
  for (size_t slash = p.find(L'\\'); slash != std::wstring::npos;
       slash = p.find(L'\\', start)) {
    prefix += p.substr(start, slash - start + 1);
    start = slash + 1;
    // The first prefix is a drive or the root; it is never ours to create.
    if (first) {
      first = false;
      continue;
    }
    if (QueryFileSize(prefix) == -2) continue;
    // Stops at the first level that cannot be made, and the levels made before it stay.
    if (!CreateFolder(prefix, cause)) return 0;
  }
  return 1;
}

int DeleteFileForced(const std::wstring& path, SystemError* cause) {
  std::wstring p = ApiPath(path);
  // The result of this call is not checked; only the delete's outcome is returned.
  SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(p.c_str()) ? 1 : Failed(cause, 0);
}

bool MarkForDeletion(void* file, bool remove) {
  FILE_DISPOSITION_INFO info = {};
  info.DeleteFile = remove ? TRUE : FALSE;
  // The same call with DeleteFile set to FALSE takes an earlier mark back.
  return SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info) != FALSE;
}

std::wstring FinalPathOf(void* handle, SystemError* cause) {
  std::wstring path = AskText([&](wchar_t* buffer, DWORD capacity) {
    return GetFinalPathNameByHandleW(handle, buffer, capacity, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }, cause);
  path = StripExtendedPrefix(path);
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

bool NameLeadsElsewhere(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return false;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Opening the reparse point itself keeps a link from being followed, and backup semantics let
  // folders be opened too.
  UniqueFile file(CreateFileW(ApiPath(path).c_str(), FILE_READ_ATTRIBUTES, share, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr));
  if (!file) return false;
  const std::wstring reached = FinalPathOf(file.Get());
  UniqueFile folder(CreateFileW(ApiPath(path.substr(0, slash + 1)).c_str(), FILE_READ_ATTRIBUTES,
                                share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) return true;
  const std::wstring folderReached = FinalPathOf(folder.Get());
  if (reached.empty() || folderReached.empty()) return false;  // the platform cannot tell
  // Example: for C:\x\y.txt with the folder reaching C:\x, a name that reaches anything other than
  // C:\x\y.txt (compared ignoring case) counts as a link.
  const std::wstring expected = folderReached + L"\\" + path.substr(slash + 1);
  return CompareStringOrdinal(reached.c_str(), static_cast<int>(reached.size()), expected.c_str(),
                              static_cast<int>(expected.size()), TRUE) != CSTR_EQUAL;
}

}  // namespace norbeck
