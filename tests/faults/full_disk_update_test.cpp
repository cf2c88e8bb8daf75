// The real updater.exe against the local HTTPS update service, downloading
// into or installing onto a volume that fills up.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fault_support.h"
#include "test_support.h"

using namespace testing_support;
using namespace faults;

namespace {

const std::string kServiceDir = SERVICE_DIR;
const std::string kPackages = FAULT_PACKAGES;

std::string Url(const std::string& path) {
  return "https://localhost:" + std::to_string(NORBECK_TEST_HTTPS_PORT) + path;
}

std::string RouteName(const std::string& path) {
  std::string name = path.substr(1);
  for (size_t i; (i = name.find('/')) != std::string::npos;) name.replace(i, 1, "__");
  return name;
}

// The service answers `path` with an update offer for a package it serves
// from `packageFile` (a Unix path).
void OfferPackage(const std::string& path, const std::string& packageFile) {
  ASSERT_TRUE(WriteBytes(FromUnix(kServiceDir + "/routes/" + RouteName(path) + "answer.json"),
                         "{\"body\":\"{\\\"status\\\":\\\"update\\\",\\\"data\\\":\\\"" +
                             Url(path + "pkg.zip") + "\\\"}\"}"));
  ASSERT_TRUE(WriteBytes(FromUnix(kServiceDir + "/routes/" + RouteName(path) + "pkg.zip.json"),
                         "{\"file\":\"" + packageFile + "\"}"));
}

int Requests(const std::string& path) {
  std::string log;
  EXPECT_TRUE(ReadBytes(FromUnix(kServiceDir + "/requests.log"), &log));
  const std::string line = std::to_string(NORBECK_TEST_HTTPS_PORT) + " " + path + "\n";
  int count = 0;
  for (size_t at = 0; (at = log.find(line, at)) != std::string::npos; at += line.size())
    if (at == 0 || log[at - 1] == '\n') ++count;
  return count;
}

void RunUpdater(const std::wstring& target, const std::wstring& temp, const std::string& path) {
  const RunResult run = RunProgram(
      FromUnix(UPDATER_EXE), L"-path \"" + target + L"\" -pause 0 -url " + Widen(Url(path + "answer")),
      temp, {{L"TEMP", temp.substr(0, temp.size() - 1)}, {L"TMP", temp.substr(0, temp.size() - 1)}},
      60);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0u);
}

std::map<std::wstring, std::string> Files(const std::string& sub) {
  return Snapshot(FromUnix(kPackages + "/" + sub) + L"\\");
}

}  // namespace

// The package does not fit into the temporary folder: the transfer stops and
// no package, whole or in part, stays behind; the target is untouched.
TEST(FullDiskUpdate, DownloadThatFillsTheDiskLeavesNoPackage) {
  NEED_SMALL_VOLUME();
  const std::wstring temp = FreshOnSmallVolume(L"download");
  const std::wstring filler = FillLeaving(temp, 256 * 1024);
  const std::wstring target = ScratchFolder(L"full_disk_download") + L"Cura\\";
  ASSERT_TRUE(MakeFolders(target));
  ASSERT_TRUE(WriteBytes(target + L"Norbeck.exe", "old launcher"));
  const auto targetBefore = Snapshot(target);
  OfferPackage("/faults/download/", kPackages + "/big.zip");

  RunUpdater(target, temp, "/faults/download/");
  EXPECT_EQ(Requests("/faults/download/pkg.zip"), 1);
  EXPECT_TRUE(FilesMatching(temp, L"*.zip").empty()) << "a package was left in the temporary folder";
  const auto left = Snapshot(temp);
  EXPECT_EQ(left.size(), 1u) << "only the filler should be there";
  EXPECT_TRUE(Snapshot(target) == targetBefore);
}

// The installation's destination volume fills up. Each existing file is
// either its old or its new self, never cut; nothing temporary stays; and
// the package is kept exactly when nothing was installed.
TEST(FullDiskUpdate, InstallationOntoAVolumeThatFillsUp) {
  NEED_SMALL_VOLUME();
  const auto oldFiles = Files("old"), newFiles = Files("new");
  ASSERT_EQ(newFiles.size(), 6u) << "fixture: five files and the folder sub";
  const struct {
    const char* name;
    long long leave;  // free bytes after the old files; -1: no filler
    int minNew, maxNew;  // how many of the five entries can land
    bool packageKept;
  } rounds[] = {
      {"no room for anything", 0, 0, 0, true},
      {"room for some", 450 * 1024, 1, 4, false},
      {"room for all", -1, 5, 5, false},
  };
  const std::wstring temp = ScratchFolder(L"full_disk_install_temp");
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.name);
    const std::wstring volume = FreshOnSmallVolume(L"install");
    const std::wstring target = volume + L"Cura\\";
    ASSERT_TRUE(MakeFolders(target + L"sub\\"));
    for (const auto& [name, bytes] : oldFiles) {
      if (bytes != "<dir>") {
        ASSERT_TRUE(WriteBytes(target + name, bytes));
      }
    }
    if (round.leave >= 0) FillLeaving(volume, round.leave);
    RemoveTree(temp);
    ASSERT_TRUE(MakeFolders(temp));
    OfferPackage("/faults/install/", kPackages + "/install.zip");

    RunUpdater(target, temp, "/faults/install/");
    int landed = 0;
    const auto after = Snapshot(target);
    for (const auto& [name, bytes] : newFiles) {
      if (bytes == "<dir>") continue;
      SCOPED_TRACE(Narrow(name));
      auto now = after.find(name);
      auto old = oldFiles.find(name);
      if (now != after.end() && now->second == bytes) {
        ++landed;
      } else if (old != oldFiles.end()) {
        ASSERT_NE(now, after.end()) << "an existing file was lost";
        EXPECT_TRUE(now->second == old->second) << "neither old nor new: " << now->second.size()
                                                << " bytes";
      } else {
        EXPECT_EQ(now, after.end()) << "a new file is there but not whole";
      }
    }
    EXPECT_GE(landed, round.minNew);
    EXPECT_LE(landed, round.maxNew);
    EXPECT_TRUE(FilesMatching(target, L"~norbeck-*.tmp").empty()) << "temporary files were left";
    EXPECT_EQ(FilesMatching(temp, L"update-*.zip").size(), round.packageKept ? 1u : 0u)
        << "the package stays exactly when nothing was installed";
  }
}
