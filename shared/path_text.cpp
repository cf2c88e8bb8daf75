#include "path_text.h"

namespace norbeck {

std::wstring StripExtendedPrefix(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\?\\") != 0) return path;
  // The system writes "UNC" in capitals, but reads it in any case.
  if (path.size() >= 8 && (path[4] == L'U' || path[4] == L'u') &&
      (path[5] == L'N' || path[5] == L'n') && (path[6] == L'C' || path[6] == L'c') &&
      path[7] == L'\\')
    return L"\\\\" + path.substr(8);
  return path.substr(4);
}

static bool IsDriveLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

static bool IsDriveAbsolute(const std::wstring& p, size_t at) {
  return p.size() >= at + 3 && IsDriveLetter(p[at]) && p[at + 1] == L':' && IsSlash(p[at + 2]);
}

// "server\share" at `at`: a server name, a separator, and something after it.
static bool IsUncTail(const std::wstring& p, size_t at) {
  size_t sep = at;
  while (sep < p.size() && !IsSlash(p[sep])) ++sep;
  return sep > at && sep + 1 < p.size() && !IsSlash(p[sep + 1]);
}

// "\\server\share...", but not "\\?\..." or "\\.\..." (other namespaces).
static bool IsPlainUnc(const std::wstring& p) {
  if (p.size() < 2 || !IsSlash(p[0]) || !IsSlash(p[1])) return false;
  if (p.size() >= 3 && (p[2] == L'?' || p[2] == L'.') && (p.size() == 3 || IsSlash(p[3])))
    return false;
  return IsUncTail(p, 2);
}

bool IsAbsolutePath(const std::wstring& path) {
  if (IsDriveAbsolute(path, 0)) return true;
  if (path.compare(0, 4, L"\\\\?\\") == 0) {
    // The plain form must be absolute by itself, so that taking the prefix
    // off (as the launcher does) never leaves a relative path.
    const std::wstring plain = StripExtendedPrefix(path);
    return IsDriveAbsolute(plain, 0) || IsPlainUnc(plain);
  }
  return IsPlainUnc(path);
}

static size_t LastSlash(const std::wstring& path) {
  return path.find_last_of(L"\\/");
}

std::wstring FolderOfPath(const std::wstring& path) {
  size_t p = LastSlash(path);
  return p == std::wstring::npos ? std::wstring() : path.substr(0, p + 1);
}

std::wstring FileNameOfPath(const std::wstring& path) {
  size_t p = LastSlash(path);
  return p == std::wstring::npos ? path : path.substr(p + 1);
}

std::wstring BaseNameWithoutExtension(const std::wstring& name) {
  size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos || dot == 0 || dot + 1 == name.size())
    return name;
  if (name.find(L' ', dot) != std::wstring::npos) return name;
  return name.substr(0, dot);
}

std::wstring WithTrailingBackslash(const std::wstring& path) {
  if (!path.empty() && path.back() == L'\\') return path;
  return path + L'\\';
}

std::wstring NormalizeSeparators(const std::wstring& path) {
  std::wstring out;
  out.reserve(path.size());
  for (wchar_t c : path) {
    if (c == L'/') c = L'\\';
    if (c == L'\\' && !out.empty() && out.back() == L'\\') continue;
    out += c;
  }
  return out;
}

// CreateDirectoryW refuses plain paths of MAX_PATH - 12 characters and more,
// the other functions MAX_PATH and more; the smaller limit covers both.
static const size_t kPlainPathLimit = 260 - 12;

static bool HasDotPart(const std::wstring& p) {
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = p.size();
    std::wstring part = p.substr(start, end - start);
    if (part == L"." || part == L"..") return true;
    start = end + 1;
  }
  return false;
}

std::wstring ApiPath(const std::wstring& path) {
  if (path.size() < kPlainPathLimit) return path;
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
  if (HasDotPart(path)) return path;
  // Only a plain absolute path keeps its meaning under the prefix: "\\\x" or
  // "\\.\x" would turn into some other, valid, place.
  if (!IsAbsolutePath(path)) return path;
  const bool drive = IsDriveAbsolute(path, 0);
  // The prefix turns off the system's own clean-up of the path, so do the
  // part of it that our paths can need.
  if (drive) return L"\\\\?\\" + NormalizeSeparators(path);
  return L"\\\\?\\UNC\\" + NormalizeSeparators(path.substr(2));
}

}  // namespace norbeck
