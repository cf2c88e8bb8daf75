/*
 * Implements the grow-and-retry text query and both code-page conversions; each conversion first
 * asks for the output size with a null buffer, then converts into a string of exactly that size.
 */
#include "edge_win.h"

namespace norbeck {

std::wstring AskTextWith(AskFunction ask, void* context, SystemError* cause) {
  std::wstring text(MAX_PATH, L'\0');
  for (int round = 0; round < 4; ++round) {
    // Cleared so that a call returning 0 without setting an error leaves ERROR_SUCCESS, which
    // Failed then does not store.
    SetLastError(ERROR_SUCCESS);
    const DWORD got = ask(context, &text[0], static_cast<DWORD>(text.size()));
    if (got == 0) return Failed(cause, std::wstring());
    // Below the capacity, got is the length without the zero; otherwise it is the size needed,
    // e.g. 300 for 299 characters, and the next round uses that size.
    if (got < text.size()) {
      text.resize(got);
      return text;
    }
    text.assign(got, L'\0');
  }
  return Failed(cause, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), std::wstring());
}

std::string BytesFromWide(const std::wstring& text, UINT codePage) {
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string bytes(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(codePage, 0, text.data(), length, &bytes[0], size, nullptr, nullptr) != size)
    return std::string();
  return bytes;
}

std::wstring WideFromBytes(const char* bytes, size_t size, UINT codePage) {
  if (size == 0) return std::wstring();
  const int length = static_cast<int>(size);
  const int needed = MultiByteToWideChar(codePage, 0, bytes, length, nullptr, 0);
  if (needed <= 0) return std::wstring();
  std::wstring text(static_cast<size_t>(needed), L'\0');
  if (MultiByteToWideChar(codePage, 0, bytes, length, &text[0], needed) != needed)
    return std::wstring();
  return text;
}

}  // namespace norbeck
