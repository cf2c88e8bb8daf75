// The URL derived as the launcher derives it, compared with one computed from
// facts that a separate probe asks the platform for in other ways. This
// checks the Win32 fact-gathering edge against Wine, not against itself.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "client_descriptor.h"
#include "machine_facts.h"
#include "product_info.h"
#include "test_support.h"

using namespace testing_support;

namespace {

std::map<std::string, std::string> ReadFacts(const std::wstring& path) {
  std::map<std::string, std::string> facts;
  std::string bytes;
  if (!ReadBytes(path, &bytes)) return facts;
  std::istringstream lines(bytes);
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) facts[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return facts;
}

uint32_t Number(const std::map<std::string, std::string>& facts, const char* key) {
  auto it = facts.find(key);
  return it == facts.end() ? 0 : static_cast<uint32_t>(std::stoul(it->second));
}

std::string EnvironmentValue(const wchar_t* name) {
  wchar_t buffer[256];
  DWORD n = GetEnvironmentVariableW(name, buffer, 256);
  return n > 0 && n < 256 ? Narrow(std::wstring(buffer, n)) : std::string();
}

}  // namespace

TEST(IdentityPlatform, LauncherUrlMatchesTheFactsThePlatformReports) {
  const std::wstring folder = ScratchFolder(L"identity_platform");
  RunResult printed =
      RunProgram(FromUnix(URL_PRINTER_EXE), L"\"" + folder + L"url.txt\"", folder, {});
  RunResult probed =
      RunProgram(FromUnix(FACT_PROBE_EXE), L"\"" + folder + L"facts.txt\"", folder, {});
  ASSERT_TRUE(printed.exited && probed.exited);
  ASSERT_EQ(printed.exitCode, 0u);
  ASSERT_EQ(probed.exitCode, 0u);

  std::string url;
  ASSERT_TRUE(ReadBytes(folder + L"url.txt", &url));
  const auto facts = ReadFacts(folder + L"facts.txt");
  for (const char* key : {"computer", "processor", "user", "platform", "language"}) {
    ASSERT_TRUE(facts.count(key)) << key;
    ASSERT_NE(facts.at(key), "?") << key;
  }
  EXPECT_FALSE(facts.at("computer").empty());
  EXPECT_FALSE(facts.at("user").empty());
  // Wine takes the locale from the Unix side (LC_ALL) and hands it to the
  // programs this test starts; ctest runs the test again under other locales
  // and names the language the platform must then report.
  const std::string expectedLanguage = EnvironmentValue(L"NORBECK_EXPECT_LANGUAGE");
  if (!expectedLanguage.empty()) {
    EXPECT_EQ(facts.at("language"), expectedLanguage);
  }

  norbeck::ClientFacts f;
  f.computerName = Widen(facts.at("computer"));
  f.processorName = Widen(facts.at("processor"));
  f.userName = Widen(facts.at("user"));
  f.os.known = true;
  f.os.platformId = Number(facts, "platform");
  f.os.major = Number(facts, "major");
  f.os.minor = Number(facts, "minor");
  f.os.build = Number(facts, "build");
  f.os.productType = Number(facts, "producttype");
  f.languageCode = Widen(facts.at("language"));
  f.processorCount = static_cast<int>(Number(facts, "processors"));
  EXPECT_GE(f.processorCount, 1);

  const std::wstring descriptor = norbeck::ClientDescriptor(f, NORBECK_BUILD_VERSION_WTEXT, norbeck::Md5Text);
  const std::wstring expected =
      norbeck::UpdateUrl(norbeck::SiteBaseUrl(), L"0bc8a54c", descriptor, norbeck::Md5Text);
  EXPECT_EQ(url, Narrow(expected)) << "probe saw:\n"
                                   << "computer=" << facts.at("computer") << "\n"
                                   << "processor=[" << facts.at("processor") << "]\n"
                                   << "user=" << facts.at("user") << "\n"
                                   << "os=" << f.os.major << "." << f.os.minor << "."
                                   << f.os.build << " type " << f.os.productType << "\n"
                                   << "language=" << facts.at("language") << "\n"
                                   << "processors=" << f.processorCount;
}
