// The update service's JSON answer against a reference reader written from
// RFC 8259: the same texts are accepted, the same "status" and "data" come
// out, a refused answer leaves the record untouched, and a byte-order mark
// in front is refused.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "update_answer.h"

namespace {

// The limits RFC 8259 lets a reader set, as the answer's reader sets them:
// nesting deeper than this is refused rather than risking the stack (no
// answer of the service nests at all), a number beyond the range of a double
// is refused, and so is a member name holding an escaped zero.
constexpr int kMaxNesting = 2048;

class Reference {
 public:
  explicit Reference(const std::string& t) : t_(t) {}

  // True when the text is exactly one JSON value between JSON white space.
  // Fills status/data (first occurrence, string values only) of a top-level
  // object; `duplicate` tells when a member name occurred twice.
  bool Read(std::string* status, std::string* data, bool* duplicate) {
    status_ = status;
    data_ = data;
    duplicate_ = duplicate;
    Space();
    if (!Value(0)) return false;
    Space();
    return i_ == t_.size();
  }

 private:
  bool More() const { return i_ < t_.size(); }
  char Peek() const { return More() ? t_[i_] : '\0'; }
  void Space() {
    while (More() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\r' || t_[i_] == '\n')) ++i_;
  }
  bool Literal(const char* word) {
    for (const char* p = word; *p; ++p, ++i_)
      if (!More() || t_[i_] != *p) return false;
    return true;
  }
  static void PutUtf8(std::string* out, uint32_t c) {
    if (c < 0x80) {
      *out += static_cast<char>(c);
    } else if (c < 0x800) {
      *out += static_cast<char>(0xC0 | (c >> 6));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *out += static_cast<char>(0xE0 | (c >> 12));
      *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (c >> 18));
      *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  bool Hex4(uint32_t* v) {
    *v = 0;
    for (int k = 0; k < 4; ++k, ++i_) {
      if (!More()) return false;
      const char c = t_[i_];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return false;
      *v = *v * 16 + static_cast<uint32_t>(d);
    }
    return true;
  }
  // Strings: UTF-8 text, escapes decoded to UTF-8; an escaped zero is kept.
  bool String(std::string* out) {
    if (Peek() != '"') return false;
    ++i_;
    for (;;) {
      if (!More()) return false;
      const unsigned char c = static_cast<unsigned char>(t_[i_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c >= 0x80) {
        // UTF-8 as RFC 3629 has it: shortest form, no surrogates, at most
        // U+10FFFF.
        size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra == 0 || c > 0xF4 || i_ + extra > t_.size()) return false;
        uint32_t v = c & (0x3F >> extra);
        for (size_t k = 0; k < extra; ++k) {
          const unsigned char d = static_cast<unsigned char>(t_[i_ + k]);
          if ((d & 0xC0) != 0x80) return false;
          v = (v << 6) | (d & 0x3F);
        }
        static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (v < kMin[extra] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
        out->append(t_, i_ - 1, extra + 1);
        i_ += extra;
        continue;
      }
      if (c != '\\') {
        *out += static_cast<char>(c);
        continue;
      }
      if (!More()) return false;
      const char e = t_[i_++];
      switch (e) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          uint32_t v;
          if (!Hex4(&v)) return false;
          // A surrogate escape must be a high one followed by a low one.
          if (v >= 0xDC00 && v <= 0xDFFF) return false;
          if (v >= 0xD800 && v <= 0xDBFF) {
            if (i_ + 1 >= t_.size() || t_[i_] != '\\' || t_[i_ + 1] != 'u') return false;
            i_ += 2;
            uint32_t low;
            if (!Hex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
            v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
          }
          PutUtf8(out, v);
          break;
        }
        default:
          return false;
      }
    }
  }
  bool Number() {
    const size_t start = i_;
    if (!NumberSyntax()) return false;
    const std::string token = t_.substr(start, i_ - start);
    errno = 0;
    const double value = std::strtod(token.c_str(), nullptr);
    return !((value == HUGE_VAL || value == -HUGE_VAL) && errno == ERANGE);
  }
  bool NumberSyntax() {
    if (Peek() == '-') ++i_;
    if (Peek() == '0') {
      ++i_;
    } else if (Peek() >= '1' && Peek() <= '9') {
      while (Peek() >= '0' && Peek() <= '9') ++i_;
    } else {
      return false;
    }
    if (Peek() == '.') {
      ++i_;
      if (!(Peek() >= '0' && Peek() <= '9')) return false;
      while (Peek() >= '0' && Peek() <= '9') ++i_;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++i_;
      if (Peek() == '+' || Peek() == '-') ++i_;
      if (!(Peek() >= '0' && Peek() <= '9')) return false;
      while (Peek() >= '0' && Peek() <= '9') ++i_;
    }
    return true;
  }
  bool Value(int depth) {
    const char c = Peek();
    if (c == '{' || c == '[') {
      if (depth >= kMaxNesting) return false;
      return c == '{' ? Object(depth + 1) : Array(depth + 1);
    }
    if (c == '"') {
      std::string ignored;
      return String(&ignored);
    }
    if (c == 't') return Literal("true");
    if (c == 'f') return Literal("false");
    if (c == 'n') return Literal("null");
    return Number();
  }
  bool Array(int depth) {
    ++i_;
    Space();
    if (Peek() == ']') return ++i_, true;
    for (;;) {
      Space();
      if (!Value(depth)) return false;
      Space();
      if (Peek() == ',') { ++i_; continue; }
      if (Peek() == ']') return ++i_, true;
      return false;
    }
  }
  bool Object(int depth) {
    const bool top = depth == 1;
    bool sawStatus = false, sawData = false;
    ++i_;
    Space();
    if (Peek() == '}') return ++i_, true;
    for (;;) {
      Space();
      std::string name;
      if (!String(&name) || name.find('\0') != std::string::npos) return false;
      Space();
      if (Peek() != ':') return false;
      ++i_;
      Space();
      const bool isStatus = top && name == "status";
      const bool isData = top && name == "data";
      if ((isStatus && sawStatus) || (isData && sawData)) *duplicate_ = true;
      if ((isStatus && !sawStatus) || (isData && !sawData)) {
        std::string* target = isStatus ? status_ : data_;
        if (Peek() == '"') {
          if (!String(target)) return false;
        } else if (!Value(depth)) {
          return false;
        }
        (isStatus ? sawStatus : sawData) = true;
      } else if (!Value(depth)) {
        return false;
      }
      Space();
      if (Peek() == ',') { ++i_; continue; }
      if (Peek() == '}') return ++i_, true;
      return false;
    }
  }

  const std::string& t_;
  size_t i_ = 0;
  std::string* status_ = nullptr;
  std::string* data_ = nullptr;
  bool* duplicate_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string status, member;
  bool duplicate = false;
  const bool valid = Reference(text).Read(&status, &member, &duplicate);

  norbeck::st_json answer{"\x01untouched", "\x01untouched"};
  const bool read = norbeck::ReadUpdateAnswer(text, &answer);
  FUZZ_CHECK(read == valid);
  if (!read) {
    FUZZ_CHECK(answer.status == "\x01untouched" && answer.data == "\x01untouched");
  } else if (!duplicate) {
    FUZZ_CHECK(answer.status == status);
    FUZZ_CHECK(answer.data == member);
  }

  norbeck::st_json withBom{"\x01untouched", "\x01untouched"};
  FUZZ_CHECK(!norbeck::ReadUpdateAnswer("\xEF\xBB\xBF" + text, &withBom));
  FUZZ_CHECK(withBom.status == "\x01untouched" && withBom.data == "\x01untouched");
  return 0;
}
