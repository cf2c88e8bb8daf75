// Times the launcher under Wine, from the Windows side so that Wine's own
// process start-up is part of both sides of every comparison.
//   launch_bench start <app folder> <runs>
//     launcher start to target start, against starting the target directly
//     and against the floor launcher (Floor.exe: nothing but CreateProcessW)
//   launch_bench copy <app folder> <real local appdata>
//     a first run that copies the data tree (launcher start to target start)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

static bool Exists(const std::wstring& p) {
  return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Seconds from process creation until the stand-in target wrote its record;
// negative on failure or after 600 s.
static double TimeUntilTargetRecord(const std::wstring& exe, const std::wstring& folder) {
  std::wstring record = folder + L"record.txt";
  DeleteFileW(record.c_str());
  std::wstring line = L"\"" + exe + L"\" model.stl";
  std::vector<wchar_t> cmd(line.begin(), line.end());
  cmd.push_back(0);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  auto start = Clock::now();
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &si, &pi))
    return -1;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  while (!Exists(record)) {
    if (Clock::now() - start > std::chrono::seconds(600)) return -1;
    Sleep(1);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

static double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int wmain(int argc, wchar_t** argv) {
  if (argc >= 4 && std::wstring(argv[1]) == L"start") {
    std::wstring app = argv[2];
    int runs = _wtoi(argv[3]);
    std::vector<double> viaLauncher, viaFloor, direct;
    // Warm-up, and the first run's portable folders are made here.
    TimeUntilTargetRecord(app + L"Norbeck.exe", app);
    TimeUntilTargetRecord(app + L"Floor.exe", app);
    TimeUntilTargetRecord(app + L"Cura.exe", app);
    for (int i = 0; i < runs; ++i) {
      // The order turns each round, so no side always follows the same one.
      double t[3] = {};
      const wchar_t* names[3] = {L"Norbeck.exe", L"Floor.exe", L"Cura.exe"};
      for (int k = 0; k < 3; ++k) {
        const int which = (i + k) % 3;
        t[which] = TimeUntilTargetRecord(app + names[which], app);
        if (t[which] < 0) {
          std::printf("start: run %d of %ls failed\n", i, names[which]);
          return 1;
        }
      }
      viaLauncher.push_back(t[0]);
      viaFloor.push_back(t[1]);
      direct.push_back(t[2]);
    }
    double ml = Median(viaLauncher), mf = Median(viaFloor), md = Median(direct);
    std::printf("start via launcher: median %.1f ms, min %.1f ms (%d runs)\n", ml * 1000,
                *std::min_element(viaLauncher.begin(), viaLauncher.end()) * 1000, runs);
    std::printf("start via floor:    median %.1f ms, min %.1f ms\n", mf * 1000,
                *std::min_element(viaFloor.begin(), viaFloor.end()) * 1000);
    std::printf("start directly:     median %.1f ms, min %.1f ms\n", md * 1000,
                *std::min_element(direct.begin(), direct.end()) * 1000);
    std::printf("start ratio launcher/direct: %.3f\n", ml / md);
    std::printf("start ratio floor/direct:    %.3f\n", mf / md);
    std::printf("start ratio launcher/floor:  %.3f\n", ml / mf);
    return 0;
  }
  if (argc >= 4 && std::wstring(argv[1]) == L"copy") {
    std::wstring app = argv[2];
    SetEnvironmentVariableW(L"LOCALAPPDATA", argv[3]);
    SetEnvironmentVariableW(L"APPDATA", (std::wstring(argv[3]) + L"\\none").c_str());
    double t = TimeUntilTargetRecord(app + L"Norbeck.exe", app);
    if (t < 0) {
      std::printf("copy: failed\n");
      return 1;
    }
    std::printf("%.3f\n", t);
    return 0;
  }
  std::printf("usage: launch_bench start <app folder\\> <runs> | copy <app folder\\> <local>\n");
  return 2;
}
