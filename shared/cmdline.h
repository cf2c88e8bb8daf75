// Command-line splitting and joining. Free of <windows.h> so the rules can be
// built natively and fuzzed; the Win32 edge in process.h feeds them
// GetCommandLineW().
#pragma once
#include <string>
#include <vector>

namespace norbeck {

// Splits a command line into tokens; token 0 is the program path.
// Only U+0020 separates, backslashes are ordinary, quotes are removed.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line);

// Number of arguments after the program path; -1 for an empty line.
int CountArguments(const std::wstring& line);

// Argument `index` (0 = first after the program path), "" past the end.
std::wstring GetArgument(const std::wstring& line, int index);

// Plain join: an argument holding a space is put in quotes, nothing else is
// escaped, outer spaces trimmed. The updater matches its parameters on this.
std::wstring JoinArguments(const std::wstring& line);

// Join for handing arguments to another program: the result splits back into
// the same arguments under the standard Windows rules (CommandLineToArgvW and
// the C runtime). Empty arguments are dropped.
std::wstring JoinArgumentsForChild(const std::wstring& line);

// Quotes one argument for the standard Windows rules, assuming it holds no
// double quote (the splitter removes them all).
std::wstring QuoteArgumentForChild(const std::wstring& arg);

}  // namespace norbeck
