// Unpacks a downloaded update package (a ZIP archive) over a folder.
#pragma once
#include <string>

namespace norbeck {

// Creates the target folder chain, then writes every file entry of the
// archive below it. Returns how many files were written completely; folder
// entries, skipped entries and failed entries do not count. An existing file
// is replaced only by a complete new copy.
int InstallPackage(const std::wstring& packagePath, const std::wstring& targetFolder);

}  // namespace norbeck
