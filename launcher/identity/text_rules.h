// The text rules that shape the ident and the client descriptor. The update
// service receives their results, so they are external behaviour; free of
// <windows.h> so every rule is a table-test row.
#pragma once
#include <cstdint>
#include <string>

namespace norbeck {

// The MD5 text of a wide text. Injected, so the rules stay portable while the
// digest itself comes from the platform's CNG (machine_facts_win.cpp).
using Md5TextFn = std::wstring (*)(const std::wstring& text);

// Pads with leading "0" or keeps the first `width` characters.
std::wstring ZeroFit(const std::wstring& text, size_t width);

// Lower-case hexadecimal of `number`, fitted with ZeroFit.
std::wstring HexField(uint64_t number, size_t width);

// Piece `k` (from 1) of the text cut at every "."; "" when there is none.
std::wstring DotField(const std::wstring& text, int k);

// "yy.dayOfYear.minuteOfDay" of a date value, broken down as UTC.
std::wstring VersionText(int32_t versionStamp);

// Position (1..177) of a two-letter ISO 639 code in the fixed list; 0 when
// absent. The code is lower-cased first.
int LanguageIndex(const std::wstring& code);

// First six MD5 characters of the name, then the first two of their MD5.
std::wstring IdentFor(const std::wstring& name, Md5TextFn md5);

}  // namespace norbeck
