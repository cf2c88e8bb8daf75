// DLLs planted beside the real programs must never load into them. Wine
// prefers its builtin DLLs, so this test runs with WINEDLLOVERRIDES naming
// every planted DLL "native, then builtin" in the Unix environment of the
// wine command (see CMakeLists.txt): Wine then searches the program's folder
// first, as Windows does for every DLL that is not a KnownDLL. Each planted
// DLL notes in "<name>.dll.loaded" beside itself which programs loaded it.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

namespace {

const std::string kServiceDir = SERVICE_DIR;
const std::string kGoodOrigin = "https://localhost:" + std::to_string(NORBECK_TEST_HTTPS_PORT);

std::vector<std::wstring> PlantedNames() {
  std::vector<std::wstring> names;
  std::wstringstream list(Widen(PLANTED_DLLS));
  for (std::wstring name; std::getline(list, name, L',');) names.push_back(name + L".dll");
  return names;
}

void Plant(const std::wstring& folder) {
  for (const std::wstring& name : PlantedNames())
    ASSERT_TRUE(CopyOne(FromUnix(MARKER_DLL), folder + name)) << Narrow(name);
}

// The planted DLLs in `folder` that a program named `program` loaded.
std::vector<std::wstring> Loaded(const std::wstring& folder, const std::string& program) {
  std::vector<std::wstring> loaded;
  for (const std::wstring& name : PlantedNames()) {
    std::string loaders;
    if (!ReadBytes(folder + name + L".loaded", &loaders)) continue;
    std::string lower = loaders;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::string wanted = "\\" + program + "\n";
    for (char& c : wanted) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (lower.find(wanted) != std::string::npos) loaded.push_back(name);
  }
  return loaded;
}

std::string Join(const std::vector<std::wstring>& names) {
  std::string out;
  for (const std::wstring& n : names) out += (out.empty() ? "" : " ") + Narrow(n);
  return out;
}

void Route(const std::string& path, const std::string& fields) {
  std::string name = path.substr(1);
  for (size_t i; (i = name.find('/')) != std::string::npos;) name.replace(i, 1, "__");
  ASSERT_TRUE(WriteBytes(FromUnix(kServiceDir + "/routes/" + name + ".json"), "{" + fields + "}"));
}

std::string RequestLog() {
  std::string log;
  ReadBytes(FromUnix(kServiceDir + "/requests.log"), &log);
  return log;
}

// Waits, bounded, until no updater.exe runs from `folder` any more.
bool NoUpdaterRunsFrom(const std::wstring& folder, double seconds) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  const std::wstring image = folder + L"updater.exe";
  for (;;) {
    bool running = false;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
      if (_wcsicmp(entry.szExeFile, L"updater.exe") != 0) continue;
      HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
      if (!process) continue;
      wchar_t path[1024];
      DWORD size = 1024;
      if (QueryFullProcessImageNameW(process, 0, path, &size) && _wcsicmp(path, image.c_str()) == 0)
        running = true;
      CloseHandle(process);
    }
    CloseHandle(snapshot);
    if (!running) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(100);
  }
}

}  // namespace

TEST(PlantedDlls, TheMarkersWorkWhereAProgramLoadsThem) {
  // The planted DLLs are loaded as Windows would when a program asks for
  // them by name without restricting the search: the test can see a load.
  const std::wstring folder = ScratchFolder(L"planted_control");
  Plant(folder);
  ASSERT_TRUE(CopyOne(FromUnix(LOAD_BY_NAME_EXE), folder + L"load_by_name.exe"));
  for (const std::wstring& name : PlantedNames()) {
    RunResult r = RunProgram(folder + L"load_by_name.exe", name, folder, {}, 20);
    ASSERT_TRUE(r.exited);
  }
  EXPECT_EQ(Loaded(folder, "load_by_name.exe").size(), PlantedNames().size())
      << "loaded: " << Join(Loaded(folder, "load_by_name.exe"));
}

