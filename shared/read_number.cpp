/*
 * Parses and prints integers by hand. ReadNumber picks a base from the prefix and accumulates
 * digits in wrapping unsigned arithmetic, while NumberText fills a fixed buffer from its end.
 */
#include "read_number.h"

namespace norbeck {

static int DigitValue(wchar_t c, int base) {
  int v;
  if (c >= L'0' && c <= L'9')
    v = c - L'0';
  else if (c >= L'a' && c <= L'f')
    v = c - L'a' + 10;
  else if (c >= L'A' && c <= L'F')
    v = c - L'A' + 10;
  else
    return -1;
  // A digit at or above the base ends the number: in base 2, '2' or 'a' stops the reading.
  return v < base ? v : -1;
}

int64_t ReadNumber(const std::wstring& text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && (text[i] == L' ' || text[i] == L'\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == L'-' || text[i] == L'+')) {
    negative = text[i] == L'-';
    ++i;
  }
  int base = 10;
  if (i < n && text[i] == L'$') {
    base = 16;
    ++i;
  } else if (i < n && text[i] == L'%') {
    base = 2;
    ++i;
  }
  // Unsigned arithmetic wraps by definition; signed overflow would not.
  uint64_t value = 0;
  for (; i < n; ++i) {
    int d = DigitValue(text[i], base);
    if (d < 0) break;
    // Example: "$1F" gives 1, then 1*16+15 = 31.
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  if (negative) value = 0 - value;
  return static_cast<int64_t>(value);
}

std::wstring NumberText(int64_t value, int base) {
  const bool negative = base == 10 && value < 0;
  // Unsigned arithmetic: the most negative number has no positive twin.
  uint64_t rest = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  wchar_t digits[24];
  size_t at = sizeof digits / sizeof digits[0];
  do {
    // Digits come out least significant first, so the buffer fills backward; its 24 places hold 16
    // hexadecimal digits, or 20 decimal digits plus a sign.
    digits[--at] = L"0123456789abcdef"[rest % static_cast<unsigned>(base)];
    rest /= static_cast<unsigned>(base);
  } while (rest != 0);
  if (negative) digits[--at] = L'-';
  return std::wstring(digits + at, digits + sizeof digits / sizeof digits[0]);
}

}  // namespace norbeck
