// Small helpers shared by the fuzz targets: reading typed values from the
// fuzzer's bytes, and a check that stops the run with a message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

namespace fuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  size_t left() const { return size_ - at_; }

  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  uint32_t U32() { return static_cast<uint32_t>(U16()) | (static_cast<uint32_t>(U16()) << 16); }
  uint64_t U64() { return static_cast<uint64_t>(U32()) | (static_cast<uint64_t>(U32()) << 32); }

  // Bytes up to the next 0 byte (or the end); the 0 is consumed.
  std::string Text() {
    std::string s;
    while (at_ < size_ && data_[at_] != 0) s += static_cast<char>(data_[at_++]);
    if (at_ < size_) ++at_;
    return s;
  }

  // Up to the next 0 byte: bytes below 0x80 stand for themselves, and a byte
  // 0x80-0xFF is followed by one more, the pair giving a 16-bit unit, so any
  // UTF-16 unit (lone surrogates included) can appear while ASCII stays cheap.
  std::wstring WideText() {
    std::wstring s;
    while (at_ < size_ && data_[at_] != 0) {
      uint8_t b = data_[at_++];
      if (b < 0x80) {
        s += static_cast<wchar_t>(b);
      } else {
        uint8_t c = at_ < size_ ? data_[at_++] : 0;
        s += static_cast<wchar_t>(((b & 0x7F) << 9) | (c << 1) | (b & 1));
      }
    }
    if (at_ < size_) ++at_;
    return s;
  }

  // WideText() read as Windows would hold the same UTF-16 units, in this
  // build's wchar_t: where wchar_t is a code point, a high surrogate followed
  // by a low one is one character; unpaired surrogates stay as they are.
  std::wstring WindowsText() { return AsNative(WideText()); }

  static std::wstring AsNative(const std::wstring& units) {
    if (sizeof(wchar_t) == 2) return units;
    std::wstring out;
    for (size_t i = 0; i < units.size(); ++i) {
      const uint32_t c = static_cast<uint32_t>(units[i]);
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size()) {
        const uint32_t d = static_cast<uint32_t>(units[i + 1]);
        if (d >= 0xDC00 && d <= 0xDFFF) {
          out += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
          ++i;
          continue;
        }
      }
      out += static_cast<wchar_t>(c);
    }
    return out;
  }

  std::string Rest() {
    std::string s(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
    at_ = size_;
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace fuzz
