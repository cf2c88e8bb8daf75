// Small Win32 queries shared by both programs.
#pragma once
#include <cstdint>
#include <string>

namespace norbeck {

// The system temporary folder in its long form, ending in a backslash; ""
// when the long-form conversion fails.
std::wstring TempFolder();

// The current local date and time as a date value (-1 outside its range).
int32_t CurrentDateValue();

// Value of an environment variable; "" when unset.
std::wstring GetEnvironment(const std::wstring& name);

}  // namespace norbeck
