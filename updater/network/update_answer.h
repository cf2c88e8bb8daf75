// The update service's JSON answer. Free of Windows so that the rules can be
// built and checked anywhere.
#pragma once
#include <string>

namespace norbeck {

// Texts in UTF-8, as the answer carried them.
struct st_json {
  std::string status;
  std::string data;
};

// Reads the answer: exactly one JSON value (RFC 8259) with only spaces, tabs,
// CR and LF around it; a byte-order mark counts as text, not white space.
// Returns false when the text is no such value; then `answer` is untouched.
// Otherwise both members are set: the string members "status" and "data" of a
// top-level object (exact names), "" for anything else.
bool ReadUpdateAnswer(const std::string& text, st_json* answer);

}  // namespace norbeck
