// Times DownloadFile from the local HTTPS update service; prints one line
// per run with the seconds taken, then the median.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "update_query.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    fwprintf(stderr, L"usage: download_bench URL FILE RUNS\n");
    return 2;
  }
  const int runs = _wtoi(argv[3]);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    const int ok = norbeck::DownloadFile(argv[1], argv[2]);
    QueryPerformanceCounter(&end);
    if (!ok) {
      fwprintf(stderr, L"download failed\n");
      return 1;
    }
    seconds.push_back(double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart));
    printf("run %d: %.3f s\n", i + 1, seconds.back());
  }
  std::sort(seconds.begin(), seconds.end());
  printf("median %.3f\n", seconds[seconds.size() / 2]);
  return 0;
}
