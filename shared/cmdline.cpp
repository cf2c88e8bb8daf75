/*
 * Splits and rebuilds command lines by simple rules of their own: only the space separates and
 * quotes are dropped. GetArgument and CountArguments split the whole line again on each call.
 * JoinArguments rebuilds a line for matching, and JoinArgumentsForChild one that splits back under
 * the standard Windows rules.
 */
#include "cmdline.h"

namespace norbeck {

std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
  std::vector<std::wstring> tokens;
  size_t i = 0;
  const size_t n = line.size();
  while (true) {
    while (i < n && line[i] == L' ') ++i;
    if (i >= n) break;
    std::wstring text;
    // "a b"c splits into "a b" and "c"; a quote that is never closed runs to the end of the line.
    if (line[i] == L'"') {
      // A quoted token ends at its closing quote, even with no space after it.
      ++i;
      while (i < n && line[i] != L'"') text += line[i++];
      if (i < n) ++i;
    } else {
      bool quoted = false;
      // Inside a bare token a quote only switches whether spaces separate: x"a b"c is the one
      // token xa bc.
      while (i < n && (quoted || line[i] != L' ')) {
        if (line[i] == L'"')
          quoted = !quoted;
        else
          text += line[i];
        ++i;
      }
    }
    tokens.push_back(std::move(text));
  }
  return tokens;
}

int CountArguments(const std::wstring& line) {
  // An empty line has no tokens, hence -1.
  return static_cast<int>(SplitCommandLine(line).size()) - 1;
}

std::wstring GetArgument(const std::wstring& line, int index) {
  if (index < 0) return L"";
  std::vector<std::wstring> tokens = SplitCommandLine(line);
  size_t t = static_cast<size_t>(index) + 1;
  return t < tokens.size() ? tokens[t] : std::wstring();
}

static std::wstring TrimSpaces(const std::wstring& s) {
  size_t b = s.find_first_not_of(L' ');
  if (b == std::wstring::npos) return L"";
  size_t e = s.find_last_not_of(L' ');
  return s.substr(b, e - b + 1);
}

std::wstring JoinArguments(const std::wstring& line) {
  std::vector<std::wstring> tokens = SplitCommandLine(line);
  std::wstring out;
  for (size_t t = 1; t < tokens.size(); ++t) {
    const std::wstring& a = tokens[t];
    out += L' ';
    if (a.find(L' ') != std::wstring::npos)
      out += L'"' + a + L'"';
    else
      out += a;
  }
  return TrimSpaces(out);
}

std::wstring QuoteArgumentForChild(const std::wstring& arg) {
  if (arg.find_first_of(L" \t") == std::wstring::npos) return arg;
  // Backslashes are literal except in front of a quote, where the receiver
  // halves them; doubling the trailing run keeps them and the closing quote.
  size_t trailing = 0;
  while (trailing < arg.size() && arg[arg.size() - 1 - trailing] == L'\\')
    ++trailing;
  return L'"' + arg + std::wstring(trailing, L'\\') + L'"';
}

std::wstring JoinArgumentsForChild(const std::wstring& line) {
  std::vector<std::wstring> tokens = SplitCommandLine(line);
  std::wstring out;
  for (size_t t = 1; t < tokens.size(); ++t) {
    // An empty token would survive only inside quotes, so it is dropped instead.
    if (tokens[t].empty()) continue;
    if (!out.empty()) out += L' ';
    out += QuoteArgumentForChild(tokens[t]);
  }
  return out;
}

}  // namespace norbeck
