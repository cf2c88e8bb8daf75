// Rules that need no Windows: built for Wine and natively (with sanitizers).
#include <gtest/gtest.h>

#include "cmdline.h"
#include "date_value.h"
#include "launcher_paths.h"
#include "path_text.h"
#include "read_number.h"

using namespace norbeck;

// One row of the command-line table: the raw line with the program name first, what CountArguments
// must return, each argument GetArgument must return by index, and the text JoinArguments must
// rebuild; a count of -1 marks a line with not even a program name.
struct SplitCase {
  const wchar_t* line;
  int count;
  std::vector<std::wstring> args;
  // JoinArguments uses single spaces, quotes an argument holding a space but not one holding a
  // tab, and writes an empty argument as nothing, so a "" b joins with two spaces while empties at
  // either end vanish.
  const wchar_t* joined;
};

TEST(CommandLine, SplitsCountsAndJoins) {
  const SplitCase cases[] = {
      {L"\"C:\\Cura\\L.exe\" a \"b c\" d", 3, {L"a", L"b c", L"d"}, L"a \"b c\" d"},
      {L"L.exe a\"b c\"d", 1, {L"ab cd"}, L"\"ab cd\""},
      {L"L.exe \"x\\\" y", 2, {L"x\\", L"y"}, L"x\\ y"},
      {L"L.exe a   b   ", 2, {L"a", L"b"}, L"a b"},
      {L"L.exe \"\"", 1, {L""}, L""},
      {L"L.exe \"\" x \"\"", 3, {L"", L"x", L""}, L"x"},
      {L"L.exe a \"\" b", 3, {L"a", L"", L"b"}, L"a  b"},
      {L"L.exe \"abc\"def", 2, {L"abc", L"def"}, L"abc def"},
      {L"L.exe a\tb", 1, {L"a\tb"}, L"a\tb"},
      {L"L.exe \"C:\\My Models\\\"", 1, {L"C:\\My Models\\"}, L"\"C:\\My Models\\\""},
      {L"L.exe \"unclosed tail", 1, {L"unclosed tail"}, L"\"unclosed tail\""},
      {L"L.exe x\"open to end", 1, {L"xopen to end"}, L"\"xopen to end\""},
      {L"L.exe", 0, {}, L""},
      {L"", -1, {}, L""},
      {L"   ", -1, {}, L""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "line: " << testing::PrintToString(std::wstring(c.line)));
    EXPECT_EQ(CountArguments(c.line), c.count);
    for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(GetArgument(c.line, (int)i), c.args[i]);
    EXPECT_EQ(GetArgument(c.line, (int)c.args.size()), L"");
    EXPECT_EQ(JoinArguments(c.line), c.joined);
  }
}

// JoinArgumentsForChild writes a line that a receiver which halves backslashes only before a quote
// splits back into the same arguments.
TEST(CommandLine, ChildJoinQuotesBlanksAndProtectsTrailingBackslashes) {
  EXPECT_EQ(JoinArgumentsForChild(L"L.exe \"C:\\My Models\\\" next"),
            L"\"C:\\My Models\\\\\" next");
  EXPECT_EQ(JoinArgumentsForChild(L"L.exe a\tb"), L"\"a\tb\"");
  // Empty arguments are left out entirely, the middle one included, so x and y become the child's
  // first two arguments.
  EXPECT_EQ(JoinArgumentsForChild(L"L.exe \"\" x \"\" y"), L"x y");
  // Inner backslashes stay single: the receiver halves only those before a quote.
  EXPECT_EQ(JoinArgumentsForChild(L"L.exe \"a\\\\b c\\\\\""), L"\"a\\\\b c\\\\\\\\\"");
  EXPECT_EQ(JoinArgumentsForChild(L"L.exe C:\\dir\\"), L"C:\\dir\\");
}

