// The settings file through the real Win32 file edge, under Wine: each
// fixture is written as the launcher's settings file and loaded into a record
// that holds the start-up values.
#include <gtest/gtest.h>

#include <climits>

#include "settings.h"
#include "settings_cases.h"
#include "test_support.h"

using namespace testing_support;
using norbeck::st_settings;

namespace {

using namespace settings_cases;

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
  const std::vector<FileCase> cases = FileCases();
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

TEST(Settings, DeepOrHugeFileStillLetsTheLauncherStartCura) {
  // 60,000 nested elements (about 180 KB) once made Norbeck.exe crash before
  // it started Cura; a file far past the size bound must not hold it up either.
  std::string deep;
  for (int i = 0; i < 60000; ++i) deep += "<a>";
  for (int i = 0; i < 60000; ++i) deep += "</a>";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"deep", deep},
      {"deep_inside_root", "<st_settings>" + deep + "</st_settings>"},
      {"huge", "<st_settings><!--" + std::string(8 << 20, '-') + "--></st_settings>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LauncherScene s = MakeLauncherScene(L"settings_launcher_" + Widen(c.name));
    ASSERT_TRUE(WriteBytes(s.settings(), c.bytes));
    const RunResult run = s.Run(L"model.stl");
    EXPECT_TRUE(run.messages.empty());
    TargetRecord record;
    ASSERT_TRUE(ReadTargetRecord(s.app, &record));
    ASSERT_EQ(record.args.size(), 1u);
    EXPECT_EQ(record.args[0], L"model.stl");
    // Nothing was read from the file that switches updates on, so the file
    // is left as it is.
    std::string after;
    ASSERT_TRUE(ReadBytes(s.settings(), &after));
    EXPECT_TRUE(after == c.bytes);
  }
}
