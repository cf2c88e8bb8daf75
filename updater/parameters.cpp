#include "parameters.h"

#include <pcre2.h>

#include "read_number.h"

namespace norbeck {

namespace {

const char kPattern[] = "\\-([a-z]+)\\s+(\"([^\"]+)\"|([^\\s]+))";

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// UTF-16 (Windows wchar_t) to UTF-8; a lone surrogate becomes U+FFFD so that
// the subject stays valid UTF-8, which the match is told not to check.
std::string ToUtf8(const std::wstring& w) {
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    uint32_t c = static_cast<uint16_t>(w[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size()) {
      uint32_t d = static_cast<uint16_t>(w[i + 1]);
      if (d >= 0xDC00 && d <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
        ++i;
        continue;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}

// Only ever fed slices of valid UTF-8 cut at character boundaries.
std::wstring FromUtf8(const std::string& s) {
  std::wstring out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t extra;
    if (b < 0x80) { cp = b; extra = 0; }
    else if (b < 0xE0) { cp = b & 0x1F; extra = 1; }
    else if (b < 0xF0) { cp = b & 0x0F; extra = 2; }
    else { cp = b & 0x07; extra = 3; }
    ++i;
    for (size_t k = 0; k < extra && i < s.size(); ++k, ++i)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
}

std::string Group(const std::string& subject, const PCRE2_SIZE* ovector, int group) {
  PCRE2_SIZE start = ovector[2 * group], end = ovector[2 * group + 1];
  if (start == PCRE2_UNSET || end == PCRE2_UNSET || end < start) return "";
  return subject.substr(start, end - start);
}

}  // namespace

std::map<std::wstring, std::wstring> ReadUpdaterParameters(const std::wstring& subject) {
  std::map<std::wstring, std::wstring> map;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED,
                                   PCRE2_CASELESS | PCRE2_UTF | PCRE2_NO_UTF_CHECK, &error,
                                   &errorOffset, nullptr);
  if (!code) return map;
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
  if (match) {
    const std::string text = ToUtf8(subject);
    PCRE2_SIZE offset = 0;
    while (offset <= text.size()) {
      int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), offset,
                           PCRE2_NO_UTF_CHECK, match, nullptr);
      if (rc < 0) break;
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match);
      const std::wstring key = FromUtf8(Group(text, ov, 1));
      const std::string quoted = Group(text, ov, 3);
      const std::string plain = Group(text, ov, 4);
      if (!quoted.empty())
        map[key] = FromUtf8(quoted);
      else if (!plain.empty())
        map[key] = FromUtf8(plain);
      // Every match is at least three characters long, so this moves on.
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