// Base 16 prints lowercase digits without a sign and a negative as its 64-bit two's complement;
// the $ prefix makes ReadNumber read hex, and INT64_MIN reads back only because ReadNumber wraps
// past INT64_MAX.
TEST(NumberText, DecimalAndHexAgainstReadNumber) {
  const struct {
    int64_t value;
    const wchar_t* decimal;
    const wchar_t* hex;
  } cases[] = {
      {0, L"0", L"0"},
      {7, L"7", L"7"},
      {1691263535, L"1691263535", L"64cea22f"},
      {-1, L"-1", L"ffffffffffffffff"},
      {INT64_MAX, L"9223372036854775807", L"7fffffffffffffff"},
      {INT64_MIN, L"-9223372036854775808", L"8000000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberText(c.value), c.decimal);
    EXPECT_EQ(NumberText(c.value, 16), c.hex);
    // Both read back to the same number.
    EXPECT_EQ(ReadNumber(NumberText(c.value)), c.value);
    EXPECT_EQ(ReadNumber(L"$" + NumberText(c.value, 16)), c.value);
  }
}

// ReadNumber skips leading spaces and tabs, takes one optional sign, then $ for hex or % for
// binary, and stops at the first character that is no digit of that base; with no digit it gives
// 0. Traced: %102 reads 1 and 0, stops at 2, and gives binary 10, that is 2.
TEST(ReadNumber, Table) {
  const struct {
    const wchar_t* text;
    int64_t value;
  } cases[] = {
      {L"432000", 432000},     {L"  \t-17x", -17},  {L"+5", 5},
      {L"$69780", 0x69780},    {L"$fF", 255},       {L"%1011", 11},
      {L"%102", 2},            {L"", 0},            {L"abc", 0},
      {L"-", 0},               {L"$", 0},           {L"1 2", 1},
      {L"\n5", 0},  // only spaces and tabs are skipped
      {L"9223372036854775807", INT64_MAX},
      {L"9223372036854775808", INT64_MIN},  // wraps
      {L"18446744073709551617", 1},
      {L"-9223372036854775808", INT64_MIN},
  };
  // Overflow wraps modulo 2^64: 18446744073709551617, which is 2^64 plus 1, gives 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    EXPECT_EQ(ReadNumber(c.text), c.value);
  }
}

