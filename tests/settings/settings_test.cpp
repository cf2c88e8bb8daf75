// The settings file through the real Win32 file edge, under Wine: each
// fixture is written as the launcher's settings file and loaded into a record
// that holds the start-up values.
#include <gtest/gtest.h>

#include <climits>

#include "settings.h"
#include "test_support.h"

using namespace testing_support;
using norbeck::st_settings;

namespace {

const char kBom[] = "\xEF\xBB\xBF";
const std::string k165 = std::string(kBom) +
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><st_settings><update>"
                         "<activated>1</activated><period>432000</period>"
                         "<timestamp>1691263535</timestamp></update></st_settings>";

st_settings Record(int activated, int32_t period, int32_t timestamp) {
  st_settings s;
  s.update.activated = static_cast<uint8_t>(activated);
  s.update.period = period;
  s.update.timestamp = timestamp;
  return s;
}

const st_settings kStartUp = Record(1, 432000, 1700000000 - 1);

std::string Leaves(const std::string& inner) {
  return "<st_settings><update>" + inner + "</update></st_settings>";
}

void ExpectRecord(const st_settings& got, const st_settings& want) {
  EXPECT_EQ(got.update.activated, want.update.activated);
  EXPECT_EQ(got.update.period, want.update.period);
  EXPECT_EQ(got.update.timestamp, want.update.timestamp);
}

}  // namespace

TEST(Settings, WriterProducesTheExact165Bytes) {
  const std::string bytes = norbeck::FormatSettings(Record(1, 432000, 1691263535));
  EXPECT_EQ(bytes.size(), 165u);
  EXPECT_EQ(bytes, k165);

  std::wstring folder = ScratchFolder(L"settings_write");
  ASSERT_EQ(norbeck::SaveSettings(folder + L"Norbeck.xml", Record(1, 432000, 1691263535)), 1);
  std::string onDisk;
  ASSERT_TRUE(ReadBytes(folder + L"Norbeck.xml", &onDisk));
  EXPECT_EQ(onDisk, k165);
  EXPECT_FALSE(Exists(folder + L"Norbeck.xml.new"));
}

TEST(Settings, FixturesLoadIntoTheExpectedRecord) {
  const struct {
    const char* name;
    std::string bytes;
    st_settings expected;
  } cases[] = {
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
      // No element at all: the record stays all 0 (the implementer's choice).
      {"not_xml", "this is not XML at all", Record(0, 0, 0)},
      {"declaration_alone", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", Record(0, 0, 0)},
      {"zero_bytes", std::string(3, '\0'), Record(0, 0, 0)},
  };
  std::wstring folder = ScratchFolder(L"settings_fixtures");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = folder + Widen(c.name) + L".xml";
    ASSERT_TRUE(WriteBytes(path, c.bytes));
    st_settings record = kStartUp;
    norbeck::LoadSettings(path, record);
    ExpectRecord(record, c.expected);
    // Loading a file with content never rewrites it.
    std::string after;
    ASSERT_TRUE(ReadBytes(path, &after));
    EXPECT_EQ(after, c.bytes);
  }
}

TEST(Settings, NothingToLoadWritesTheStartUpValues) {
  const std::string startUpFile = norbeck::FormatSettings(kStartUp);
  {
    std::wstring folder = ScratchFolder(L"settings_missing");
    st_settings record = kStartUp;
    norbeck::LoadSettings(folder + L"Norbeck.xml", record);
    ExpectRecord(record, kStartUp);
    std::string bytes;
    ASSERT_TRUE(ReadBytes(folder + L"Norbeck.xml", &bytes));
    EXPECT_EQ(bytes, startUpFile);
  }
  {
    std::wstring folder = ScratchFolder(L"settings_empty");
    ASSERT_TRUE(WriteBytes(folder + L"Norbeck.xml", ""));
    st_settings record = kStartUp;
    norbeck::LoadSettings(folder + L"Norbeck.xml", record);
    ExpectRecord(record, kStartUp);
    std::string bytes;
    ASSERT_TRUE(ReadBytes(folder + L"Norbeck.xml", &bytes));
    EXPECT_EQ(bytes, startUpFile);
  }
  {
    // A folder in its place cannot be replaced: the record keeps its
    // start-up values and nothing is left behind.
    std::wstring folder = ScratchFolder(L"settings_folder");
    ASSERT_TRUE(MakeFolders(folder + L"Norbeck.xml\\inside"));
    st_settings record = kStartUp;
    norbeck::LoadSettings(folder + L"Norbeck.xml", record);
    ExpectRecord(record, kStartUp);
    EXPECT_TRUE(IsFolder(folder + L"Norbeck.xml\\inside"));
    EXPECT_FALSE(Exists(folder + L"Norbeck.xml.new"));
  }
}

TEST(Settings, ReadOnlyFileLoadsAndIsReplacedBySave) {
  std::wstring folder = ScratchFolder(L"settings_read_only");
  const std::wstring path = folder + L"Norbeck.xml";
  const std::string bytes = Leaves("<activated>0</activated><period>60</period>");
  ASSERT_TRUE(WriteBytes(path, bytes));
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  st_settings record = kStartUp;
  norbeck::LoadSettings(path, record);
  ExpectRecord(record, Record(0, 60, 0));
  std::string after;
  ASSERT_TRUE(ReadBytes(path, &after));
  EXPECT_EQ(after, bytes);

  EXPECT_EQ(norbeck::SaveSettings(path, Record(0, 60, 123)), 1);
  ASSERT_TRUE(ReadBytes(path, &after));
  EXPECT_EQ(after, norbeck::FormatSettings(Record(0, 60, 123)));
}

TEST(Settings, SavedRecordLoadsBackUnchanged) {
  const st_settings records[] = {
      Record(0, 0, 0),          Record(1, 432000, 1691263535), Record(255, -1, -1),
      Record(2, INT32_MIN, INT32_MAX), Record(1, INT32_MAX, INT32_MIN), Record(128, -432000, 1),
  };
  std::wstring folder = ScratchFolder(L"settings_round_trip");
  for (const auto& r : records) {
    SCOPED_TRACE(norbeck::FormatSettings(r));
    ASSERT_EQ(norbeck::SaveSettings(folder + L"Norbeck.xml", r), 1);
    st_settings back = kStartUp;
    norbeck::LoadSettings(folder + L"Norbeck.xml", back);
    ExpectRecord(back, r);
  }
}

TEST(Settings, FailedSaveKeepsTheOldFile) {
  std::wstring folder = ScratchFolder(L"settings_failed_save");
  const std::wstring path = folder + L"Norbeck.xml";
  const std::string old = Leaves("<activated>0</activated>");
  ASSERT_TRUE(WriteBytes(path, old));
  // The new file is written beside the old one; when that cannot happen, the
  // old file must stay whole.
  ASSERT_TRUE(MakeFolders(path + L".new"));
  EXPECT_EQ(norbeck::SaveSettings(path, Record(1, 432000, 5)), 0);
  std::string after;
  ASSERT_TRUE(ReadBytes(path, &after));
  EXPECT_EQ(after, old);
}
