// Installs one package and prints the time taken and the process's peak
// memory. Figures only; run.sh compares them with Info-ZIP unzip.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <string>

#include "install_package.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: package_bench PACKAGE TARGET\n");
    return 2;
  }
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  const int count = norbeck::InstallPackage(argv[1], argv[2]);
  QueryPerformanceCounter(&end);
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof(memory);
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
  std::printf("files %d\nseconds %.3f\npeak_working_set_mib %.2f\npeak_pagefile_mib %.2f\n", count,
              double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart),
              memory.PeakWorkingSetSize / 1048576.0, memory.PeakPagefileUsage / 1048576.0);
  return 0;
}
