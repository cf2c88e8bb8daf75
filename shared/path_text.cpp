#include "path_text.h"

namespace norbeck {

std::wstring StripExtendedPrefix(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
  return path;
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
  bool drive = path.size() >= 3 && path[1] == L':' && IsSlash(path[2]);
  bool unc = path.size() > 2 && IsSlash(path[0]) && IsSlash(path[1]);
  if (!drive && !unc) return path;
  // The prefix turns off the system's own clean-up of the path, so do the
  // part of it that our paths can need.
  if (drive) return L"\\\\?\\" + NormalizeSeparators(path);
  return L"\\\\?\\UNC\\" + NormalizeSeparators(path.substr(2));
}

}  // namespace norbeck
