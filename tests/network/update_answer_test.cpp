// The update service's answer rules, without the network: built for Wine and
// natively with sanitizers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update_answer.h"

// One row of the table: an answer text and what ReadUpdateAnswer should make of it.
struct AnswerCase {
  const char* name;
  std::string text;
  // Whether ReadUpdateAnswer returns true for text; when false, the expected status and data are
  // not compared.
  bool parses;
  // Fields expected after a successful read; an empty value is expected where the member is absent
  // or not a JSON string, e.g. "data":42 leaves data empty while status is "update".
  std::string status, data;
};

// Covers white space, escapes, exact member names and non-object top-level values, plus strict
// rejections such as a byte-order mark, trailing text, zero bytes, invalid UTF-8, lone surrogates
// and numbers beyond a double.
TEST(UpdateAnswer, Rules) {
  const std::string u = "https://localhost/p.zip";
  // Rows with zero bytes build std::string with an explicit length, since a plain literal would
  // end at the first zero.
  const std::vector<AnswerCase> cases = {
      {"update", "{\"status\":\"update\",\"data\":\"" + u + "\"}", true, "update", u},
      {"white space around", " \t\r\n{\"status\":\"success\"}\r\n\t ", true, "success", ""},
      {"other members ignored", "{\"a\":[1,{\"status\":\"x\"}],\"status\":\"error\",\"b\":null}",
       true, "error", ""},
      {"escaped slashes", "{\"status\":\"update\",\"data\":\"https:\\/\\/h\\/p.zip\"}", true,
       "update", "https://h/p.zip"},
      {"all escapes", "{\"status\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0041\\u00e9\\ud83d\\ude00\"}",
       true, "\"\\/\b\f\n\r\tA\xC3\xA9\xF0\x9F\x98\x80", ""},
      {"names are exact", "{\"Status\":\"update\",\"DATA\":\"x\",\"status \":\"y\"}", true, "", ""},
      {"data a number", "{\"status\":\"update\",\"data\":42}", true, "update", ""},
      {"status not a string", "{\"status\":[\"update\"],\"data\":{\"x\":1}}", true, "", ""},
      {"status true / data null", "{\"status\":true,\"data\":null}", true, "", ""},
      {"object inside an array", "[{\"status\":\"update\",\"data\":\"" + u + "\"}]", true, "", ""},
      {"a bare string", "\"update\"", true, "", ""},
      {"a number", "42", true, "", ""},
      {"byte-order mark", "\xEF\xBB\xBF{\"status\":\"update\"}", false, "", ""},
      {"trailing text", "{\"status\":\"update\"}x", false, "", ""},
      {"two values", "{\"status\":\"update\"} {}", false, "", ""},
      {"form feed is no white space", "\f{\"status\":\"update\"}", false, "", ""},
      {"no-break space is no white space", "\xC2\xA0{\"status\":\"update\"}", false, "", ""},
      {"comment", "/**/{\"status\":\"update\"}", false, "", ""},
      {"single quotes", "{'status':'update'}", false, "", ""},
      {"unknown escape", "{\"status\":\"\\x41\"}", false, "", ""},
      {"short \\u escape", "{\"status\":\"\\u41\"}", false, "", ""},
      {"raw control character", "{\"status\":\"up\tdate\"}", false, "", ""},
      {"trailing comma", "{\"status\":\"update\",}", false, "", ""},
      {"empty", "", false, "", ""},
      {"zero byte after the value", std::string("{\"status\":\"update\"}\0x", 20), false, "", ""},
      {"zero byte after a number", std::string("99799\0", 6), false, "", ""},
      {"escaped zero kept in a string", "{\"status\":\"a\\u0000b\"}", true,
       std::string("a\0b", 3), ""},
      {"integer beyond 64 bits", "{\"status\":\"update\",\"n\":99999999999999999999}", true,
       "update", ""},
      {"number beyond a double", "{\"status\":\"update\",\"n\":1e400}", false, "", ""},
      {"escaped zero in a member name", "{\"status\":\"update\",\"\\u0000\":1}", false, "", ""},
      {"lone surrogate escape", "{\"status\":\"\\ud800\"}", false, "", ""},
      {"invalid UTF-8", "{\"status\":\"up\xA8" "date\"}", false, "", ""},
      {"UTF-8 surrogate", "{\"status\":\"\xED\xA0\x80\"}", false, "", ""},
      {"only white space", " \r\n", false, "", ""},
  };
  // Each row gets a fresh answer, so no result carries over into the next row.
  for (const AnswerCase& c : cases) {
    // Both fields start as "before" so the test can tell a field the reader cleared from one it
    // left alone.
    norbeck::st_json answer{"before", "before"};
    // The case name goes into each failure message so the failing row can be found in the table.
    EXPECT_EQ(norbeck::ReadUpdateAnswer(c.text, &answer), c.parses) << c.name;
    if (c.parses) {
      EXPECT_EQ(answer.status, c.status) << c.name;
      EXPECT_EQ(answer.data, c.data) << c.name;
    } else {
      // A rejected text must leave status untouched, e.g. "trailing text" must not leave "update"
      // behind although it begins with a valid object.
      EXPECT_EQ(answer.status, "before") << c.name;
    }
  }
}
