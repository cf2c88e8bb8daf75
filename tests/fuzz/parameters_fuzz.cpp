// The updater's parameter pattern, -([a-z]+)\s+("([^"]+)"|([^\s]+)) matched
// caseless and repeatedly, against a matcher written by hand from the
// pattern's meaning in PCRE2 without UTF or UCP mode: letters are the ASCII
// ones in either case, white space is the six ASCII blanks, and any other
// UTF-16 unit (a lone surrogate included) is an ordinary character; so is a
// character outside the BMP, whether held as one wchar_t or as two units.
#include <map>
#include <string>

#include "fuzz_support.h"
#include "parameters.h"
#include "read_number.h"

namespace {

using Map = std::map<std::wstring, std::wstring>;

bool Letter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool Blank(wchar_t c) { return c == L' ' || (c >= 0x09 && c <= 0x0D); }

// The match starting exactly at `p`, if any: key, value, end.
bool MatchAt(const std::wstring& s, size_t p, std::wstring* key, std::wstring* value,
             size_t* end) {
  if (p >= s.size() || s[p] != L'-') return false;
  size_t i = p + 1;
  while (i < s.size() && Letter(s[i])) ++i;
  if (i == p + 1) return false;
  *key = s.substr(p + 1, i - p - 1);
  const size_t blanks = i;
  while (i < s.size() && Blank(s[i])) ++i;
  if (i == blanks || i >= s.size()) return false;
  // The quoted form first: a quote, at least one other character, a quote.
  if (s[i] == L'"') {
    const size_t close = s.find(L'"', i + 1);
    if (close != std::wstring::npos && close > i + 1) {
      *value = s.substr(i + 1, close - i - 1);
      *end = close + 1;
      return true;
    }
  }
  size_t j = i;
  while (j < s.size() && !Blank(s[j])) ++j;
  *value = s.substr(i, j - i);
  *end = j;
  return true;
}

Map Reference(const std::wstring& s) {
  Map map;
  size_t from = 0;
  while (from < s.size()) {
    std::wstring key, value;
    size_t end = 0, p = from;
    while (p < s.size() && !MatchAt(s, p, &key, &value, &end)) ++p;
    if (p >= s.size()) break;
    map[key] = value;
    from = end;
  }
  return map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const std::wstring subject = in.WindowsText();
  FUZZ_CHECK(norbeck::ReadUpdaterParameters(subject) == Reference(subject));

  const std::wstring pause = in.WideText();
  const int64_t n = norbeck::ReadNumber(pause);
  FUZZ_CHECK(norbeck::PauseMilliseconds(pause) ==
             (n >= 0 && n <= 2147483647 ? static_cast<uint32_t>(n) : 0u));
  return 0;
}
