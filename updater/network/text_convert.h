// Conversions between the updater's wide texts and the byte texts of URLs
// and answers.
#pragma once
#include <windows.h>

#include <string>

namespace norbeck {

// Converts in two calls: the first, given no buffer, returns the byte count needed, and the second
// fills a string of exactly that size. A failed conversion gives "", the same as empty input.
inline std::string ToCodePage(const std::wstring& text, UINT codePage) {
  // Returns at once on empty input, since the conversion call treats a length of zero as an error.
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr,
                      nullptr);
  return out;
}

// Uses the same two-call pattern for UTF-8. Because `size` gives an explicit length, a zero byte
// inside the range is converted rather than ending the text. A failure gives "".
inline std::wstring FromUtf8(const char* bytes, size_t size) {
  if (size == 0) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), &out[0], n);
  return out;
}

}  // namespace norbeck
