#include "update_answer.h"

#include <jansson.h>

namespace norbeck {

namespace {

std::string StringMember(const json_t* object, const char* name) {
  const json_t* value = json_object_get(object, name);
  if (!json_is_string(value)) return std::string();
  // By length: an escaped zero stays part of the text instead of ending it.
  return std::string(json_string_value(value), json_string_length(value));
}

}  // namespace

bool ReadUpdateAnswer(const std::string& text, st_json* answer) {
  // A byte-order mark is no white space for the answer's rules; refused here
  // in so many words rather than left to whatever the parser makes of it.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) return false;
  // A zero byte is never JSON (in a string it is a raw control character,
  // outside one no token), but the parser takes it for the end of the text
  // and would accept "{}" followed by a zero and anything at all.
  if (text.find('\0') != std::string::npos) return false;
  // Any value at the top level is an answer (one that is no object names no
  // update); an escaped zero is allowed in strings; the parser refuses
  // trailing text, comments, control characters in strings, invalid UTF-8 and
  // numbers written other than the grammar allows. Integers are read as
  // doubles: as 64-bit integers, any beyond their range (valid JSON) would be
  // refused; a number beyond a double's range still is, a limit RFC 8259
  // allows. A member name with an escaped zero is refused too.
  json_error_t error;
  json_t* value = json_loadb(text.data(), text.size(),
                             JSON_DECODE_ANY | JSON_ALLOW_NUL | JSON_DECODE_INT_AS_REAL, &error);
  if (!value) return false;
  answer->status.clear();
  answer->data.clear();
  if (json_is_object(value)) {
    answer->status = StringMember(value, "status");
    answer->data = StringMember(value, "data");
  }
  json_decref(value);
  return true;
}

}  // namespace norbeck
