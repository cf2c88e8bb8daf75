// The settings reader and writer as text rules, without files: built for Wine
// and natively with sanitizers. The file edge is in settings_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "settings.h"
#include "settings_cases.h"

using namespace settings_cases;
using norbeck::SettingsReader;
using norbeck::st_settings;

namespace {

// Prints records as activated/period/timestamp; the unary plus shows the 8-bit activated as a
// number rather than a character.
testing::AssertionResult SameRecord(const st_settings& got, const st_settings& want) {
  if (got.update.activated == want.update.activated && got.update.period == want.update.period &&
      got.update.timestamp == want.update.timestamp)
    return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "got " << +got.update.activated << "/" << got.update.period << "/"
         << got.update.timestamp << ", want " << +want.update.activated << "/"
         << want.update.period << "/" << want.update.timestamp;
}

st_settings ParseWhole(const std::string& bytes) {
  st_settings record = kStartUp;
  norbeck::ParseSettings(bytes, record);
  return record;
}

// Feeds the bytes in pieces of `piece` bytes, as the file edge reads them.
st_settings ParseInPieces(const std::string& bytes, size_t piece, size_t* fed = nullptr) {
  // Each call passes a pointer, a length and whether the input has ended, and returns whether the
  // reader wants more. Once the bytes run out n is 0 and the end flag is set, so the loop relies
  // on Feed returning false after that call.
  SettingsReader reader;
  size_t at = 0;
  for (;;) {
    const size_t n = std::min(piece, bytes.size() - at);
    const bool more = reader.Feed(bytes.data() + at, n, n == 0);
    at += n;
    if (!more) break;
  }
  // at includes the piece on which Feed declined, which bounds how far past the first update the
  // reader took bytes.
  if (fed) *fed = at;
  return reader.Record();
}

// Traced: Nested("a", 2, "x") gives <a><a>x</a></a>.
std::string Nested(const std::string& name, size_t depth, const std::string& inner = "") {
  std::string open, close;
  for (size_t i = 0; i < depth; ++i) {
    open += "<" + name + ">";
    close += "</" + name + ">";
  }
  return open + inner + close;
}

}  // namespace

// Pieces of 1 and 2 bytes split the three prefix bytes and every tag, so a reader that lost state
// between calls would fail here.
TEST(SettingsReader, TableHoldsWholeAndInAnyPieces) {
  for (const FileCase& c : FileCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(SameRecord(ParseWhole(c.bytes), c.expected));
    // The file edge hands the reader what ReadFile returned; every cut of the
    // file into pieces must read the same.
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}, size_t{4096}}) {
      SCOPED_TRACE(piece);
      EXPECT_TRUE(SameRecord(ParseInPieces(c.bytes, piece), c.expected));
    }
  }
}

