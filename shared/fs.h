// File-system helpers on wide Windows paths. Status values only, never a
// message: the callers decide what the user hears. Failures report their
// cause as system_error.h says.
#pragma once
#include <cstdint>
#include <string>

#include "system_error.h"

namespace norbeck {

// Size of an existing file; -1 nothing there (or empty path); -2 a folder,
// drive root or share root. With -1 the cause tells "not there" from "not
// allowed to look".
int64_t QueryFileSize(const std::wstring& path, SystemError* cause = nullptr);

// 1 when the path has the kind ("file" or "directory", any case), -1 when
// not, -2 for an unknown kind word.
int CheckPathKind(const std::wstring& path, const std::wstring& kind);

// Creates every missing folder up to the path's last backslash. 1 or 0.
int CreateFolderChain(const std::wstring& path, SystemError* cause = nullptr);

// Creates one folder level; nonzero on success.
int CreateFolder(const std::wstring& path, SystemError* cause = nullptr);

// Copies every file and subfolder of `source` into `destination`, overwriting
// (also read-only files). 1 only when everything was copied; a failed entry
// does not stop the walk; the cause is the first failure's.
int CopyFolderTree(const std::wstring& source, const std::wstring& destination,
                   SystemError* cause = nullptr);

// Clears the attributes (so a read-only file goes too) and deletes.
int DeleteFileForced(const std::wstring& path, SystemError* cause = nullptr);

// The full path the system reached through an open handle (a HANDLE), without
// the extended prefix or a trailing backslash; "" when it cannot tell.
std::wstring FinalPathOf(void* handle, SystemError* cause = nullptr);

// Marks an open file (a HANDLE opened with DELETE access) to be deleted when
// its last handle closes, or takes the mark back: a file written in steps
// never outlives a failure or a killed process half done. False when the
// system refuses.
bool MarkForDeletion(void* file, bool remove);

// True when the name at `path` leads somewhere else than the folder it stands
// in plus the name, i.e. it is a link. Windows deletes a link itself, but
// Wine 8 shows a Unix symbolic link to a file only this way and deletes the
// file it points to. A folder that cannot be opened counts as elsewhere.
bool NameLeadsElsewhere(const std::wstring& path);

}  // namespace norbeck