// DateValueFromFields counts seconds from the first row's fields, which give 0, and returns -1 for
// any result outside 0 to INT32_MAX and for impossible fields such as month 13; that is why only
// rows with a value of at least 0 are turned back.
TEST(DateValue, FromFieldsAndBack) {
  const struct {
    CalendarFields f;
    int32_t value;
  } cases[] = {
      {{1970, 1, 1, 0, 0, 0}, 0},
      {{2023, 8, 5, 19, 25, 35}, 1691263535},
      {{2024, 1, 1, 0, 5, 0}, 1704067500},
      {{2000, 2, 29, 12, 0, 0}, 951825600},
      {{2038, 1, 19, 3, 14, 7}, INT32_MAX},
      {{2038, 1, 19, 3, 14, 8}, -1},
      {{1969, 12, 31, 23, 59, 59}, -1},
      {{2023, 2, 29, 0, 0, 0}, -1},
      {{2023, 13, 1, 0, 0, 0}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(DateValueFromFields(c.f), c.value);
    if (c.value >= 0) {
      int yday = 0;
      CalendarFields back = FieldsFromDateValue(c.value, &yday);
      EXPECT_EQ(back.year, c.f.year);
      EXPECT_EQ(back.month, c.f.month);
      EXPECT_EQ(back.day, c.f.day);
      EXPECT_EQ(back.hour * 3600 + back.minute * 60 + back.second,
                c.f.hour * 3600 + c.f.minute * 60 + c.f.second);
    }
  }
  // yday counts from 1. Traced for row two, month 8 day 5 in a year whose February has 28 days:
  // 212 days in the seven months before plus 5 gives 217.
  int yday = 0;
  FieldsFromDateValue(1691263535, &yday);
  EXPECT_EQ(yday, 217);
  FieldsFromDateValue(1704067500, &yday);
  EXPECT_EQ(yday, 1);
}

// The part from the last dot comes off only when that dot is neither first nor last and nothing
// after it is a space, so .hidden, trailing. and my app. exe stay whole.
TEST(PathText, BaseNamesAndFolders) {
  const struct {
    const wchar_t* name;
    const wchar_t* base;
  } names[] = {
      {L"Norbeck.exe", L"Norbeck"}, {L"a.b.exe", L"a.b"}, {L".hidden", L".hidden"},
      {L"trailing.", L"trailing."}, {L"my app. exe", L"my app. exe"},
      {L"noext", L"noext"},         {L"my app.exe", L"my app"},
  };
  for (const auto& n : names) EXPECT_EQ(BaseNameWithoutExtension(n.name), n.base) << n.name;
  EXPECT_EQ(FolderOfPath(L"C:\\a/b\\c.exe"), L"C:\\a/b\\");
  EXPECT_EQ(FolderOfPath(L"c.exe"), L"");
  EXPECT_EQ(NormalizeSeparators(L"C:/a//b\\\\\\c"), L"C:\\a\\b\\c");
}

TEST(PathText, LongPathsGetTheExtendedPrefixOnlyWhenItIsSafe) {
  std::wstring deep = L"C:\\" + std::wstring(300, L'x') + L"\\f.txt";
  EXPECT_EQ(ApiPath(deep), L"\\\\?\\" + deep);
  EXPECT_EQ(ApiPath(L"C:/" + std::wstring(300, L'y')), L"\\\\?\\C:\\" + std::wstring(300, L'y'));
  EXPECT_EQ(ApiPath(L"\\\\srv\\share\\" + std::wstring(300, L'z')),
            L"\\\\?\\UNC\\srv\\share\\" + std::wstring(300, L'z'));
  EXPECT_EQ(ApiPath(L"C:\\short"), L"C:\\short");
  std::wstring dotted = L"C:\\" + std::wstring(300, L'x') + L"\\..\\f";
  EXPECT_EQ(ApiPath(dotted), dotted);  // the prefix would stop ".." from resolving
  std::wstring relative = std::wstring(300, L'r');
  EXPECT_EQ(ApiPath(relative), relative);
}

// The arguments are the module path, local app data, app data and temp; the extended prefix comes
// off, every folder gains a trailing backslash, even an empty one, and the portable folders sit
// under the launcher folder.
TEST(LauncherPaths, FolderSetFromModulePathAndEnvironment) {
  LauncherPaths p = MakeLauncherPaths(L"\\\\?\\C:\\Tools\\Cura\\Norbeck.exe",
                                      L"C:\\Users\\u\\AppData\\Local", L"", L"C:\\Temp\\");
  EXPECT_EQ(p.launcherFile, L"C:\\Tools\\Cura\\Norbeck.exe");
  EXPECT_EQ(p.launcherFolder, L"C:\\Tools\\Cura\\");
  EXPECT_EQ(p.launcherBaseName, L"Norbeck");
  EXPECT_EQ(p.realLocalAppData, L"C:\\Users\\u\\AppData\\Local\\");
  EXPECT_EQ(p.realAppData, L"\\");  // unset reads as empty
  EXPECT_EQ(p.portableRoot, L"C:\\Tools\\Cura\\portable\\");
  EXPECT_EQ(p.portableRoaming, L"C:\\Tools\\Cura\\portable\\roaming\\");
  EXPECT_EQ(p.portableLocal, L"C:\\Tools\\Cura\\portable\\local\\");
  EXPECT_EQ(p.tempFolder, L"C:\\Temp\\");
  EXPECT_EQ(MakeLauncherPaths(L"C:/Tools/N.x.exe", L"", L"", L"").launcherFolder, L"C:/Tools\\");
}

TEST(PathText, ExtendedPrefixComesOffWithoutLosingTheRoot) {
  const struct {
    const wchar_t* path;
    const wchar_t* plain;
    bool absolute;  // of the path as given
  } cases[] = {
      {L"\\\\?\\C:\\Tools\\Cura\\N.exe", L"C:\\Tools\\Cura\\N.exe", true},
      {L"\\\\?\\UNC\\srv\\share\\Cura\\N.exe", L"\\\\srv\\share\\Cura\\N.exe", true},
      {L"\\\\?\\unc\\srv\\share\\N.exe", L"\\\\srv\\share\\N.exe", true},
      {L"\\\\?\\UNCx\\N.exe", L"UNCx\\N.exe", false},
      {L"\\\\?\\UNC\\", L"\\\\", false},
      {L"\\\\srv\\share\\N.exe", L"\\\\srv\\share\\N.exe", true},
      {L"C:\\x", L"C:\\x", true},
      {L"c:/x", L"c:/x", true},
      {L"C:x", L"C:x", false},
      {L"\\x", L"\\x", false},
      {L"UNC\\srv\\share\\", L"UNC\\srv\\share\\", false},
      {L"x\\y", L"x\\y", false},
      {L"", L"", false},
      {L"\\\\srv", L"\\\\srv", false},
      {L"\\\\srv\\", L"\\\\srv\\", false},
      {L"\\\\\\share", L"\\\\\\share", false},
      {L"\\\\.\\C:\\x", L"\\\\.\\C:\\x", false},
      {L"\\\\?\\x", L"x", false},
      // Its plain form would itself be an extended path, and that a relative one.
      {L"\\\\?\\UNC\\?\\U\\x", L"\\\\?\\U\\x", false},
      {L"1:\\x", L"1:\\x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
    EXPECT_EQ(StripExtendedPrefix(c.path), c.plain);
    EXPECT_EQ(IsAbsolutePath(c.path), c.absolute);
  }
}

TEST(LauncherPaths, StartedThroughAnExtendedUncPathKeepsTheServer) {
  LauncherPaths p = MakeLauncherPaths(L"\\\\?\\UNC\\srv\\share\\Cura\\Norbeck.exe", L"L", L"R",
                                      L"C:\\Temp\\");
  EXPECT_EQ(p.launcherFile, L"\\\\srv\\share\\Cura\\Norbeck.exe");
  EXPECT_EQ(p.launcherFolder, L"\\\\srv\\share\\Cura\\");
  EXPECT_EQ(p.portableRoot, L"\\\\srv\\share\\Cura\\portable\\");
  EXPECT_TRUE(IsAbsolutePath(p.launcherFolder));
}
