// How the Win32 edges report a failure.
//
// A function at a Win32 edge returns what its callers act on, in the form
// they already know (1 or 0, a size or a negative code, a handle or nothing,
// a text or ""), and takes a `SystemError*` as its last parameter. When it
// fails and the pointer is not null, it stores there the code the system gave
// for the call that failed (GetLastError, read at that call, before clean-up
// can overwrite it). The code stays 0 when nothing failed or when the refusal
// was the program's own (a check that did not pass, a bound reached).
//
// The callers decide what the user hears; the code is for them, the tests
// and whoever has to find out why a file could not be written on somebody's
// stick.
#pragma once
#include <cstdint>

namespace norbeck {

struct SystemError {
  uint32_t code = 0;
};

}  // namespace norbeck
