#include "entry_rules.h"

namespace norbeck {

namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? c - 32 : c; }

bool IsDeviceName(const std::wstring& part) {
  // Windows ignores everything from the first dot, and spaces before it, when
  // it decides whether a name is a device.
  std::wstring base = part.substr(0, part.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (auto& c : base) c = AsciiUpper(c);
  if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL") return true;
  if (base.size() != 4) return false;
  const std::wstring stem = base.substr(0, 3);
  if (stem != L"COM" && stem != L"LPT") return false;
  const wchar_t digit = base[3];
  // The superscript digits count too: Windows documents COM¹ to LPT³.
  return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
         digit == L'\u00B3';
}

template <typename Test>
bool AnyPart(const std::wstring& name, Test test) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (test(name.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool EntryNameHasColon(const std::wstring& name) {
  return name.find(L':') != std::wstring::npos;
}

bool EntryNameHasDeviceName(const std::wstring& name) {
  return AnyPart(name, IsDeviceName);
}

bool EntryNameHasDotPart(const std::wstring& name) {
  return AnyPart(name, [](const std::wstring& part) { return part == L"." || part == L".."; });
}

}  // namespace norbeck
