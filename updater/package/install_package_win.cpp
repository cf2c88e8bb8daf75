#include "edge_win.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "entry_path.h"
#include "entry_rules.h"
#include "fs.h"
#include "install_package.h"
#include "path_text.h"
#include "read_number.h"

namespace norbeck {

namespace {

constexpr size_t kBufferSize = 2097152;
// libarchive's read block: 64 KiB and 256 KiB measured the same speed.
constexpr size_t kArchiveBlockSize = 65536;
// Temporary files are named "~norbeck-" + ... + ".tmp"; a later installation
// removes the ones a stopped installation could not.
constexpr wchar_t kTempStem[] = L"~norbeck-";
constexpr wchar_t kTempSuffix[] = L".tmp";

// The platform's own resolution: "/" as "\", "." and ".." applied, trailing
// dots and spaces dropped, exactly as CreateFileW would see the path.
std::wstring FullPath(const std::wstring& path, SystemError* cause = nullptr) {
  return AskText([&](wchar_t* buffer, DWORD capacity) {
    return GetFullPathNameW(path.c_str(), capacity, buffer, nullptr);
  }, cause);
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() &&
         CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// fullFolder ends with a backslash, so "C:\t2\x" never passes for "C:\t\".
bool StrictlyBelow(const std::wstring& fullFolder, const std::wstring& fullPath) {
  if (fullFolder.empty() || fullPath.size() <= fullFolder.size()) return false;
  return SameText(fullPath.substr(0, fullFolder.size()), fullFolder);
}


// The name NtSetInformationFile expects; "\??\" is also what the Win32 layer
// passes through unchanged.
std::wstring NtName(const std::wstring& fullPath) {
  if (fullPath.compare(0, 4, L"\\\\?\\") == 0) return L"\\??\\" + fullPath.substr(4);
  if (fullPath.compare(0, 2, L"\\\\") == 0) return L"\\??\\UNC\\" + fullPath.substr(2);
  return L"\\??\\" + fullPath;
}

// Renames the open file over `destination`. The destination's directory entry
// is replaced, so a link that stands there is replaced too, never written
// through.
bool RenameOver(HANDLE file, const std::wstring& destination) {
  const std::wstring name = NtName(destination);
  const size_t nameBytes = name.size() * sizeof(wchar_t);
  std::vector<char> block(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t), 0);
  if (block.size() < sizeof(FILE_RENAME_INFO)) block.resize(sizeof(FILE_RENAME_INFO), 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(block.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->FileName, name.data(), nameBytes);
  return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(block.size())) !=
         0;
}

// Folders are held with read access and without delete sharing, so while the
// installation holds one it cannot be renamed, removed or replaced by a link.
UniqueFile OpenFolder(const std::wstring& path, bool followLink) {
  return UniqueFile(CreateFileW(ApiPath(path).c_str(),
                     FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                     nullptr));
}

// The folders below the target that the installation writes into, opened one
// by one from the target down and held while their files are written.
class TargetTree {
 public:
  // `fullTarget` ends with a backslash. The target itself may be reached
  // through a link; what lies below it may not.
  bool Open(const std::wstring& fullTarget, SystemError* cause) {
    rootPath_ = fullTarget;
    root_ = OpenFolder(fullTarget, true);
    if (!root_) return Failed(cause, false);
    const std::wstring final = FinalPathOf(root_.Get());
    if (!final.empty()) rootFinal_ = final + L"\\";
    return true;
  }

  // Makes `relativeFolder` (below the target, "" or ending in a backslash)
  // exist as a plain folder and holds it and every folder above it. False when
  // a link, a reparse point or a file stands on the way, or a folder cannot be
  // made.
  bool Reach(const std::wstring& relativeFolder) {
    std::vector<std::wstring> parts;
    for (size_t start = 0; start < relativeFolder.size();) {
      size_t end = relativeFolder.find(L'\\', start);
      if (end == std::wstring::npos) end = relativeFolder.size();
      if (end > start) parts.push_back(relativeFolder.substr(start, end - start));
      start = end + 1;
    }
    size_t keep = 0;
    while (keep < held_.size() && keep < parts.size() && held_[keep].name == parts[keep]) ++keep;
    // Released from the deepest folder up.
    while (held_.size() > keep) held_.pop_back();
    std::wstring path = rootPath_;
    for (size_t i = 0; i < keep; ++i) path += parts[i] + L"\\";
    for (size_t i = keep; i < parts.size(); ++i) {
      path += parts[i];
      UniqueFile folder = OpenFolder(path, false);
      if (!folder) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return false;
        CreateDirectoryW(ApiPath(path).c_str(), nullptr);
        folder = OpenFolder(path, false);
        if (!folder) return false;
      }
      DWORD attributes = 0;
      if (!AttributesOf(folder.Get(), &attributes) || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
          !ReachedAsNamed(folder.Get(), path))
        return false;
      held_.push_back({parts[i], std::move(folder)});
      path += L"\\";
    }
    return true;
  }

