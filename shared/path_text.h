// Path texts: pure string rules on Windows paths, no file-system access.
#pragma once
#include <string>

namespace norbeck {

inline bool IsSlash(wchar_t c) { return c == L'\\' || c == L'/'; }

// Turns an extended-length path back into its plain form, so that later
// concatenations and comparisons work on it: "\\?\C:\x" gives "C:\x" and
// "\\?\UNC\server\share" gives "\\server\share" (cutting only the four
// characters would leave the relative "UNC\server\share").
std::wstring StripExtendedPrefix(const std::wstring& path);

// True for a path that names the same place whatever the current folder and
// drive are: "X:\..." with a drive letter, "\\server\share...", and the
// extended forms "\\?\X:\..." and "\\?\UNC\server\share...". Not for
// "C:x" (relative to the drive's current folder), "\x" (relative to the
// current drive), device paths ("\\.\...") or anything else.
bool IsAbsolutePath(const std::wstring& path);

// Up to and including the last backslash or slash; "" when there is none.
std::wstring FolderOfPath(const std::wstring& path);

// The text after the last backslash or slash.
std::wstring FileNameOfPath(const std::wstring& path);

// File name without its extension. The extension starts at the last dot, but
// only when that dot is neither the first nor the last character and no space
// follows it.
std::wstring BaseNameWithoutExtension(const std::wstring& fileName);

std::wstring WithTrailingBackslash(const std::wstring& path);

// Slashes become backslashes and runs of backslashes collapse to one.
std::wstring NormalizeSeparators(const std::wstring& path);

// The form to hand to Win32 file functions. Paths too long for the classic
// limit get the "\\?\" (or "\\?\UNC\") prefix so they still work; shorter
// ones, and ones the prefix would change the meaning of (relative paths,
// "." or ".." parts), are passed unchanged.
std::wstring ApiPath(const std::wstring& path);

}  // namespace norbeck
