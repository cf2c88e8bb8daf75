/*
 * Supplies the fault tests with a small volume and the tools to use it. SmallVolume finds the
 * mounted volume by its marker file, or reads why it is missing. FreshOnSmallVolume empties the
 * volume and makes a named folder on it. FillLeaving then writes a filler until about the asked
 * free space remains, measured through FreeBytes. Pattern gives seeded bytes for test files, and
 * FilesMatching walks a folder tree for names matching a single-star wildcard.
 */
#include "fault_support.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace faults {

static const char kMarker[] = "/.small-volume";

std::wstring SmallVolume(std::string* whyNot) {
  const std::string dir = SMALL_VOLUME_DIR;
  if (Exists(FromUnix(dir + kMarker))) return FromUnix(dir) + L"\\";
  std::string reason;
  // Without the marker, the reason is read from a file next to the mount point named like it plus
  // ".unavailable"; trailing line ends are cut so the reason prints as one line.
  if (!ReadBytes(FromUnix(dir + ".unavailable"), &reason) || reason.empty())
    reason = "the small volume was not set up (fixture full_disk)";
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  *whyNot = reason;
  return L"";
}

std::wstring FreshOnSmallVolume(const std::wstring& name) {
  std::string whyNot;
  const std::wstring volume = SmallVolume(&whyNot);
  EXPECT_FALSE(volume.empty()) << whyNot;
  // Every test starts with the whole volume free: whatever an earlier test
  // left goes, also a program still running from there (whose file could
  // not be deleted).
  EndProcessesRunning(volume, true);
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((volume + L"*").c_str(), &d);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring entry = d.cFileName;
      // The marker stays, so SmallVolume still finds the volume after this clean-up.
      if (entry == L"." || entry == L".." || entry == L".small-volume") continue;
      if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(volume + entry + L"\\");
      } else {
        // Attributes are cleared first so that a read-only file is deleted too.
        SetFileAttributesW((volume + entry).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW((volume + entry).c_str());
      }
    } while (FindNextFileW(h, &d));
    FindClose(h);
  }
  const std::wstring folder = volume + name + L"\\";
  EXPECT_TRUE(MakeFolders(folder));
  return folder;
}

uint64_t FreeBytes(const std::wstring& folder) {
  ULARGE_INTEGER available = {}, total = {}, free = {};
  // A failed query counts as no free space, which FillLeaving's first expectation then reports.
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free)) return 0;
  return available.QuadPart;
}

std::wstring FillLeaving(const std::wstring& folder, uint64_t leave) {
  const std::wstring path = folder + L"filler.bin";
  const uint64_t free = FreeBytes(folder);
  EXPECT_GT(free, leave) << "the small volume is already fuller than asked";
  // When the volume already has less free than asked, nothing is written.
  uint64_t remaining = free > leave ? free - leave : 0;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  if (h == INVALID_HANDLE_VALUE) return path;
  std::string chunk(1 << 20, '\x5a');
  while (remaining > 0) {
    // Pieces of at most 1 MiB: 2.5 MiB to go gives 1 MiB, 1 MiB, then 0.5 MiB; a failed or
    // zero-byte write, as on a full disk, ends the loop rather than spinning.
    const DWORD piece = static_cast<DWORD>(remaining < chunk.size() ? remaining : chunk.size());
    DWORD written = 0;
    if (!WriteFile(h, chunk.data(), piece, &written, nullptr) || written == 0) break;
    remaining -= written;
  }
  CloseHandle(h);
  const uint64_t now = FreeBytes(folder);
  // Whole pages: what stays free is within one page of what was asked.
  EXPECT_LE(now, leave + 4096);
  EXPECT_GE(now + 4096, leave);
  return path;
}

std::string Pattern(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  // Seed 0 starts from 1, not 0, the one state the xorshift steps never leave; each byte is the
  // top 8 bits of the state.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<char>(x >> 24);
  }
  return bytes;
}

static void FilesInto(const std::wstring& folder, const std::wstring& pattern,
                      std::vector<std::wstring>* out) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = d.cFileName;
    if (name == L"." || name == L"..") continue;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Subfolders are searched too, and full paths are collected.
      FilesInto(folder + name + L"\\", pattern, out);
    } else {
      // A wildcard of the "~norbeck-*.tmp" kind: literal head and tail.
      const size_t star = pattern.find(L'*');
      const std::wstring head = pattern.substr(0, star), tail = pattern.substr(star + 1);
      // The name must be at least head plus tail long, so "~norbeck-*.tmp" matches
      // "~norbeck-1.tmp" but head and tail never share characters.
      if (name.size() >= head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
          name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
        out->push_back(folder + name);
    }
  } while (FindNextFileW(h, &d));
  FindClose(h);
}

std::vector<std::wstring> FilesMatching(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<std::wstring> out;
  FilesInto(folder, pattern, &out);
  return out;
}

}  // namespace faults
