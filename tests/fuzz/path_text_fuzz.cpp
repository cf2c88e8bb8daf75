// Path texts: a path the code made long comes back absolute when its prefix
// is removed, and means the same place; the launcher's folder set stays
// absolute for any absolute module path; the small splitting rules agree
// with each other.
#include <string>

#include "fuzz_support.h"
#include "launcher_paths.h"
#include "path_text.h"

namespace {

using norbeck::IsSlash;

bool HasDotPart(const std::wstring& p) {
  std::wstring part;
  for (size_t i = 0; i <= p.size(); ++i) {
    if (i == p.size() || IsSlash(p[i])) {
      if (part == L"." || part == L"..") return true;
      part.clear();
    } else {
      part += p[i];
    }
  }
  return false;
}

// The same place, compared the way the system compares a plain path with
// the form it hands on: separators unified and runs collapsed.
std::wstring Canonical(const std::wstring& p) {
  std::wstring out;
  for (size_t i = 0; i < p.size(); ++i) {
    const wchar_t c = IsSlash(p[i]) ? L'\\' : p[i];
    // A UNC path keeps its two leading separators.
    if (c == L'\\' && i > 1 && !out.empty() && out.back() == L'\\') continue;
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t shape = in.Byte();
  std::wstring body = in.WideText();
  // Make long paths likely: the prefix is added only past the classic limit.
  if (shape & 1) body += std::wstring(250 + in.Byte(), L'x');
  static const wchar_t* const kRoots[] = {L"C:\\", L"c:/", L"\\\\srv\\share\\", L"//srv/share/",
                                          L"",     L"\\",  L"\\\\?\\C:\\",        L"C:"};
  const std::wstring path = kRoots[(shape >> 1) % 8] + body;

  const std::wstring api = norbeck::ApiPath(path);
  const bool madeLong = api.compare(0, 4, L"\\\\?\\") == 0 && path.compare(0, 4, L"\\\\?\\") != 0;
  if (madeLong) {
    FUZZ_CHECK(norbeck::IsAbsolutePath(path));
    FUZZ_CHECK(!HasDotPart(path));
    const std::wstring back = norbeck::StripExtendedPrefix(api);
    FUZZ_CHECK(norbeck::IsAbsolutePath(back));
    FUZZ_CHECK(norbeck::IsAbsolutePath(api));
    FUZZ_CHECK(Canonical(back) == Canonical(path));
  } else {
    FUZZ_CHECK(api == path);
  }
  if (path.size() < 248) FUZZ_CHECK(api == path);

  // Whatever the module path, an absolute one gives an absolute folder set.
  const norbeck::LauncherPaths lp = norbeck::MakeLauncherPaths(path, L"L", L"R", L"T\\");
  FUZZ_CHECK(lp.launcherFile == norbeck::StripExtendedPrefix(path));
  if (norbeck::IsAbsolutePath(path)) FUZZ_CHECK(norbeck::IsAbsolutePath(lp.launcherFile));
  FUZZ_CHECK(lp.launcherFolder.empty() || lp.launcherFolder.back() == L'\\');
  FUZZ_CHECK(lp.portableRoot == lp.launcherFolder + L"portable\\");

  // Folder and file name split the path exactly; the base name is a prefix
  // of the file name.
  const std::wstring folder = norbeck::FolderOfPath(path);
  const std::wstring file = norbeck::FileNameOfPath(path);
  FUZZ_CHECK(folder + file == path);
  FUZZ_CHECK(file.find_first_of(L"\\/") == std::wstring::npos);
  const std::wstring base = norbeck::BaseNameWithoutExtension(file);
  FUZZ_CHECK(file.compare(0, base.size(), base) == 0);
  if (base.size() < file.size()) {
    FUZZ_CHECK(file[base.size()] == L'.' && base.size() > 0 && base.size() + 1 < file.size());
    FUZZ_CHECK(file.find(L'.', base.size() + 1) == std::wstring::npos);
    FUZZ_CHECK(file.find(L' ', base.size()) == std::wstring::npos);
  }

  const std::wstring normal = norbeck::NormalizeSeparators(path);
  FUZZ_CHECK(normal.find(L'/') == std::wstring::npos);
  FUZZ_CHECK(normal.find(L"\\\\") == std::wstring::npos);
  FUZZ_CHECK(norbeck::NormalizeSeparators(normal) == normal);
  return 0;
}
