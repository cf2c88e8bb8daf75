// Settings files and the record each must load into, shared by the tests of
// the reader itself and those of the real file edge under Wine.
#pragma once
#include <climits>
#include <string>
#include <vector>

#include "settings.h"

namespace settings_cases {

using norbeck::st_settings;

// Put ahead of the declaration in some files so the reader is shown to accept a file that starts
// with these bytes.
const char kBom[] = "\xEF\xBB\xBF";
// The reference file on one line: prefix, declaration, a root with one update holding all three
// leaves; other tests cut it just after its first end tag of update.
const std::string k165 = std::string(kBom) +
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><st_settings><update>"
                         "<activated>1</activated><period>432000</period>"
                         "<timestamp>1691263535</timestamp></update></st_settings>";

// activated is 8 bits wide, so numbers read from the file are cut to that width: 257 and -255 both
// leave 1, 256 leaves 0 and -1 leaves 255.
inline st_settings Record(int activated, int32_t period, int32_t timestamp) {
  st_settings s;
  s.update.activated = static_cast<uint8_t>(activated);
  s.update.period = period;
  s.update.timestamp = timestamp;
  return s;
}

// ParseWhole starts from this record; since no case expects its nonzero values, every table row
// also shows that parsing clears the fields a file does not set.
const st_settings kStartUp = Record(1, 432000, 1700000000 - 1);

inline std::string Leaves(const std::string& inner) {
  return "<st_settings><update>" + inner + "</update></st_settings>";
}

struct FileCase {
  const char* name;
  std::string bytes;
  st_settings expected;
};

// Structure rules the rows pin: the root name is not checked, update and leaf names must match in
// case, update must be a direct child of the root, and only the first update and the first of each
// leaf count. A file with no element, such as plain text or a declaration alone, leaves every
// field 0.
inline std::vector<FileCase> FileCases() {
  // Value rules: each leaf's text goes through ReadNumber, so $69780 gives 432000 and 12abc gives
  // 12, then is cut to 32 bits, turning 2147483648 into INT32_MIN. Only text directly inside the
  // leaf counts, after references are replaced; comments, CDATA and child elements add nothing.
  // Fields read before a syntax error keep their values.
  return {
      {"example_165", k165, Record(1, 432000, 1691263535)},
      {"without_bom_or_declaration",
       Leaves("<activated>1</activated><period>5</period><timestamp>6</timestamp>"),
       Record(1, 5, 6)},
      {"other_root_name",
       "<settings><update><activated>1</activated><period>432000</period>"
       "<timestamp>1691263535</timestamp></update></settings>",
       Record(1, 432000, 1691263535)},
      {"update_in_wrong_case",
       "<st_settings><Update><activated>1</activated><period>5</period>"
       "<timestamp>6</timestamp></Update></st_settings>",
       Record(0, 0, 0)},
      {"leaves_in_wrong_case",
       Leaves("<Activated>1</Activated><PERIOD>5</PERIOD><timestamp>6</timestamp>"),
       Record(0, 0, 6)},
      {"only_activated", Leaves("<activated>1</activated>"), Record(1, 0, 0)},
      {"no_update_element", "<st_settings><other><activated>1</activated></other></st_settings>",
       Record(0, 0, 0)},
      {"update_not_a_direct_child",
       "<st_settings><x><update><activated>1</activated></update></x></st_settings>",
       Record(0, 0, 0)},
      {"first_update_counts",
       "<st_settings><update><period>7</period></update>"
       "<update><activated>1</activated></update></st_settings>",
       Record(0, 7, 0)},
      {"two_activated_first_counts",
       Leaves("<activated>2</activated><activated>1</activated><period>3</period>"),
       Record(2, 3, 0)},
      {"hand_indented_crlf",
       std::string(kBom) +
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<st_settings>\r\n  <update>\r\n"
           "    <activated>\r\n      1\r\n    </activated>\r\n"
           "    <period>\t432000 </period>\r\n"
           "    <timestamp>\r\n1691263535\r\n</timestamp>\r\n  </update>\r\n</st_settings>\r\n",
       Record(1, 432000, 1691263535)},
      {"hex_period", Leaves("<activated>1</activated><period>$69780</period>"),
       Record(1, 432000, 0)},
      {"activated_257", Leaves("<activated>257</activated>"), Record(1, 0, 0)},
      {"activated_minus_255", Leaves("<activated>-255</activated>"), Record(1, 0, 0)},
      {"activated_256", Leaves("<activated>256</activated>"), Record(0, 0, 0)},
      {"activated_minus_1", Leaves("<activated>-1</activated>"), Record(255, 0, 0)},
      {"cut_to_32_bits",
       Leaves("<period>2147483648</period><timestamp>4294967296</timestamp>"),
       Record(0, INT32_MIN, 0)},
      {"binary_and_signs", Leaves("<period>%101</period><timestamp>-$10</timestamp>"),
       Record(0, 5, -16)},
      {"trailing_text_and_no_digits",
       Leaves("<activated>true</activated><period>12abc</period><timestamp>3.9</timestamp>"),
       Record(0, 12, 3)},
      {"empty_elements", Leaves("<activated/><period></period><timestamp>7</timestamp>"),
       Record(0, 0, 7)},
      {"only_direct_text_counts",
       Leaves("<period>4<!--9-->2<![CDATA[7]]></period><timestamp>1<x>9</x>2</timestamp>"),
       Record(0, 42, 12)},
      {"references_replaced", Leaves("<period>&#52;&#x32;</period>"), Record(0, 42, 0)},
      {"cut_after_period",
       std::string(kBom) +
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><st_settings><update>"
           "<activated>1</activated><period>432000</period>",
       Record(1, 432000, 0)},
      {"error_after_period",
       // The text of "timestamp" was read before its end tag turned out wrong.
       Leaves("<activated>1</activated><period>9</period><timestamp>5</timestmp>"),
       Record(1, 9, 5)},
      {"error_before_timestamp",
       Leaves("<activated>1</activated><period>9</period><<timestamp>5</timestamp>"),
       Record(1, 9, 0)},
      {"error_after_update",
       "<st_settings><update><activated>1</activated><period>2</period></update><<broken",
       Record(1, 2, 0)},
      {"elements_inside_a_leaf",
       Leaves("<period>1<a><b>9</b></a>2<a/>3</period><timestamp><![CDATA[5]]>6</timestamp>"),
       Record(0, 123, 6)},
      // No element at all: the record stays all 0 (the implementer's choice).
      {"not_xml", "this is not XML at all", Record(0, 0, 0)},
      {"declaration_alone", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", Record(0, 0, 0)},
      {"zero_bytes", std::string(3, '\0'), Record(0, 0, 0)},
  };
}

}  // namespace settings_cases
