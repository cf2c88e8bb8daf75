#pragma once
#include <cstdint>
#include <string>

namespace norbeck {

// Reads a number from the start of a text: optional blanks (space, tab), one
// optional sign, then "$hex", "%binary" or decimal digits. Stops at the first
// character that does not belong; no digits gives 0. Accumulates in 64-bit
// two's complement, wrapping on overflow.
int64_t ReadNumber(const std::wstring& text);

}  // namespace norbeck
