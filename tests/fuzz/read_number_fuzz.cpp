// ReadNumber against a reference that accumulates in 128-bit arithmetic and
// reduces to 64 bits only at the end of each step, then cross-checked against
// the C library for texts whose value fits; NumberText against the C
// library's printing, and back through ReadNumber.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "read_number.h"

namespace {

int Digit(wchar_t c, int base) {
  int v = -1;
  if (c >= L'0' && c <= L'9') v = c - L'0';
  if (c >= L'a' && c <= L'z') v = c - L'a' + 10;
  if (c >= L'A' && c <= L'Z') v = c - L'A' + 10;
  return v >= 0 && v < base ? v : -1;
}

int64_t Reference(const std::wstring& t, bool* fits, std::string* plain) {
  size_t i = t.find_first_not_of(L" \t");
  if (i == std::wstring::npos) i = t.size();
  bool negative = false;
  if (i < t.size() && (t[i] == L'+' || t[i] == L'-')) negative = t[i++] == L'-';
  int base = 10;
  if (i < t.size() && t[i] == L'$') base = 16, ++i;
  else if (i < t.size() && t[i] == L'%') base = 2, ++i;
  unsigned __int128 v = 0;
  *fits = true;
  plain->assign(negative ? "-" : "");
  for (; i < t.size() && Digit(t[i], base) >= 0; ++i) {
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(Digit(t[i], base));
    if (v >> 63) *fits = false;
    v &= (static_cast<unsigned __int128>(1) << 64) - 1;
    *plain += static_cast<char>(t[i]);
  }
  const __int128 signedValue = negative ? -static_cast<__int128>(v) : static_cast<__int128>(v);
  // Two's complement wrap to 64 bits.
  const unsigned __int128 low = static_cast<unsigned __int128>(signedValue) &
                                ((static_cast<unsigned __int128>(1) << 64) - 1);
  const uint64_t bits = static_cast<uint64_t>(low);
  int64_t out;
  __builtin_memcpy(&out, &bits, sizeof out);
  if (plain->empty() || *plain == "-") *fits = false;
  *plain = std::to_string(base) + ":" + *plain;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const std::wstring text = in.WideText();
  bool fits = false;
  std::string plain;
  const int64_t expected = Reference(text, &fits, &plain);
  const int64_t got = norbeck::ReadNumber(text);
  FUZZ_CHECK(got == expected);
  if (fits) {
    // Below 2^63 the value is also what strtoll reads from the same digits.
    const size_t colon = plain.find(':');
    const int base = std::atoi(plain.c_str());
    errno = 0;
    const long long ll = std::strtoll(plain.c_str() + colon + 1, nullptr, base);
    FUZZ_CHECK(errno == 0 && ll == got);
  }
  // The writer: base 10 as the C library prints it, base 16 as the 64-bit
  // two's complement; both read back to the same number.
  const int64_t value = static_cast<int64_t>(in.U64() ^ static_cast<uint64_t>(got));
  char printed[32];
  std::snprintf(printed, sizeof printed, "%lld", static_cast<long long>(value));
  FUZZ_CHECK(norbeck::NumberText(value) == std::wstring(printed, printed + std::strlen(printed)));
  std::snprintf(printed, sizeof printed, "%llx", static_cast<unsigned long long>(value));
  FUZZ_CHECK(norbeck::NumberText(value, 16) ==
             std::wstring(printed, printed + std::strlen(printed)));
  FUZZ_CHECK(norbeck::ReadNumber(norbeck::NumberText(value)) == value);
  FUZZ_CHECK(norbeck::ReadNumber(L"$" + norbeck::NumberText(value, 16)) == value);
  return 0;
}
