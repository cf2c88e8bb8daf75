// The command-line splitter, the plain join the updater matches on, and the
// join for a started program. The splitter is checked against a reference
// written from the rules (a state machine over the line), and the child join
// against a reference of Windows' own splitting (CommandLineToArgvW and the
// C runtime), so no product code checks itself.
#include <string>
#include <vector>

#include "cmdline.h"
#include "fuzz_support.h"

namespace {

using Args = std::vector<std::wstring>;

// The launcher's rules: only U+0020 separates; a token that begins with a
// quote ends at the next quote; elsewhere quotes toggle a quoted section;
// backslashes are ordinary; every quote is removed.
Args ReferenceTokens(const std::wstring& line) {
  enum { kBetween, kQuotedToken, kPlain, kPlainQuoted } state = kBetween;
  Args out;
  for (wchar_t c : line) {
    switch (state) {
      case kBetween:
        if (c == L' ') break;
        out.emplace_back();
        if (c == L'"') {
          state = kQuotedToken;
        } else {
          out.back() += c;
          state = kPlain;
        }
        break;
      case kQuotedToken:
        if (c == L'"') state = kBetween;
        else out.back() += c;
        break;
      case kPlain:
        if (c == L' ') state = kBetween;
        else if (c == L'"') state = kPlainQuoted;
        else out.back() += c;
        break;
      case kPlainQuoted:
        if (c == L'"') state = kPlain;
        else out.back() += c;
        break;
    }
  }
  return out;
}

// Windows' standard splitting of a child's command line, arguments only.
// `crt2008` picks the C runtime's reading of "" inside quotes (a quote, still
// quoted); CommandLineToArgvW reads it as a quote that ends the quoting.
Args WindowsArgv(const std::wstring& line, bool crt2008) {
  size_t i = 0;
  const size_t n = line.size();
  // The program name: quoted up to the next quote, or up to a blank; no
  // backslash rules apply to it.
  if (i < n && line[i] == L'"') {
    ++i;
    while (i < n && line[i] != L'"') ++i;
    if (i < n) ++i;
  } else {
    while (i < n && line[i] != L' ' && line[i] != L'\t') ++i;
  }
  Args out;
  for (;;) {
    while (i < n && (line[i] == L' ' || line[i] == L'\t')) ++i;
    if (i >= n) break;
    std::wstring arg;
    bool quoted = false;
    while (i < n) {
      size_t slashes = 0;
      while (i < n && line[i] == L'\\') {
        ++slashes;
        ++i;
      }
      if (i < n && line[i] == L'"') {
        arg.append(slashes / 2, L'\\');
        if (slashes % 2) {
          arg += L'"';
          ++i;
          continue;
        }
        if (quoted && i + 1 < n && line[i + 1] == L'"') {
          arg += L'"';
          i += 2;
          if (!crt2008) quoted = false;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg.append(slashes, L'\\');
      if (i >= n) break;
      if (!quoted && (line[i] == L' ' || line[i] == L'\t')) break;
      arg += line[i++];
    }
    out.push_back(arg);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const std::wstring line = in.WideText();

  const Args tokens = norbeck::SplitCommandLine(line);
  FUZZ_CHECK(tokens == ReferenceTokens(line));
  FUZZ_CHECK(norbeck::CountArguments(line) == static_cast<int>(tokens.size()) - 1);
  const Args args(tokens.size() > 1 ? tokens.begin() + 1 : tokens.end(), tokens.end());
  for (size_t k = 0; k < args.size() && k < 8; ++k)
    FUZZ_CHECK(norbeck::GetArgument(line, static_cast<int>(k)) == args[k]);
  FUZZ_CHECK(norbeck::GetArgument(line, static_cast<int>(args.size())).empty());
  FUZZ_CHECK(norbeck::GetArgument(line, -1).empty());

  Args nonEmpty;
  for (const auto& a : args)
    if (!a.empty()) nonEmpty.push_back(a);

  // The plain join splits back, by the same rules, into the arguments (empty
  // ones vanish), and has no blank at either end.
  const std::wstring joined = norbeck::JoinArguments(line);
  FUZZ_CHECK(joined.empty() || (joined.front() != L' ' && joined.back() != L' '));
  Args rejoined = ReferenceTokens(L"u.exe " + joined);
  rejoined.erase(rejoined.begin());
  FUZZ_CHECK(rejoined == nonEmpty);

  // The child's command line, built as a program start builds it, splits
  // under Windows' rules into the same non-empty arguments.
  const std::wstring child = norbeck::JoinArgumentsForChild(line);
  std::wstring command = L"\"C:\\Program Files\\Cura\\Ultimaker-Cura.exe\"";
  if (!child.empty()) command += L" " + child;
  FUZZ_CHECK(WindowsArgv(command, true) == nonEmpty);
  FUZZ_CHECK(WindowsArgv(command, false) == nonEmpty);
  for (const auto& a : nonEmpty) {
    const std::wstring quoted = norbeck::QuoteArgumentForChild(a);
    FUZZ_CHECK(WindowsArgv(L"p " + quoted, true) == Args{a});
  }
  return 0;
}