  // A file at `path` (in the folder last reached) may be replaced: nothing is
  // there, or a plain file that Windows would let a new file replace. A link
  // or reparse point is refused, as are read-only, hidden and system files,
  // which Windows would not replace (Wine running as root would).
  bool MayReplace(const std::wstring& path) const {
    const UniqueFile file(CreateFileW(ApiPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
    // Nothing there, or nothing we may look at: the rename itself will tell.
    if (!file) return true;
    DWORD attributes = 0;
    return AttributesOf(file.Get(), &attributes) &&
           !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_DIRECTORY)) &&
           ReachedAsNamed(file.Get(), path);
  }

 private:
  struct Held {
    std::wstring name;
    UniqueFile handle;
  };

  // The attributes of an object opened without following links; false for a
  // link (a junction, a symbolic link: a reparse point that names another
  // place). Other reparse points, such as cloud placeholders or compressed
  // system files, are ordinary files and folders to us.
  static bool AttributesOf(HANDLE handle, DWORD* attributes) {
    FILE_ATTRIBUTE_TAG_INFO info = {};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
      BY_HANDLE_FILE_INFORMATION basic;
      if (!GetFileInformationByHandle(handle, &basic)) return false;
      info.FileAttributes = basic.dwFileAttributes;
      info.ReparseTag = 0;
    }
    *attributes = info.FileAttributes;
    return !(info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
           (info.ReparseTag != 0 && !IsReparseTagNameSurrogate(info.ReparseTag));
  }

  // The file system reached the object under the name we gave, not through a
  // link to somewhere else. Wine follows Unix symbolic links even when asked
  // not to and shows them as reparse points only in folder listings; this is
  // how they show up through a handle.
  bool ReachedAsNamed(HANDLE handle, const std::wstring& path) const {
    if (rootFinal_.empty()) return true;  // the platform cannot tell
    const std::wstring final = FinalPathOf(handle);
    return !final.empty() && SameText(final, rootFinal_ + path.substr(rootPath_.size()));
  }

  std::wstring rootPath_;
  std::wstring rootFinal_;
  UniqueFile root_;
  std::vector<Held> held_;
};

bool IsTempName(const std::wstring& name) {
  const size_t stem = wcslen(kTempStem), suffix = wcslen(kTempSuffix);
  return name.size() > stem + suffix && SameText(name.substr(0, stem), kTempStem) &&
         SameText(name.substr(name.size() - suffix), kTempSuffix);
}


// Removes the temporary files that an installation which was stopped (killed,
// or cut off by a power failure) left below the target. A running
// installation holds its temporary files open without sharing, so they cannot
// be deleted here. Links are neither followed nor removed.
void RemoveLeftTemporaries(const std::wstring& fullTarget) {
  std::vector<std::wstring> folders{fullTarget};
  while (!folders.empty()) {
    const std::wstring folder = folders.back();
    folders.pop_back();
    WIN32_FIND_DATAW found;
    const UniqueFind search(FindFirstFileExW(ApiPath(folder + L"*").c_str(), FindExInfoBasic,
                                             &found, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH));
    if (!search) continue;
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L".." || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        folders.push_back(folder + name + L"\\");
      else if (IsTempName(name) && !NameLeadsElsewhere(folder + name))
        DeleteFileW(ApiPath(folder + name).c_str());
    } while (FindNextFileW(search.Get(), &found));
  }
}

