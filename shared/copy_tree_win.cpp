// The folder-tree copy of the first run. Apart from the other file helpers
// so that a program that copies no trees (the updater) links none of it.
#include "edge_win.h"
#include "fs.h"
#include "path_text.h"

namespace norbeck {

// The first failure's cause is kept; the walk goes on past it.
static int CopyTree(const std::wstring& source, const std::wstring& destination,
                    SystemError* cause) {
  std::wstring dst = destination;
  if (!dst.empty() && dst.back() == L'\\') dst.pop_back();
  std::wstring src = WithTrailingBackslash(source);
  std::wstring search = src + L"*.*";

  bool destinationExists = false;
  WIN32_FIND_DATAW data;
  if (UniqueFind(FindFirstFileW(ApiPath(dst).c_str(), &data)))
    destinationExists = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;

  UniqueFind find(FindFirstFileW(ApiPath(search).c_str(), &data));
  if (!find) return Failed(cause, 0);
  bool createdHere = false;
  if (!destinationExists && (dst.empty() || dst.back() != L':')) {
    if (!CreateDirectoryW(ApiPath(destination).c_str(), nullptr)) return Failed(cause, 0);
    createdHere = true;
  }

  std::wstring dstFolder = WithTrailingBackslash(dst);
  int result = 1;
  do {
    const std::wstring name = data.cFileName;
    const std::wstring from = src + name;
    const std::wstring to = dstFolder + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (name == L"." || name == L"..") continue;
      result &= CopyTree(from, to, result ? cause : nullptr);
    } else {
      // Every file name is copied, with or without a dot.
      const std::wstring apiTo = ApiPath(to);
      // A read-only or hidden file already there would refuse the copy. A
      // folder made just now holds none, and on a first run with thousands
      // of files the needless call is a noticeable part of the copy.
      bool existed = false;
      if (!createdHere) {
        existed = SetFileAttributesW(apiTo.c_str(), FILE_ATTRIBUTE_NORMAL) ||
                  (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND);
      }
      if (CopyFileW(ApiPath(from).c_str(), apiTo.c_str(), FALSE)) continue;
      if (result) Failed(cause, 0);
      result = 0;
      // A copy that fails part-way (a full disk) can leave the start of the
      // file behind (Wine does; Windows removes it), and a later start would
      // take it for the whole file. What this copy created goes again; a
      // file that was there before is not ours to delete.
      if (!existed) DeleteFileW(apiTo.c_str());
    }
  } while (FindNextFileW(find.Get(), &data));
  return result;
}

int CopyFolderTree(const std::wstring& source, const std::wstring& destination,
                   SystemError* cause) {
  if (source.empty() || destination.empty()) return 0;
  return CopyTree(source, destination, cause);
}

}  // namespace norbeck