TEST(PlantedDlls, UpdaterInstallsAndLoadsNoneOfThem) {
  const std::wstring folder = ScratchFolder(L"planted_updater");
  const std::wstring temp = folder + L"temp\\";
  const std::wstring target = folder + L"target\\";
  ASSERT_TRUE(MakeFolders(temp));
  ASSERT_TRUE(MakeFolders(target));
  ASSERT_TRUE(CopyOne(FromUnix(UPDATER_EXE), temp + L"updater.exe"));
  Plant(temp);

  const std::string package = "/planted/updater/pkg.zip";
  Route("/planted/updater/answer", "\"body\":\"{\\\"status\\\":\\\"update\\\",\\\"data\\\":\\\"" +
                                       kGoodOrigin + package + "\\\"}\"");
  Route(package, "\"file\":\"" + kServiceDir + "/packages/pkg.zip\"");
  const std::wstring arguments = L"-path \"" + target + L"\" -pause 0 -url " +
                                 Widen(kGoodOrigin) + L"/planted/updater/answer";
  auto noSlash = [](const std::wstring& p) { return p.substr(0, p.size() - 1); };
  RunResult r = RunProgram(temp + L"updater.exe", arguments, temp,
                           {{L"TMP", noSlash(temp)}, {L"TEMP", noSlash(temp)}}, 60);
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_TRUE(Loaded(temp, "updater.exe").empty()) << "loaded: " << Join(Loaded(temp, "updater.exe"));

  std::string readme;
  EXPECT_TRUE(ReadBytes(target + L"readme.txt", &readme)) << "the update was not installed";
  EXPECT_EQ(readme, "norbeck update\n");
  EXPECT_TRUE(Exists(target + L"sub\\deeper\\data.bin"));
}

TEST(PlantedDlls, LauncherAndTheUpdaterItStartsLoadNoneOfThem) {
  // No target yet, and no settings file: the update check is due.
  const LauncherScene s = MakeLauncherScene(
      L"planted_launcher", LauncherSceneOptions().Targets({}).OwnTemp().UpdateChecksDue());
  const std::wstring& app = s.app;
  const std::wstring& temp = s.temp;
  Plant(app);
  Plant(temp);

  {
    // No target: the start shows its message (through user32) and, being
    // due (no settings file), hands over to an updater in the planted folder.
    SCOPED_TRACE("message and hand-off");
    const size_t logBefore = RequestLog().size();
    RunResult r = s.Run();
    EXPECT_EQ(r.messages.size(), 1u);
    EXPECT_TRUE(Exists(temp + L"updater.exe"));
    // The updater pauses 5 s, then asks the local service.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::string marker = std::to_string(NORBECK_TEST_HTTPS_PORT) + " /";
    while (RequestLog().find(marker, logBefore) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      Sleep(100);
    EXPECT_NE(RequestLog().find(marker, logBefore), std::string::npos)
        << "the handed-over updater never asked the service";
    EXPECT_TRUE(NoUpdaterRunsFrom(temp, 30));
    EXPECT_TRUE(Loaded(app, "Norbeck.exe").empty()) << "beside Norbeck.exe: "
                                                    << Join(Loaded(app, "Norbeck.exe"));
    EXPECT_TRUE(Loaded(temp, "updater.exe").empty()) << "beside updater.exe: "
                                                     << Join(Loaded(temp, "updater.exe"));
  }
  {
    // With the target: Cura starts, nothing is due any more. The stand-in
    // for Cura may load what it likes (it does: version.dll under Wine).
    SCOPED_TRACE("start of the target");
    ASSERT_TRUE(CopyOne(BuiltStandIn(), app + L"Cura.exe"));
    RunResult r = s.Run(L"model.stl");
    EXPECT_TRUE(r.messages.empty());
    TargetRecord record;
    EXPECT_TRUE(ReadTargetRecord(app, &record));
    EXPECT_TRUE(Loaded(app, "Norbeck.exe").empty()) << "beside Norbeck.exe: "
                                                    << Join(Loaded(app, "Norbeck.exe"));
  }
}
