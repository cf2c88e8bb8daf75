#pragma once
#include <cstdint>
#include <string>

namespace norbeck {

// Reads a number from the start of a text: optional blanks (space, tab), one
// optional sign, then "$hex", "%binary" or decimal digits. Stops at the first
// character that does not belong; no digits gives 0. Accumulates in 64-bit
// two's complement, wrapping on overflow.
int64_t ReadNumber(const std::wstring& text);

// The number written in base 10 (with "-" when negative) or, for base 16, as
// its 64-bit two's complement in lower-case hexadecimal; no leading zeros.
// The C runtime's formatting would bring mingw-w64's whole printf into the
// updater for a file name or two.
std::wstring NumberText(int64_t value, int base = 10);

}  // namespace norbeck
