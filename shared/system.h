// Small Win32 queries shared by both programs.
#pragma once
#include <cstdint>
#include <string>

#include "system_error.h"

namespace norbeck {

// The system temporary folder in its long form, ending in a backslash; ""
// when the system cannot say or the long-form conversion fails.
std::wstring TempFolder(SystemError* cause = nullptr);

// The current local date and time as a date value (-1 outside its range).
int32_t CurrentDateValue();

// Before anything else in a program's entry: DLLs loaded after this come
// from the system folder only, never from the program's own folder. What the
// programs import at start-up must be limited to DLLs Windows protects (the
// KnownDLLs); every other system DLL is delay-loaded and reaches this rule.
void UseSystemDllsOnly();

// Value of an environment variable; "" when unset.
std::wstring GetEnvironment(const std::wstring& name);

}  // namespace norbeck
