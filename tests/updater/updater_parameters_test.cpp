// The updater's reading of its command line: the plain join of its arguments
// matched by the parameter pattern.
#include <gtest/gtest.h>

#include "cmdline.h"
#include "parameters.h"
#include "test_support.h"

using testing_support::Narrow;

TEST(UpdaterParameters, CommandLinesGiveTheseParameters) {
  using Map = std::map<std::wstring, std::wstring>;
  const struct {
    const wchar_t* line;
    const wchar_t* subject;  // nullptr: not checked
    Map expected;
  } cases[] = {
      {L"u.exe", L"", {}},
      {L"\"C:\\Temp\\updater.exe\" -path \"C:\\Tools\\Cura\\\" -pause 5000 -url https://h.example/v?a=1&b=2",
       L"-path C:\\Tools\\Cura\\ -pause 5000 -url https://h.example/v?a=1&b=2",
       {{L"path", L"C:\\Tools\\Cura\\"}, {L"pause", L"5000"}, {L"url", L"https://h.example/v?a=1&b=2"}}},
      {L"\"C:\\Temp\\updater.exe\" -path \"C:\\Program Files\\Cura\\\" -pause 5000 -url U",
       L"-path \"C:\\Program Files\\Cura\\\" -pause 5000 -url U",
       {{L"path", L"C:\\Program Files\\Cura\\"}, {L"pause", L"5000"}, {L"url", L"U"}}},
      {L"u.exe -path C:\\x\\ -url U", nullptr, {{L"path", L"C:\\x\\"}, {L"url", L"U"}}},
      {L"u.exe -path A -path B -url U", nullptr, {{L"path", L"B"}, {L"url", L"U"}}},
      {L"u.exe -PATH C:\\x\\ -url U", nullptr, {{L"PATH", L"C:\\x\\"}, {L"url", L"U"}}},
      {L"u.exe -pause abc -path C:\\x\\ -url U", nullptr,
       {{L"pause", L"abc"}, {L"path", L"C:\\x\\"}, {L"url", L"U"}}},
      {L"u.exe -path \"\" -pause 5000 -url U", L"-path  -pause 5000 -url U",
       {{L"path", L"-pause"}, {L"url", L"U"}}},
      {L"u.exe x-a b", nullptr, {{L"a", L"b"}}},
      {L"u.exe -x1 y", nullptr, {}},
      {L"u.exe -path\tC:\\x\\ -url U", L"-path\tC:\\x\\ -url U",
       {{L"path", L"C:\\x\\"}, {L"url", L"U"}}},
      {L"u.exe -path \"C:\\Ünï cödé\\\" -Url \U0001F600", nullptr,
       {{L"path", L"C:\\Ünï cödé\\"}, {L"Url", L"\U0001F600"}}},
      {L"u.exe -path -url U", nullptr, {{L"path", L"-url"}}},
      // An unpaired surrogate (NTFS allows one in a folder name) comes through untouched.
      {L"u.exe -path \"C:\\a \xD800" L"b\\\" -url U", nullptr,
       {{L"path", L"C:\\a \xD800" L"b\\"}, {L"url", L"U"}}},
      {L"u.exe -path C:\\\xDC00\\ -url U", nullptr, {{L"path", L"C:\\\xDC00\\"}, {L"url", L"U"}}},
      // Keys fold ASCII letters only: a long s is no "s".
      {L"u.exe -pa\u017Fh A -path B -url U", nullptr, {{L"path", L"B"}, {L"url", L"U"}}},
      // Nor is the Kelvin sign a "k"; and only the six ASCII blanks are white
      // space, not the no-break space, NEL or the ideographic space. PCRE2
      // built with Unicode support (natively) and without (the programs)
      // must agree on these.
      {L"u.exe -\u212Aey A -url U", nullptr, {{L"url", L"U"}}},
      {L"u.exe -path\u00A0C:\\x\\ -url U", nullptr, {{L"url", L"U"}}},
      {L"u.exe -path\u0085C:\\x\\ -url U", nullptr, {{L"url", L"U"}}},
      {L"u.exe -path\u3000C:\\x\\ -url U", nullptr, {{L"url", L"U"}}},
      {L"u.exe -path\vC:\\x\\ -url\fU", nullptr, {{L"path", L"C:\\x\\"}, {L"url", L"U"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.line));
    const std::wstring subject = norbeck::JoinArguments(c.line);
    if (c.subject) {
      EXPECT_EQ(subject, c.subject);
    }
    EXPECT_EQ(norbeck::ReadUpdaterParameters(subject), c.expected);
  }
}

TEST(UpdaterParameters, PauseIsReadAsANumberAndNeverUnbounded) {
  const struct {
    const wchar_t* value;
    uint32_t ms;
  } cases[] = {
      {L"5000", 5000},          {L"abc", 0},        {L"$10", 16},   {L"%11", 3},
      {L"12ms", 12},            {L"2147483647", 2147483647u},
      {L"2147483648", 0},       {L"-1", 0},         {L"-5000", 0},
      {L"4294972296", 0},  // 2^32 + 5000: refused, not cut to 5000
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.value));
    EXPECT_EQ(norbeck::PauseMilliseconds(c.value), c.ms);
  }
}
