// The text rules, the client descriptor and the info map, held to the worked
// examples. MD5 is the real CNG provider under Wine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client_descriptor.h"
#include "date_value.h"
#include "machine_facts.h"
#include "os_facts.h"
#include "product_info.h"
#include "test_support.h"
#include "text_rules.h"

using namespace norbeck;
using testing_support::Narrow;

namespace {

// True for the empty string as well.
bool IsLowerHex(const std::wstring& s) {
  return s.find_first_not_of(L"0123456789abcdef") == std::wstring::npos;
}

}  // namespace

TEST(TextRules, Md5TextHashesTheUtf8Bytes) {
  const struct {
    const wchar_t* text;
    const wchar_t* md5;
  } cases[] = {
      {L"abc", L"900150983cd24fb0d6963f7d28e17f72"},
      {L"", L"d41d8cd98f00b204e9800998ecf8427e"},
      // UTF-8, not Latin-1 (0a9a9cfc...) nor UTF-16 (7c30aa36...).
      {L"N\u00f6rbeck", L"241394251edfe860df27e7459695f03a"},
      {L"\u00fc", L"c03410a5204b21cd8229ff754688d743"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Text(c.text), c.md5) << Narrow(c.text);
}

TEST(ClientDescriptor, WorkedExamples) {
  ClientFacts base;
  base.computerName = L"a";
  base.processorName = L"b";
  base.userName = L"c";
  base.os = Nt(10, 0, 19045, 1);
  base.languageCode = L"en";
  base.processorCount = 8;

  ClientFacts noNames = base;
  // The chained assignment empties all three names at once.
  noNames.computerName = noNames.processorName = noNames.userName = L"";
  ClientFacts cpuOnly = noNames;
  cpuOnly.processorName = L"Intel(R) Core(TM) i7 ";
  ClientFacts failures = noNames;
  failures.os = OsVersionFacts();
  failures.languageCode = L"";
  // An unqueried mask gives a count of 1, per the MachineFacts cases, so the processors piece
  // reads "01".
  failures.processorCount = ProcessorCountFromMask(false, 0);
  ClientFacts nonAscii = base;
  nonAscii.userName = L"J\u00fcrgen";

  const struct {
    const char* name;
    ClientFacts facts;
    const wchar_t* version;
    const wchar_t* descriptor;
  } cases[] = {
      {"a, b, c on Windows 10, en, 8 processors", base, L"23.217.1165", L"019001502321711655123081000000"},
      {"no names", noNames, L"23.217.1165", L"01d41d8c2321711655123081000000"},
      {"processor name alone", cpuOnly, L"23.217.1165", L"01d88df02321711655123081000000"},
      {"every query failed", failures, L"23.217.1165", L"01d41d8c2321711654000011000000"},
      {"short pieces padded", base, L"24.1.5", L"019001502400100055123081000000"},
      // md5 of "abJürgen" as UTF-8.
      {"non-ASCII user", nonAscii, L"23.217.1165", L"01b3b38d2321711655123081000000"},
  };
  // The base case splits as "01", then "900150" (the first six digits of the names' hash), then
  // "232171165" (the version pieces at widths 2, 3 and 4), "51" (OS code), "23" (en), "08"
  // (processors) and a fixed remainder. The failures case shows "40", "00" and "01" in those
  // places.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring d = ClientDescriptor(c.facts, c.version, Md5Text);
    EXPECT_EQ(d, c.descriptor);
    // Every descriptor is 30 lowercase hex characters, whatever facts failed.
    EXPECT_EQ(d.size(), 30u);
    EXPECT_TRUE(IsLowerHex(d));
  }

  const std::wstring d = ClientDescriptor(base, L"23.217.1165", Md5Text);
  // These two check digits are the first two of the descriptor's own hash. UpdateUrl appends them
  // after the descriptor.
  EXPECT_EQ(ZeroFit(Md5Text(d), 2), L"74");
  EXPECT_EQ(IdentFor(L"abc", Md5Text), L"900150d5");
  // The URL is the base, the ident and the descriptor plus check digits, joined by slashes. The
  // tail is 32 characters.
  EXPECT_EQ(UpdateUrl(L"https://site.example", L"900150d5", d, Md5Text),
            L"https://site.example/900150d5/01900150232171165512308100000074");
}

