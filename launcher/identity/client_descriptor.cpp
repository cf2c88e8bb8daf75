/*
 * Turns facts about the machine into a descriptor text and an update URL. ClassifyOsVersion maps
 * the platform and version numbers to a class value, with 200 for anything it does not know.
 * OsCodeFor turns that class into a code from a table. ClientDescriptor joins the version pieces,
 * that code, the language and processor fields, and a hash of the computer, processor and user
 * names, in a fixed order. UpdateUrl then appends the descriptor and its hash to the site base.
 */
#include "client_descriptor.h"

namespace norbeck {

namespace {

constexpr uint32_t kPlatform9x = 1;
constexpr uint32_t kPlatformNt = 2;
constexpr uint32_t kWorkstation = 1;

int Classify9x(uint32_t minor) {
  switch (minor) {
    case 0: return 10;
    case 10: return 30;
    case 90: return 40;
    default: return 200;
  }
}

int ClassifyNt(const OsVersionFacts& v) {
  const bool workstation = v.productType == kWorkstation;
  switch (v.major) {
    case 3: return 5;
    case 4: return 20;
    case 5:
      if (v.minor == 0) return 50;
      if (v.minor == 1) return 60;
      if (v.minor == 2) return workstation ? 60 : 65;
      return 200;
    case 6:
      if (v.minor > 3) return 200;
      // Minor 0 to 3 step up by 10 from the base, so a workstation with minor 1 gives 80 and a
      // server gives 85.
      return (workstation ? 70 : 75) + 10 * static_cast<int>(v.minor);
    case 10:
      if (v.minor != 0) return 200;
      // Build 22000 and later give 120, earlier builds give 110.
      return v.build >= 22000 ? 120 : 110;
    default:
      return 200;
  }
}

}  // namespace

int ClassifyOsVersion(const OsVersionFacts& v) {
  if (!v.known) return 200;
  if (v.platformId == kPlatform9x) return Classify9x(v.minor);
  if (v.platformId == kPlatformNt) return ClassifyNt(v);
  return 200;
}

int OsCodeFor(int osVersion) {
  // Row r holds inputs[r - 1]; a row has two or three input numbers.
  static const int kRows[][3] = {
      {5, 1000, 10000}, {10, 1100, 10010}, {20, 1200, 10020}, {30, 10030}, {40, 10040},
      {50, 10050},      {60, 10060},       {65, 10070},       {70, 10080}, {75, 10090},
      {80, 10100},      {85, 10110},       {90, 10120},       {95, 10130}, {100, 10140},
      {105, 10150},     {110, 11000},      {120, 12000},
  };
  int row = 0;
  for (const auto& inputs : kRows) {
    ++row;
    // Only the first three rows use their third slot. In later rows that slot is zero and is never
    // compared. For example, 110 or 11000 matches row 17 and gives 81, and no match gives 64.
    const int count = row <= 3 ? 3 : 2;
    for (int i = 0; i < count; ++i)
      if (inputs[i] == osVersion) return 64 + row;
  }
  return 64;
}

int ProcessorCountFromMask(bool queried, uint64_t systemMask) {
  if (!queried) return 1;
  int count = 0;
  // Each step clears the lowest set bit, and only the low 32 bits are counted. A mask of 0b1011
  // gives 3, and a queried zero mask gives 0.
  for (uint32_t low = static_cast<uint32_t>(systemMask); low != 0; low &= low - 1) ++count;
  return count;
}

std::string TrimBrandString(const char (&brand)[48]) {
  size_t end = 0;
  while (end < sizeof brand && brand[end] != '\0') ++end;
  size_t start = 0;
  while (start < end && (brand[start] == ' ' || brand[start] == '\t')) ++start;
  return std::string(brand + start, brand + end);
}

std::wstring ClientDescriptor(const ClientFacts& facts, const std::wstring& version,
                              Md5TextFn md5) {
  std::wstring d = HexField(1, 2);
  d += ZeroFit(md5(facts.computerName + facts.processorName + facts.userName), 6);
  d += DotField(version, 1);
  d += ZeroFit(DotField(version, 2), 3);
  d += ZeroFit(DotField(version, 3), 4);
  d += HexField(static_cast<uint64_t>(OsCodeFor(ClassifyOsVersion(facts.os))), 2);
  d += HexField(static_cast<uint64_t>(LanguageIndex(facts.languageCode)), 2);
  d += HexField(static_cast<uint64_t>(facts.processorCount), 2);
  // The last two pieces are constant text.
  d += L"1";
  d += L"000000";
  return d;
}

std::wstring UpdateUrl(const std::wstring& siteBaseUrl, const std::wstring& ident,
                       const std::wstring& descriptor, Md5TextFn md5) {
  return siteBaseUrl + L"/" + ident + L"/" + descriptor + ZeroFit(md5(descriptor), 2);
}

}  // namespace norbeck
