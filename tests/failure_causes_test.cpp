// Every Win32 edge that fails says why: the system's code for the call that
// failed, not one overwritten by the clean-up after it, and no code at all
// when nothing failed.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "fs.h"
#include "handoff.h"
#include "install_package.h"
#include "process.h"
#include "settings.h"
#include "system.h"
#include "test_support.h"

using namespace norbeck;
using namespace testing_support;

TEST(FailureCauses, EachEdgeReportsTheSystemsCode) {
  const std::wstring d = ScratchFolder(L"causes");
  ASSERT_TRUE(WriteBytes(d + L"file", "x"));
  ASSERT_TRUE(MakeFolders(d + L"folder\\Norbeck.xml"));
  ASSERT_TRUE(WriteBytes(d + L"folder\\inside.txt", "keep"));
  const unsigned char image[] = {'M', 'Z', 1, 2, 3};
  st_settings settings;

  const struct {
    const char* name;
    std::function<int(SystemError*)> call;  // 1 when the call succeeded
    uint32_t code;                          // the cause expected
  } cases[] = {
      // The chain's first folder cannot be made where a file stands.
      {"folder chain through a file",
       [&](SystemError* e) { return CreateFolderChain(d + L"file\\sub\\", e); },
       ERROR_ALREADY_EXISTS},
      // "Nothing there" is a result, and the cause says why.
      {"size of nothing",
       [&](SystemError* e) { return QueryFileSize(d + L"missing.txt", e) >= 0 ? 1 : 0; },
       ERROR_FILE_NOT_FOUND},
      {"folder chain that works", [&](SystemError* e) { return CreateFolderChain(d + L"new\\", e); },
       ERROR_SUCCESS},
      {"copy of a missing tree",
       [&](SystemError* e) { return CopyFolderTree(d + L"missing", d + L"copy", e); },
       ERROR_PATH_NOT_FOUND},
      {"delete of nothing",
       [&](SystemError* e) { return DeleteFileForced(d + L"missing.txt", e); },
       ERROR_FILE_NOT_FOUND},
      {"settings saved into a missing folder",
       [&](SystemError* e) { return SaveSettings(d + L"missing\\Norbeck.xml", settings, e); },
       ERROR_PATH_NOT_FOUND},
      // The replacement is refused; removing the written copy afterwards
      // succeeds and must not hide why.
      {"settings saved over a folder",
       [&](SystemError* e) { return SaveSettings(d + L"folder\\Norbeck.xml", settings, e); },
       ERROR_ACCESS_DENIED},
      {"settings saved", [&](SystemError* e) { return SaveSettings(d + L"Norbeck.xml", settings, e); },
       ERROR_SUCCESS},
      {"image into a missing folder",
       [&](SystemError* e) {
         return WriteStoredImage(d + L"missing\\updater.exe", image, image + sizeof image, true, e) > 0;
       },
       ERROR_PATH_NOT_FOUND},
      {"package that is not there",
       [&](SystemError* e) { return InstallPackage(d + L"missing.zip", d + L"target", e) > 0; },
       ERROR_FILE_NOT_FOUND},
      {"program that is not there",
       [&](SystemError* e) {
         return StartProgramWithoutShell(d + L"missing.exe", L"", d, ShowMode::Hidden, e);
       },
       ERROR_FILE_NOT_FOUND},
      {"temporary folder", [&](SystemError* e) { return TempFolder(e).empty() ? 0 : 1; },
       ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SystemError cause;
    cause.code = 0xDEAD;  // a success must leave it alone, so start from a value no call gives
    const int result = c.call(&cause);
    if (c.code == ERROR_SUCCESS) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(cause.code, 0xDEADu);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(cause.code, c.code);
    }
  }
  // None of the failures touched what stood in the way.
  std::string kept;
  EXPECT_TRUE(ReadBytes(d + L"folder\\inside.txt", &kept));
  EXPECT_EQ(kept, "keep");
  EXPECT_FALSE(Exists(d + L"folder\\Norbeck.xml.new"));
}
