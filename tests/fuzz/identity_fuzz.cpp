// The identity's text rules and the client descriptor, each against a
// reference computed another way (printf, splitting, the calendar of the C
// library), and the descriptor's and URL's shape for any machine facts.
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <string>
#include <vector>

#include "client_descriptor.h"
#include "fuzz_support.h"
#include "text_rules.h"

namespace {

// A stand-in digest: 32 lower-case hex characters that depend on every unit.
std::wstring FakeMd5(const std::wstring& text) {
  // Two running values are each fed every unit, so any change to the text changes the result. Each
  // is printed as 16 lower-case hex digits, giving 32 characters.
  uint64_t a = 1469598103934665603ull, b = 1099511628211ull;
  for (wchar_t c : text) {
    a = (a ^ static_cast<uint32_t>(c)) * 1099511628211ull;
    b = (b + static_cast<uint32_t>(c)) * 6364136223846793005ull + 1;
  }
  wchar_t out[40];
  // The 32 digits and the terminator fit in the 40-unit buffer.
  std::swprintf(out, 40, L"%016llx%016llx", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return out;
}

// This is true for an empty string too, because find_first_not_of then finds nothing.
bool IsLowerHex(const std::wstring& s) {
  return s.find_first_not_of(L"0123456789abcdef") == std::wstring::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const std::wstring text = in.WideText();
  // Widths run from 0 to 39.
  const size_t width = in.Byte() % 40;
  const uint64_t number = in.U64();
  // Read as a signed byte, k runs from -128 to 127, so zero and negative field numbers are tested
  // as well.
  const int k = static_cast<int8_t>(in.Byte());

  const std::wstring fit = norbeck::ZeroFit(text, width);
  FUZZ_CHECK(fit.size() == width);
  // ZeroFit keeps the first width units when the text is too long and pads on the left with '0'
  // otherwise. For example, "abc" gives "00abc" at width 5 and "ab" at width 2.
  if (text.size() >= width) FUZZ_CHECK(fit == text.substr(0, width));
  else FUZZ_CHECK(fit == std::wstring(width - text.size(), L'0') + text);

  char hex[32];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(number));
  // At most 16 hex digits are printed, and each ASCII digit is widened unit by unit.
  const std::wstring wideHex(hex, hex + std::char_traits<char>::length(hex));
  FUZZ_CHECK(norbeck::HexField(number, width) == norbeck::ZeroFit(wideHex, width));

  // The split starts with one empty piece, and each dot opens a new one. So "a..b" gives "a", "",
  // "b", and k = 2 expects "".
  std::vector<std::wstring> pieces(1);
  for (wchar_t c : text) {
    if (c == L'.') pieces.emplace_back();
    else pieces.back() += c;
  }
  const std::wstring field = norbeck::DotField(text, k);
  // Fields count from 1. Any k outside 1 to pieces.size() expects an empty result.
  FUZZ_CHECK(field == (k >= 1 && static_cast<size_t>(k) <= pieces.size() ? pieces[k - 1] : L""));

  const int32_t stamp = static_cast<int32_t>(in.U32());
  // VersionText gets the raw stamp, but the reference reads a negative stamp as 0. So the epoch's
  // text is expected for any negative stamp.
  const time_t t = stamp < 0 ? 0 : stamp;
  std::tm tm{};
  gmtime_r(&t, &tm);
  wchar_t version[40];
  // The version is the two-digit year, the day of the year counted from 1, and the minute of the
  // day. Stamp 0 gives "70.1.0".
  std::swprintf(version, 40, L"%02d.%d.%d", (tm.tm_year + 1900) % 100, tm.tm_yday + 1,
                tm.tm_hour * 60 + tm.tm_min);
  FUZZ_CHECK(norbeck::VersionText(stamp) == version);

  const int language = norbeck::LanguageIndex(text);
  // A nonzero index needs a two-unit text, and lowering its ASCII letters must not change the
  // index.
  FUZZ_CHECK(language >= 0 && language <= 177);
  if (language > 0) {
    FUZZ_CHECK(text.size() == 2);
    std::wstring lower = text;
    for (auto& c : lower)
      if (c >= L'A' && c <= L'Z') c += 32;
    FUZZ_CHECK(norbeck::LanguageIndex(lower) == language);
  }

  norbeck::ClientFacts facts;
  facts.computerName = in.WideText();
  facts.processorName = in.WideText();
  facts.userName = in.WideText();
  facts.languageCode = text.substr(0, 3);
  facts.os.known = in.Byte() & 1;
  facts.os.platformId = in.Byte() % 4;
  facts.os.major = in.Byte() % 12;
  facts.os.minor = in.Byte() % 100;
  facts.os.build = in.U32() % 30000;
  facts.os.productType = in.Byte() % 4;
  const uint64_t mask = in.U64();
  // The count must stay within 0 to 32 whatever the mask.
  facts.processorCount = norbeck::ProcessorCountFromMask(in.Byte() & 1, mask);
  FUZZ_CHECK(facts.processorCount >= 0 && facts.processorCount <= 32);

  const int osClass = norbeck::ClassifyOsVersion(facts.os);
  // These are the 19 classes ClassifyOsVersion may return. Codes run from 64 to 82, and only class
  // 200 maps to 64.
  static const int kClasses[] = {5,  10, 20, 30, 40,  50,  60,  65,  70,  75,
                                 80, 85, 90, 95, 100, 105, 110, 120, 200};
  bool listed = false;
  for (int c : kClasses) listed = listed || c == osClass;
  FUZZ_CHECK(listed);
  const int code = norbeck::OsCodeFor(osClass);
  FUZZ_CHECK(code >= 64 && code <= 64 + 18);
  FUZZ_CHECK((code == 64) == (osClass == 200));

  const std::wstring descriptor = norbeck::ClientDescriptor(facts, norbeck::VersionText(stamp),
                                                            FakeMd5);
  FUZZ_CHECK(descriptor.size() == 30);
  FUZZ_CHECK(IsLowerHex(descriptor));
  const std::wstring ident = norbeck::IdentFor(text, FakeMd5);
  FUZZ_CHECK(ident.size() == 8 && IsLowerHex(ident));
  const std::wstring url = norbeck::UpdateUrl(L"https://site.example", ident, descriptor, FakeMd5);
  // The URL is the site, a slash, the ident, a slash and the descriptor, followed by the first two
  // characters of the descriptor's digest, because ZeroFit cuts it to 2.
  FUZZ_CHECK(url == L"https://site.example/" + ident + L"/" + descriptor +
                        norbeck::ZeroFit(FakeMd5(descriptor), 2));

  char brand[48] = {};
  const std::string raw = in.Rest();
  // At most 48 input bytes are copied. The rest of the buffer stays zero.
  for (size_t i = 0; i < raw.size() && i < 48; ++i) brand[i] = raw[i];
  const std::string trimmed = norbeck::TrimBrandString(brand);
  std::string all(brand, 48);
  // The reference ends at the first zero byte, or keeps all 48 bytes when there is none.
  all = all.substr(0, all.find('\0'));
  // Leading spaces and tabs are dropped. For an all-blank text, npos is clamped by min to the
  // size, so the result is empty.
  FUZZ_CHECK(trimmed == all.substr(std::min(all.size(), all.find_first_not_of(" \t"))));
  return 0;
}
