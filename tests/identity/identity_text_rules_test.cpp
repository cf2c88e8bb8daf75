// The identity's text rules and the OS classification: pure functions of
// their inputs, run under Wine and natively with sanitizers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client_descriptor.h"
#include "date_value.h"
#include "os_facts.h"
#include "test_support.h"
#include "text_rules.h"

using namespace norbeck;
using testing_support::Narrow;

// ZeroFit pads on the left with zeros up to the width. A longer text is cut to its first width
// characters, so "1234" at width 3 gives "123", not "234".
TEST(TextRules, ZeroFitPadsLeftAndKeepsTheLeftEnd) {
  const struct {
    const wchar_t* text;
    size_t width;
    const wchar_t* expected;
  } cases[] = {
      {L"7", 2, L"07"},
      {L"900150983cd24fb0d6963f7d28e17f72", 6, L"900150"},
      {L"1234", 3, L"123"},
      {L"abcdef", 3, L"abc"},
      {L"", 4, L"0000"},
      {L"12", 2, L"12"},
  };
  for (const auto& c : cases) EXPECT_EQ(ZeroFit(c.text, c.width), c.expected) << Narrow(c.text);
}

// The number is written in lowercase hex and then passed through ZeroFit. 74 is 0x4a, and 291 is
// 0x123, which is cut to "12".
TEST(TextRules, HexFieldIsLowerCaseAndFitted) {
  const struct {
    uint64_t number;
    size_t width;
    const wchar_t* expected;
  } cases[] = {
      {1, 2, L"01"}, {74, 2, L"4a"}, {0, 2, L"00"}, {291, 2, L"12"},
      {12, 2, L"0c"}, {32, 2, L"20"}, {255, 2, L"ff"}, {0xabcdef, 6, L"abcdef"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexField(c.number, c.width), c.expected) << c.number;
}

// k counts pieces from 1. A missing piece and an empty piece both give "". "a..b" has an empty
// second piece, and "x." has an empty one after the dot.
TEST(TextRules, DotFieldPicksOnePiece) {
  const struct {
    const wchar_t* text;
    int k;
    const wchar_t* expected;
  } cases[] = {
      {L"23.217.1165", 1, L"23"}, {L"23.217.1165", 2, L"217"}, {L"23.217.1165", 3, L"1165"},
      {L"23.217.1165", 4, L""},   {L"a..b", 2, L""},           {L"a..b", 3, L"b"},
      {L"", 1, L""},              {L"", 2, L""},               {L"x.", 2, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(DotField(c.text, c.k), c.expected) << Narrow(c.text) << " " << c.k;
}

// The text is the two-digit year, the day of the year and the minute of the day, and seconds are
// dropped. For 2023-08-05 19:25:35, that gives 23 and day 212+5=217, with 19*60+25=1165 minutes.
// 2024 is a leap year, so 31 December is day 366. 2005-03-01 01:00 gives "05.60.60".
TEST(TextRules, VersionTextFromTheStampAsUtc) {
  const struct {
    CalendarFields when;
    const wchar_t* expected;
  } cases[] = {
      {{2023, 8, 5, 19, 25, 35}, L"23.217.1165"},
      {{2024, 1, 1, 0, 5, 0}, L"24.1.5"},
      {{2023, 12, 31, 23, 59, 59}, L"23.365.1439"},
      {{2024, 12, 31, 0, 0, 0}, L"24.366.0"},
      {{2005, 3, 1, 1, 0, 0}, L"05.60.60"},
  };
  for (const auto& c : cases) {
    int32_t stamp = DateValueFromFields(c.when);
    // A negative stamp would mean the fields could not be converted.
    ASSERT_GE(stamp, 0);
    EXPECT_EQ(VersionText(stamp), c.expected) << stamp;
  }
  // The stamp number here stands for the first case's moment and must give the same text.
  EXPECT_EQ(VersionText(1691263535), L"23.217.1165");
}

TEST(TextRules, LanguageIndexOverTheFixedList) {
  const struct {
    const wchar_t* code;
    int index;
    const wchar_t* field;
  } cases[] = {
      {L"aa", 1, L"01"},   {L"ab", 2, L"02"},   {L"de", 30, L"1e"},  {L"en", 35, L"23"},
      {L"es", 37, L"25"},  {L"fr", 46, L"2e"},  {L"it", 68, L"44"},  {L"ja", 70, L"46"},
      {L"nl", 111, L"6f"}, {L"pl", 124, L"7c"}, {L"ru", 131, L"83"}, {L"zh", 176, L"b0"},
      {L"zu", 177, L"b1"}, {L"EN", 35, L"23"},  {L"De", 30, L"1e"},  {L"", 0, L"00"},
      {L"eng", 0, L"00"},  {L"haw", 0, L"00"},  {L"e", 0, L"00"},    {L"xx", 0, L"00"},
      // "ea" occurs in the list only across two pairs, which never counts.
      {L"ba", 12, L"0c"},  {L"ea", 0, L"00"},  {L"an", 0, L"00"},
  };
  // The index counts two-letter codes from 1 in a fixed list and ignores letter case. Any code not
  // exactly two letters, or not in the list, gives 0. The index is written as two hex digits, so
  // en, at 35, becomes "23".
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageIndex(c.code), c.index) << Narrow(c.code);
    EXPECT_EQ(HexField(LanguageIndex(c.code), 2), c.field) << Narrow(c.code);
  }
}

TEST(OsClassification, VersionClassesOfTheTable) {
  OsVersionFacts failed;
  OsVersionFacts otherPlatform = Nt(10, 0, 19045, 1);
  // Platform 0 with otherwise valid Windows 10 facts still falls to 200.
  otherPlatform.platformId = 0;
  const struct {
    const char* name;
    OsVersionFacts v;
    int value;
  } cases[] = {
      {"NT 3.51", Nt(3, 51, 1057, 1), 5},
      {"95", Win9x(0), 10},
      {"NT 4.0 server", Nt(4, 0, 1381, 3), 20},
      {"98", Win9x(10), 30},
      {"Me", Win9x(90), 40},
      {"9x other minor", Win9x(5), 200},
      {"2000", Nt(5, 0, 2195, 1), 50},
      {"XP", Nt(5, 1, 2600, 1), 60},
      {"XP x64", Nt(5, 2, 3790, 1), 60},
      {"Server 2003", Nt(5, 2, 3790, 3), 65},
      {"5.3", Nt(5, 3, 0, 1), 200},
      {"Vista", Nt(6, 0, 6002, 1), 70},
      {"Server 2008", Nt(6, 0, 6002, 3), 75},
      {"7", Nt(6, 1, 7601, 1), 80},
      {"Server 2008 R2 (domain controller)", Nt(6, 1, 7601, 2), 85},
      {"8", Nt(6, 2, 9200, 1), 90},
      {"Server 2012", Nt(6, 2, 9200, 3), 95},
      {"8.1", Nt(6, 3, 9600, 1), 100},
      {"Server 2012 R2", Nt(6, 3, 9600, 3), 105},
      {"6.4", Nt(6, 4, 9841, 1), 200},
      {"10", Nt(10, 0, 19045, 1), 110},
      {"Server 2016", Nt(10, 0, 14393, 3), 110},
      {"10 build 21999", Nt(10, 0, 21999, 1), 110},
      {"11 build 22000", Nt(10, 0, 22000, 1), 120},
      {"11 24H2", Nt(10, 0, 26100, 1), 120},
      {"fallback 10.0 without build", Nt(10, 0, 0, 1), 110},
      {"10.1", Nt(10, 1, 30000, 1), 200},
      {"11.0", Nt(11, 0, 30000, 1), 200},
      {"failed query", failed, 200},
      {"other platform", otherPlatform, 200},
  };
  // Product type 1 is a workstation. Types 2 and 3 take the server value, as the domain-controller
  // row shows. On 10.0, build 22000 and above gives 120, and anything lower, including 0, gives
  // 110. Server 2016 shares 110. Unlisted versions, a failed query and another platform give 200.
  for (const auto& c : cases) EXPECT_EQ(ClassifyOsVersion(c.v), c.value) << c.name;
}

TEST(OsClassification, OsCodeRowsAndFields) {
  const struct {
    int input;
    int code;
  } cases[] = {
      {5, 65},     {1000, 65},  {10000, 65}, {10, 66},    {1100, 66},  {10010, 66},
      {20, 67},    {1200, 67},  {10020, 67}, {30, 68},    {10030, 68}, {40, 69},
      {10040, 69}, {50, 70},    {10050, 70}, {60, 71},    {10060, 71}, {65, 72},
      {10070, 72}, {70, 73},    {10080, 73}, {75, 74},    {10090, 74}, {80, 75},
      {10100, 75}, {85, 76},    {10110, 76}, {90, 77},    {10120, 77}, {95, 78},
      {10130, 78}, {100, 79},   {10140, 79}, {105, 80},   {10150, 80}, {110, 81},
      {11000, 81}, {120, 82},   {12000, 82}, {200, 64},   {0, 64},     {-1, 64},
      {1300, 64},  {10160, 64}, {11, 64},
  };
  // Each code from 65 to 82 accepts a class value and further listed inputs in the 1000s and
  // 10000s. Every other input, including 0, -1, 11, 200, 1300 and 10160, gives 64.
  for (const auto& c : cases) EXPECT_EQ(OsCodeFor(c.input), c.code) << c.input;

  const struct {
    const char* name;
    OsVersionFacts v;
    const wchar_t* field;
  } fields[] = {
      {"11", Nt(10, 0, 22631, 1), L"52"},         {"10", Nt(10, 0, 19045, 1), L"51"},
      {"Server 2016", Nt(10, 0, 14393, 3), L"51"}, {"7", Nt(6, 1, 7601, 1), L"4b"},
      {"Server 2012 R2", Nt(6, 3, 9600, 3), L"50"}, {"unlisted", Nt(7, 0, 0, 1), L"40"},
  };
  // The full chain: for Windows 11, 10.0 build 22631 gives class 120, which gives code 82, written
  // "52". The unlisted 7.0 gives 200, then 64, written "40".
  for (const auto& f : fields)
    EXPECT_EQ(HexField(OsCodeFor(ClassifyOsVersion(f.v)), 2), f.field) << f.name;
}

TEST(MachineFacts, ProcessorCountFromTheLow32BitsOfTheSystemMask) {
  const struct {
    bool queried;
    uint64_t mask;
    int count;
    const wchar_t* field;
  } cases[] = {
      {true, 0x1, 1, L"01"},
      {true, 0xFF, 8, L"08"},
      {true, 0xFFF, 12, L"0c"},
      {true, 0xFFFFFFFFull, 32, L"20"},
      {true, 0xFFFFFFFFFFFFFFFFull, 32, L"20"},
      {true, 0x100000001ull, 1, L"01"},
      {true, 0x80000001ull, 2, L"02"},
      {false, 0xFF, 1, L"01"},
  };
  for (const auto& c : cases) {
    // Set bits are counted in the low 32 bits only. 0x100000001 drops bit 32 and counts 1, and
    // 0x80000001 counts 2. When the mask was not queried, the count is 1 whatever the mask holds.
    EXPECT_EQ(ProcessorCountFromMask(c.queried, c.mask), c.count) << std::hex << c.mask;
    EXPECT_EQ(HexField(ProcessorCountFromMask(c.queried, c.mask), 2), c.field);
  }
}

TEST(MachineFacts, BrandStringLosesOnlyItsLeadingBlanks) {
  const struct {
    std::string bytes;  // up to 48; the rest is NUL
    std::string expected;
  } cases[] = {
      {"        Intel(R) Core(TM) i7 ", "Intel(R) Core(TM) i7 "},
      {" \t \tAMD Ryzen 7", "AMD Ryzen 7"},
      {"AMD Ryzen 7  \t", "AMD Ryzen 7  \t"},
      {std::string("CPU\0hidden", 10), "CPU"},
      {"", ""},
      {"      ", ""},
      {std::string(48, 'x'), std::string(48, 'x')},
  };
  for (const auto& c : cases) {
    char brand[48] = {};
    std::memcpy(brand, c.bytes.data(), c.bytes.size());
    // Reading stops at the first NUL, or after 48 bytes when there is none. Leading spaces and
    // tabs are removed, and trailing blanks stay.
    EXPECT_EQ(TrimBrandString(brand), c.expected) << c.bytes;
  }
}