TEST(ClientDescriptor, IdentOfNames) {
  const struct {
    const wchar_t* name;
    const wchar_t* ident;
  } cases[] = {
      {L"abc", L"900150d5"},
      {L"Norbeck", L"0bc8a54c"},
      {L"N\u00f6rbeck", L"24139434"},
  };
  for (const auto& c : cases) EXPECT_EQ(IdentFor(c.name, Md5Text), c.ident) << Narrow(c.name);
}

TEST(InfoMap, StoresReadsAndRecomputes) {
  // ProductInfo stores a value when given a non-empty one and returns the entry either way. The
  // ident and apiurl entries are derived from the stored name.
  InfoMapSetUp();
  EXPECT_EQ(ProductInfo(L"version", L""), NORBECK_BUILD_VERSION_WTEXT);
  EXPECT_EQ(ProductInfo(L"never stored", L""), L"");
  // Nothing is stored under "name" until a call passes a value.
  EXPECT_EQ(ProductInfo(L"name", L""), L"");

  EXPECT_EQ(ProductInfo(L"name", L"abc"), L"abc");
  EXPECT_EQ(ProductInfo(L"ident", L""), L"900150d5");
  EXPECT_EQ(ProductInfo(L"name", L""), L"abc");
  // Given values for derived keys are replaced by the recomputation.
  EXPECT_EQ(ProductInfo(L"ident", L"ffffffff"), L"900150d5");
  const std::wstring url = ProductInfo(L"apiurl", L"");
  // A given value for apiurl is ignored, as for ident: the derived URL comes back unchanged.
  EXPECT_EQ(ProductInfo(L"apiurl", L"https://elsewhere.example/x"), url);
  // Keys compare exactly, case included.
  EXPECT_EQ(ProductInfo(L"Name", L""), L"");

  const std::wstring prefix = std::wstring(SiteBaseUrl()) + L"/900150d5/";
  ASSERT_EQ(url.compare(0, prefix.size(), prefix), 0) << Narrow(url);
  const std::wstring tail = url.substr(prefix.size());
  // 30 descriptor characters plus 2 check digits.
  ASSERT_EQ(tail.size(), 32u) << Narrow(url);
  EXPECT_TRUE(IsLowerHex(tail));
  EXPECT_EQ(ZeroFit(Md5Text(tail.substr(0, 30)), 2), tail.substr(30));
  const std::wstring v = NORBECK_BUILD_VERSION_WTEXT;
  // Offset 8 skips "01" and the six hash digits. The next nine are the version pieces, so
  // 23.217.1165 gives "232171165" and 24.1.5 gives "240010005".
  EXPECT_EQ(tail.substr(8, 9),
            ZeroFit(DotField(v, 1), 2) + ZeroFit(DotField(v, 2), 3) + ZeroFit(DotField(v, 3), 4));

  // Any stored key refreshes the derived entries from the current name.
  ProductInfo(L"name", L"Norbeck");
  EXPECT_EQ(ProductInfo(L"ident", L""), L"0bc8a54c");
  // Changing the name changes only the ident part. The descriptor and its check digits do not
  // depend on the name, so the tail stays the same.
  EXPECT_EQ(ProductInfo(L"apiurl", L""),
            std::wstring(SiteBaseUrl()) + L"/0bc8a54c/" + tail);
  // Keys that are not derived are stored and returned as given.
  EXPECT_EQ(ProductInfo(L"colour", L"blue"), L"blue");
  EXPECT_EQ(ProductInfo(L"version", L""), NORBECK_BUILD_VERSION_WTEXT);
}

TEST(InfoMap, BuildDefaults) {
  // The build system writes the version into the resources and manifests by
  // its own arithmetic; the program's rule must agree with it.
  EXPECT_EQ(VersionStamp(), NORBECK_BUILD_VERSION_STAMP);
  // Turning the stamp back into text must give the same version the build wrote.
  EXPECT_EQ(VersionText(VersionStamp()), NORBECK_BUILD_VERSION_WTEXT);
  const std::wstring base = SiteBaseUrl();
  EXPECT_EQ(base.compare(0, 8, L"https://"), 0);
  EXPECT_NE(base.back(), L'/');
  EXPECT_EQ(base.find(L'/', 8), std::wstring::npos);
}
