// Reading the updater's parameters: pure text rules, no Windows.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace norbeck {

// Matches the parameter pattern (caseless) over the joined arguments as UTF-16
// code units, unconverted;
// the last occurrence of a key wins. Keys are stored as written. An empty map
// when the pattern cannot be compiled.
std::map<std::wstring, std::wstring> ReadUpdaterParameters(const std::wstring& subject);

// The wait for a "pause" value. Numbers outside 0..2147483647 are refused
// and give no wait: a negative number handed on would otherwise wait for
// weeks, -1 without end.
uint32_t PauseMilliseconds(const std::wstring& value);

}  // namespace norbeck
