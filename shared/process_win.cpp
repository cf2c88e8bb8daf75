/*
 * Feeds the process's own command line, as the system gives it, into the text-based argument
 * functions; a null line counts as empty.
 */
#include "edge_win.h"

#include "cmdline.h"
#include "process.h"

namespace norbeck {

std::wstring OwnCommandLine() {
  const wchar_t* line = GetCommandLineW();
  return line ? std::wstring(line) : std::wstring();
}

int CountArguments() { return CountArguments(OwnCommandLine()); }
std::wstring GetArgument(int index) { return GetArgument(OwnCommandLine(), index); }
std::wstring JoinArguments() { return JoinArguments(OwnCommandLine()); }

}  // namespace norbeck
