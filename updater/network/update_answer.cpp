#include "update_answer.h"

#include <nlohmann/json.hpp>

namespace norbeck {

namespace {

std::string StringMember(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::string();
  return it->get<std::string>();
}

}  // namespace

bool ReadUpdateAnswer(const std::string& text, st_json* answer) {
  // The library skips a leading byte-order mark as if it were white space;
  // the answer's rules make it an error.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) return false;
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false,
                                                     /*ignore_comments=*/false);
  if (value.is_discarded()) return false;
  answer->status.clear();
  answer->data.clear();
  if (value.is_object()) {
    answer->status = StringMember(value, "status");
    answer->data = StringMember(value, "data");
  }
  return true;
}

}  // namespace norbeck
