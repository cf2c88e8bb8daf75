// The client descriptor of the update request: a pure function of the
// machine facts, so that only gathering them needs Windows.
#pragma once
#include <cstdint>
#include <string>

#include "text_rules.h"

namespace norbeck {

// Windows version numbers as the platform reports them. `known` is false when
// no usable answer came (a failed GetVersionExW, or a failed fallback).
struct OsVersionFacts {
  bool known = false;
  uint32_t platformId = 0;  // VER_PLATFORM_WIN32_WINDOWS 1, VER_PLATFORM_WIN32_NT 2
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  uint32_t productType = 0;  // VER_NT_WORKSTATION 1
};

struct ClientFacts {
  std::wstring computerName;
  std::wstring processorName;
  std::wstring userName;
  OsVersionFacts os;
  std::wstring languageCode;
  int processorCount = 1;
};

// The Windows version class (5..120), 200 for anything unlisted.
int ClassifyOsVersion(const OsVersionFacts& v);

// 64 + the row of the OS code table holding the class; 64 when none does.
int OsCodeFor(int osVersion);

// Bits set among the low 32 bits of the system affinity mask; 1 when the
// query failed.
int ProcessorCountFromMask(bool queried, uint64_t systemMask);

// The CPUID brand bytes up to the first NUL (at most 48), without leading
// spaces and tabs; trailing ones stay.
std::string TrimBrandString(const char (&brand)[48]);

// The ten fields joined: 30 characters for a two-digit year.
std::wstring ClientDescriptor(const ClientFacts& facts, const std::wstring& version,
                              Md5TextFn md5);

// base + "/" + ident + "/" + descriptor + check pair.
std::wstring UpdateUrl(const std::wstring& siteBaseUrl, const std::wstring& ident,
                       const std::wstring& descriptor, Md5TextFn md5);

}  // namespace norbeck
