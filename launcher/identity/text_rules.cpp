/*
 * Pure text rules behind the ident, the version text and the descriptor fields: fitting to a
 * width, hexadecimal, dot pieces, a version text from a date value and a language code index. MD5
 * comes in as a parameter and no platform call is made, so every result follows from the inputs
 * alone.
 */
#include "text_rules.h"

#include "date_value.h"

namespace norbeck {

namespace {

const wchar_t kLanguageCodes[] =
    L"aaabaeafakamarasavayazbabebgbibmbnbobrbscacechcocscucvcydadedvdzeeeleneoeseteufafffifjflfo"
    L"frfygagdglgngugvhahehihohrhuhyhziaidieigikisitiujajvkakgkikjkkklkmknkokrkskukvkwkylalblg"
    L"lnloltlulvmemgmhmimkmlmnmomrmsmtmynandnengnlnnnonrnvnyocojomorospapiplpsptqurmrnrorurwsa"
    L"scsdsgsiskslsmsnsosqsrssstsusvswtatetgthtitktltntotrtstttwtyugukuruzvevivowoxhyiyozazhzu";

wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; }

}  // namespace

std::wstring ZeroFit(const std::wstring& text, size_t width) {
  // Cuts keep the first characters: ZeroFit("abcdef", 2) is "ab", ZeroFit("ab", 5) is "000ab".
  if (text.size() >= width) return text.substr(0, width);
  return std::wstring(width - text.size(), L'0') + text;
}

std::wstring HexField(uint64_t number, size_t width) {
  std::wstring hex;
  // The do loop writes one digit even for 0, so HexField(0, 2) is "00"; HexField(0x12345, 2) keeps
  // "12".
  do {
    hex.insert(hex.begin(), L"0123456789abcdef"[number % 16]);
    number /= 16;
  } while (number != 0);
  return ZeroFit(hex, width);
}

std::wstring DotField(const std::wstring& text, int k) {
  if (k < 1) return L"";
  size_t start = 0;
  for (int piece = 1; piece < k; ++piece) {
    size_t dot = text.find(L'.', start);
    if (dot == std::wstring::npos) return L"";
    start = dot + 1;
  }
  size_t end = text.find(L'.', start);
  // DotField("1.22.3", 2) is "22"; the last piece runs to the end of the text.
  return text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

std::wstring VersionText(int32_t versionStamp) {
  int dayOfYear = 0;
  CalendarFields f = FieldsFromDateValue(versionStamp, &dayOfYear);
  std::wstring year = std::to_wstring(f.year);
  // The year keeps its last two digits; a time of 13:05 gives the minute 785.
  return year.substr(year.size() - 2) + L"." + std::to_wstring(dayOfYear) + L"." +
         std::to_wstring(f.hour * 60 + f.minute);
}

int LanguageIndex(const std::wstring& code) {
  if (code.size() != 2) return 0;
  const wchar_t a = AsciiLower(code[0]), b = AsciiLower(code[1]);
  // The closing zero is left out before halving; the pair at k gives k + 1, so "aa" is 1.
  const size_t pairs = (sizeof kLanguageCodes / sizeof kLanguageCodes[0] - 1) / 2;
  for (size_t k = 0; k < pairs; ++k)
    if (kLanguageCodes[2 * k] == a && kLanguageCodes[2 * k + 1] == b)
      return static_cast<int>(k) + 1;
  return 0;
}

std::wstring IdentFor(const std::wstring& name, Md5TextFn md5) {
  // ZeroFit cuts a longer digest text and pads a shorter one, so the ident is always eight
  // characters.
  const std::wstring six = ZeroFit(md5(name), 6);
  return six + ZeroFit(md5(six), 2);
}

}  // namespace norbeck
