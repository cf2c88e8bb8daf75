// Helpers for the fault tests: a small volume that can be filled to a chosen
// free space.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace faults {

// The small volume that ctest mounts (fixture full_disk), ending in a
// backslash; empty, with the reason, when it is not there.
std::wstring SmallVolume(std::string* whyNot);

// Empties the small volume and makes a folder `name` on it.
std::wstring FreshOnSmallVolume(const std::wstring& name);

uint64_t FreeBytes(const std::wstring& folder);

// Writes a filler file into `folder` so that about `leave` bytes stay free
// (the volume counts whole pages). Returns the filler's path.
std::wstring FillLeaving(const std::wstring& folder, uint64_t leave);

// Reproducible bytes that do not compress.
std::string Pattern(size_t size, uint32_t seed);

// Every file name below a folder whose name matches a wildcard pattern.
std::vector<std::wstring> FilesMatching(const std::wstring& folder, const std::wstring& pattern);

}  // namespace faults

// Skips the running test, with the reason, where the small volume is missing
// (it needs root to mount).
#define NEED_SMALL_VOLUME()                                           \
  do {                                                                \
    std::string whyNot;                                               \
    if (faults::SmallVolume(&whyNot).empty()) GTEST_SKIP() << whyNot; \
  } while (0)
