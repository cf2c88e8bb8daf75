#include "parameters.h"

#include <pcre2.h>

#include "read_number.h"

namespace norbeck {

namespace {

// The pattern is plain ASCII, so it is matched on the UTF-16 command line
// itself, code unit by code unit, without UTF mode: nothing is converted on
// the way, so a folder name holding an unpaired surrogate (which NTFS allows)
// comes out exactly as the launcher wrote it. Without UTF mode, caseless
// matching folds ASCII letters only, which is all a key needs.
const char16_t kPattern[] = u"\\-([a-z]+)\\s+(\"([^\"]+)\"|([^\\s]+))";

// Windows' wchar_t is a UTF-16 code unit already; elsewhere (the native
// sanitizer and fuzzing builds) it is a code point and is carried as UTF-16.
std::u16string ToUtf16(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    const uint32_t u = static_cast<uint32_t>(c);
    if (sizeof(wchar_t) > 2 && u >= 0x10000 && u <= 0x10FFFF) {
      out.push_back(static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(u));
    }
  }
  return out;
}

std::wstring FromUtf16(const char16_t* text, size_t length) {
  std::wstring out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const uint32_t c = text[i];
    if (sizeof(wchar_t) > 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < length &&
        text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
      ++i;
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

std::wstring Group(const std::u16string& subject, const PCRE2_SIZE* ovector, int group) {
  const PCRE2_SIZE start = ovector[2 * group], end = ovector[2 * group + 1];
  if (start == PCRE2_UNSET || end == PCRE2_UNSET || end < start) return std::wstring();
  return FromUtf16(subject.data() + start, end - start);
}

}  // namespace

std::map<std::wstring, std::wstring> ReadUpdaterParameters(const std::wstring& subject) {
  std::map<std::wstring, std::wstring> map;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED,
                                   PCRE2_CASELESS, &error, &errorOffset, nullptr);
  if (!code) return map;
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
  if (match) {
    const std::u16string text = ToUtf16(subject);
    PCRE2_SIZE offset = 0;
    while (offset <= text.size()) {
      const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                 offset, 0, match, nullptr);
      if (rc < 0) break;
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match);
      const std::wstring quoted = Group(text, ov, 3);
      const std::wstring plain = Group(text, ov, 4);
      if (!quoted.empty())
        map[Group(text, ov, 1)] = quoted;
      else if (!plain.empty())
        map[Group(text, ov, 1)] = plain;
      // Every match is at least three code units long, so this moves on.
      offset = ov[1];
    }
    pcre2_match_data_free(match);
  }
  pcre2_code_free(code);
  return map;
}

uint32_t PauseMilliseconds(const std::wstring& value) {
  const int64_t n = ReadNumber(value);
  if (n < 0 || n > 2147483647) return 0;
  return static_cast<uint32_t>(n);
}

}  // namespace norbeck
