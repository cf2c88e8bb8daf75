// Unpacks a downloaded update package (a ZIP archive) over a folder.
#pragma once
#include <cstdint>
#include <string>

#include "system_error.h"

namespace norbeck {

// Ceiling on the bytes unpacked from one package. A launcher package may carry
// a whole Ultimaker Cura folder, which unpacks to about 1 to 1.5 GiB today;
// 4 GiB leaves room for growth while a package that inflates without end (a
// few megabytes of deflate data can expand a thousandfold) stops long before
// it fills the user's disk.
constexpr uint64_t kMaxUnpackedBytes = uint64_t(4) << 30;

// Creates the target folder chain, then writes every file entry of the
// archive below it. Returns how many files were written completely; folder
// entries, skipped entries and failed entries do not count. An existing file
// is replaced only by a complete new copy. The package is opened denying
// writes and deletion to others for the whole installation. The cause is
// given when nothing could be installed because the package or the target
// could not be opened; an entry that fails is skipped, as the count shows.
int InstallPackage(const std::wstring& packagePath, const std::wstring& targetFolder,
                   SystemError* cause = nullptr);

// The same, reading the archive from an open file (a Windows HANDLE with read
// access, read from its start), so that the file that was checked is the file
// that is installed. Entries are unpacked until `maxUnpackedBytes` would be
// passed; the entry that would pass it leaves nothing behind and the walk ends
// there.
int InstallPackageFromFile(void* package, const std::wstring& targetFolder,
                           uint64_t maxUnpackedBytes = kMaxUnpackedBytes,
                           SystemError* cause = nullptr);

}  // namespace norbeck