// A fresh file beside the destination, so the final rename stays on one
// volume. Opened without sharing: nobody else writes, renames or deletes it.
UniqueFile CreateTempBeside(const std::wstring& folder, std::wstring* tempPath) {
  static unsigned counter = 0;
  const DWORD pid = GetCurrentProcessId();
  for (int attempt = 0; attempt < 16; ++attempt) {
    *tempPath = folder + kTempStem + NumberText(pid, 16) + L"-" + NumberText(++counter, 16) +
                kTempSuffix;
    UniqueFile file(CreateFileW(ApiPath(*tempPath).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
    if (file || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return UniqueFile();
}

enum class Extracted { kWritten, kFailed, kCeilingReached };

// Writes the entry's data to a temporary file and renames it over the
// destination only when every byte was read and written; on failure the
// destination is as it was. The temporary file is marked for deletion while
// it is written, so a process that is killed leaves none behind.
Extracted ExtractFile(archive* package, archive_entry* entry, const TargetTree& tree,
                      const std::wstring& destination, char* buffer, uint64_t* unpacked,
                      uint64_t maxUnpacked) {
  if (!buffer) return Extracted::kFailed;
  if (archive_entry_size_is_set(entry) &&
      static_cast<uint64_t>(archive_entry_size(entry)) > maxUnpacked - *unpacked)
    return Extracted::kCeilingReached;
  if (!tree.MayReplace(destination)) return Extracted::kFailed;

  std::wstring tempPath;
  UniqueFile file = CreateTempBeside(FolderOfPath(destination), &tempPath);
  if (!file) return Extracted::kFailed;
  const bool pending = MarkForDeletion(file.Get(), true);
  bool complete = true;
  bool ceiling = false;
  for (;;) {
    const la_ssize_t got = archive_read_data(package, buffer, kBufferSize);
    if (got == 0) break;
    if (got < 0) {
      complete = false;
      break;
    }
    // Sizes in the archive's headers may lie; the bytes that come out count.
    if (static_cast<uint64_t>(got) > maxUnpacked - *unpacked) {
      complete = false;
      ceiling = true;
      break;
    }
    *unpacked += static_cast<uint64_t>(got);
    DWORD written = 0;
    if (!WriteFile(file.Get(), buffer, static_cast<DWORD>(got), &written, nullptr) ||
        written != static_cast<DWORD>(got)) {
      complete = false;
      break;
    }
  }
  if (complete) {
    complete = (!pending || MarkForDeletion(file.Get(), false)) && RenameOver(file.Get(), destination);
    if (!complete && pending) MarkForDeletion(file.Get(), true);
  }
  if (!file.Close()) complete = false;
  if (!complete && !pending) DeleteFileW(ApiPath(tempPath).c_str());
  if (ceiling) return Extracted::kCeilingReached;
  return complete ? Extracted::kWritten : Extracted::kFailed;
}

// libarchive reads the package through the caller's handle, with seeking, so
// the ZIP reader uses the central directory as it does for a named file.
struct PackageSource {
  HANDLE file;
  std::unique_ptr<char[]> block;
};

la_ssize_t ReadBlock(archive* a, void* data, const void** out) {
  auto* source = static_cast<PackageSource*>(data);
  DWORD got = 0;
  if (!ReadFile(source->file, source->block.get(), kArchiveBlockSize, &got, nullptr)) {
    archive_set_error(a, EIO, "reading the package failed");
    return -1;
  }
  *out = source->block.get();
  return static_cast<la_ssize_t>(got);
}

la_int64_t SeekTo(archive*, void* data, la_int64_t offset, int whence) {
  auto* source = static_cast<PackageSource*>(data);
  LARGE_INTEGER move, now;
  move.QuadPart = offset;
  const DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(source->file, move, &now, method)) return ARCHIVE_FATAL;
  return now.QuadPart;
}

la_int64_t SkipAhead(archive*, void* data, la_int64_t request) {
  auto* source = static_cast<PackageSource*>(data);
  LARGE_INTEGER zero = {}, now, size;
  if (request <= 0 || !SetFilePointerEx(source->file, zero, &now, FILE_CURRENT) ||
      !GetFileSizeEx(source->file, &size))
    return 0;
  const la_int64_t left = size.QuadPart > now.QuadPart ? size.QuadPart - now.QuadPart : 0;
  LARGE_INTEGER move;
  move.QuadPart = request < left ? request : left;
  if (!SetFilePointerEx(source->file, move, nullptr, FILE_CURRENT)) return 0;
  return move.QuadPart;
}

struct ArchiveKind {
  using Handle = archive*;
  static archive* Invalid() { return nullptr; }
  static bool Close(archive* a) { return archive_read_free(a) == ARCHIVE_OK; }
};
using UniqueArchive = Owned<ArchiveKind>;

int Install(HANDLE packageFile, const std::wstring& target, uint64_t maxUnpacked,
            SystemError* cause) {
  const std::wstring fullTarget = FullPath(target, cause);
  if (fullTarget.empty()) return 0;
  const std::wstring root = WithTrailingBackslash(fullTarget);

  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(packageFile, start, nullptr, FILE_BEGIN)) return Failed(cause, 0);
  PackageSource source{packageFile, std::unique_ptr<char[]>(new (std::nothrow) char[kArchiveBlockSize])};
  if (!source.block) return 0;
  const UniqueArchive reader(archive_read_new());
  archive* package = reader.Get();
  if (!package) return 0;
  archive_read_support_format_zip(package);
  archive_read_set_read_callback(package, ReadBlock);
  archive_read_set_seek_callback(package, SeekTo);
  archive_read_set_skip_callback(package, SkipAhead);
  archive_read_set_callback_data(package, &source);
  // Not a ZIP archive (an error page stored as the package): not the system's.
  if (archive_read_open1(package) != ARCHIVE_OK) return 0;

  TargetTree tree;
  if (!tree.Open(root, cause)) return 0;
  RemoveLeftTemporaries(root);

  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBufferSize]);
  uint64_t unpacked = 0;
  int count = 0;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(package, &entry) == ARCHIVE_OK) {
    const wchar_t* rawName = archive_entry_pathname_w(entry);
    if (!rawName || !*rawName) continue;
    const std::wstring name = rawName;
    const auto type = archive_entry_filetype(entry);
    const bool isFolder = type == AE_IFDIR;
    if (!isFolder && type != AE_IFREG) continue;  // links and devices
    // Where the entry lands and which folders it creates are worked out on
    // the texts (the rule the fuzzer holds to); the system's own resolution
    // must agree, or the entry is skipped.
    EntryPlan plan;
    if (!PlanEntry(root, name, &plan)) continue;
    const std::wstring destination = FullPath(target + name);
    if (!StrictlyBelow(root, destination)) continue;
    std::wstring landed = destination;
    if (!landed.empty() && landed.back() == L'\\') landed.pop_back();
    if (!SameText(landed, plan.destination)) continue;

    // A name without "." or ".." parts passes only through the destination's
    // own folders, which reaching the destination creates anyway.
    if (EntryNameHasDotPart(name))
      for (const std::wstring& folder : plan.folders) tree.Reach(folder.substr(root.size()));
    // Every folder on the way is checked and held; an entry behind a link or
    // reparse point is skipped.
    if (!tree.Reach(FolderOfPath(destination).substr(root.size()))) continue;
    if (isFolder) continue;
    const Extracted result =
        ExtractFile(package, entry, tree, destination, buffer.get(), &unpacked, maxUnpacked);
    if (result == Extracted::kWritten) ++count;
    if (result == Extracted::kCeilingReached) break;
  }
  return count;
}

}  // namespace

int InstallPackageFromFile(void* package, const std::wstring& targetFolder,
                           uint64_t maxUnpackedBytes, SystemError* cause) {
  const std::wstring target = WithTrailingBackslash(targetFolder);
  CreateFolderChain(target);
  if (!package || package == INVALID_HANDLE_VALUE) return 0;
  return Install(static_cast<HANDLE>(package), target, maxUnpackedBytes, cause);
}

int InstallPackage(const std::wstring& packagePath, const std::wstring& targetFolder,
                   SystemError* cause) {
  const std::wstring target = WithTrailingBackslash(targetFolder);
  CreateFolderChain(target);
  // Read sharing only: nobody can change or replace the package while it is
  // being installed.
  const UniqueFile file(CreateFileW(ApiPath(packagePath).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return Failed(cause, 0);
  return Install(file.Get(), target, kMaxUnpackedBytes, cause);
}

}  // namespace norbeck