// Reading stops once nesting passes kSettingsMaxDepth or input passes kSettingsMaxBytes, keeping
// fields read before. Traced: the root plus kDepth - 1 elements reach depth kDepth and the update
// after them is still read, while kDepth elements reach one more level, so the update is never
// reached and all stays 0. A leaf whose text is cut by the size bound keeps 0.
TEST(SettingsReader, DeepOrHugeFilesEndAtTheBoundWithWhatWasRead) {
  const std::string update = "<update><activated>1</activated><period>5</period>"
                             "<timestamp>6</timestamp></update>";
  const size_t kDepth = norbeck::kSettingsMaxDepth;
  const size_t kBytes = norbeck::kSettingsMaxBytes;
  const std::string filler(kBytes, ' ');
  const struct {
    const char* name;
    std::string bytes;
    st_settings expected;
  } cases[] = {
      // 60,000 nested elements (about 180 KB) once crashed the launcher when
      // the element tree was freed.
      {"sixty_thousand_deep", Nested("a", 60000), Record(0, 0, 0)},
      {"deep_after_the_update",
       "<st_settings>" + update + Nested("a", 60000) + "</st_settings>", Record(1, 5, 6)},
      {"deep_before_the_update",
       "<st_settings>" + Nested("a", 60000) + update + "</st_settings>", Record(0, 0, 0)},
      {"deep_inside_the_update",
       "<st_settings><update><activated>1</activated>" + Nested("a", 60000) +
           "<period>5</period></update></st_settings>",
       Record(1, 0, 0)},
      // Right at the bound the file is still read in full...
      {"nesting_at_the_bound",
       "<st_settings>" + Nested("a", kDepth - 1) + update + "</st_settings>", Record(1, 5, 6)},
      // ...one level more ends the reading there.
      {"nesting_past_the_bound",
       "<st_settings>" + Nested("a", kDepth) + update + "</st_settings>", Record(0, 0, 0)},
      {"leaf_text_nested_to_the_bound",
       "<st_settings><update><activated>1</activated><period>5" + Nested("a", kDepth - 3) +
           "</period></update></st_settings>",
       Record(1, 5, 0)},
      {"big_comment_within_the_size_bound",
       "<st_settings><!--" + filler.substr(0, kBytes - 200) + "-->" + update + "</st_settings>",
       Record(1, 5, 6)},
      {"big_comment_past_the_size_bound",
       "<st_settings><!--" + filler + "-->" + update + "</st_settings>", Record(0, 0, 0)},
      {"update_read_before_the_size_bound",
       "<st_settings>" + update + "<!--" + filler + "-->" + "</st_settings>", Record(1, 5, 6)},
      {"huge_leaf_text_cut_at_the_size_bound",
       "<st_settings><update><activated>1</activated><timestamp>7" + std::string(2 * kBytes, '0') +
           "</timestamp></update></st_settings>",
       Record(1, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(SameRecord(ParseWhole(c.bytes), c.expected));
    EXPECT_TRUE(SameRecord(ParseInPieces(c.bytes, 4096), c.expected));
  }
}

// With 16-byte pieces, taking fewer than head.size() + 16 bytes shows the reader declined the
// piece after the one that closed the first update.
TEST(SettingsReader, ReadsNoFurtherThanTheEndOfTheFirstUpdate) {
  const std::string head = k165.substr(0, k165.find("</update>") + 9);
  const std::string bytes = head + std::string(10 * norbeck::kSettingsMaxBytes, 'x');
  size_t fed = 0;
  EXPECT_TRUE(SameRecord(ParseInPieces(bytes, 16, &fed), Record(1, 432000, 1691263535)));
  EXPECT_LT(fed, head.size() + 16);

  // Past the size bound nothing more is taken, whatever the caller offers.
  SettingsReader reader;
  // Once past the size bound, Feed declines even the bytes that would close the comment, and the
  // end call too, so the record stays all 0.
  const std::string comment = "<r><!--" + std::string(norbeck::kSettingsMaxBytes, ' ');
  EXPECT_FALSE(reader.Feed(comment.data(), comment.size(), false));
  EXPECT_FALSE(reader.Feed("-->", 3, true));
  EXPECT_TRUE(SameRecord(reader.Record(), Record(0, 0, 0)));
}

// Extremes of every field, including 255 for activated and both 32-bit limits, must come back from
// FormatSettings text whole and one byte at a time.
TEST(SettingsWriter, EveryRecordReadsBack) {
  const st_settings records[] = {
      Record(0, 0, 0),          Record(1, 432000, 1691263535), Record(255, -1, -1),
      Record(2, INT32_MIN, INT32_MAX), Record(1, INT32_MAX, INT32_MIN), Record(128, -432000, 1),
  };
  for (const auto& r : records) {
    const std::string bytes = norbeck::FormatSettings(r);
    SCOPED_TRACE(bytes);
    EXPECT_TRUE(SameRecord(ParseWhole(bytes), r));
    EXPECT_TRUE(SameRecord(ParseInPieces(bytes, 1), r));
  }
}
