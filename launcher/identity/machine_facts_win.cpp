/*
 * Answers the machine questions of the client descriptor from Win32 and CPUID: an MD5 text through
 * CNG, the user's language, the OS version numbers, the computer and user names, the CPU brand and
 * the processor count. Each query stands alone and reports failure as an empty text, a zero
 * digest, a count of 1 or an unknown version, not as an error, so GatherClientFacts always returns
 * a filled ClientFacts. Nothing is cached: each call asks the platform again.
 */
#include "edge_win.h"

#include <bcrypt.h>
#include <cpuid.h>

#include <cstring>
#include <vector>

#include "machine_facts.h"

namespace norbeck {

namespace {

// Fills `digest`; false when the provider is unavailable.
bool Md5Digest(const std::string& bytes, unsigned char (&digest)[16]) {
  // The provider is opened for each digest and closed on every path past the open, so no handle
  // outlives one call.
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0)))
    return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // ok carries the first failure through, and the hash object is destroyed only when it was
  // created.
  bool ok = BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  if (ok) {
    // BCryptHashData takes a non-const pointer but does not write through it.
    ok = BCRYPT_SUCCESS(BCryptHashData(
             hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
             static_cast<ULONG>(bytes.size()), 0)) &&
         BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return ok;
}

// Deprecated in the SDK headers, yet the platform id comes only from here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool AskVersion(OSVERSIONINFOW* info) { return GetVersionExW(info) != FALSE; }
#pragma GCC diagnostic pop

}  // namespace

std::wstring Md5Text(const std::wstring& text) {
  unsigned char digest[16] = {};
  // Without the provider the digest stays zero: the descriptor keeps its layout.
  Md5Digest(BytesFromWide(text), digest);
  std::wstring out;
  for (unsigned char byte : digest) {
    // High nibble first, so the byte 0xA7 becomes "a7"; the 16 bytes give 32 characters.
    out += L"0123456789abcdef"[byte >> 4];
    out += L"0123456789abcdef"[byte & 15];
  }
  return out;
}

std::wstring UserLanguage() {
  // GetLocaleInfoW counts the terminating zero in what it wrote.
  return AskText([](wchar_t* buffer, DWORD capacity) {
    // A positive result counts the zero, so 3 for "en" means a length of 2; a too-small buffer
    // returns the size asked for without a buffer, and any other failure gives 0.
    const int got = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, buffer,
                                   static_cast<int>(capacity));
    if (got > 0) return static_cast<DWORD>(got - 1);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return DWORD(0);
    return static_cast<DWORD>(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, nullptr, 0));
  });
}

OsVersionFacts QueryOsVersion() {
  OsVersionFacts facts;
  OSVERSIONINFOW basic = {};
  basic.dwOSVersionInfoSize = sizeof basic;
  // A failed first query leaves known false and every number 0.
  if (!AskVersion(&basic)) return facts;
  facts.platformId = basic.dwPlatformId;
  facts.major = basic.dwMajorVersion;
  facts.minor = basic.dwMinorVersion;
  facts.known = true;
  // Only the NT platform gets build and product type; for the other platform id they stay 0.
  if (basic.dwPlatformId != VER_PLATFORM_WIN32_NT) return facts;

  // GetVersionExW answers what the manifest declares, RtlGetVersion what
  // runs. ntdll has no import library among ours, hence the lookup by name.
  const auto rtlGetVersion = SystemFunction<LONG(WINAPI*)(OSVERSIONINFOEXW*)>(
      GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
  OSVERSIONINFOEXW exact = {};
  exact.dwOSVersionInfoSize = sizeof exact;
  // RtlGetVersion returns 0 on success, and its numbers replace those from GetVersionExW.
  if (rtlGetVersion && rtlGetVersion(&exact) == 0) {
    facts.major = exact.dwMajorVersion;
    facts.minor = exact.dwMinorVersion;
    facts.build = exact.dwBuildNumber;
    facts.productType = exact.wProductType;
    return facts;
  }
  // Without RtlGetVersion the extended structure goes to GetVersionExW for the product type alone;
  // build stays 0, and a failure here makes the whole answer unknown although the first call
  // succeeded.
  OSVERSIONINFOEXW second = {};
  second.dwOSVersionInfoSize = sizeof second;
  if (!AskVersion(reinterpret_cast<OSVERSIONINFOW*>(&second))) {
    facts.known = false;
    return facts;
  }
  facts.productType = second.wProductType;
  facts.build = 0;
  return facts;
}

int OsVersion() { return ClassifyOsVersion(QueryOsVersion()); }

int OsCode() { return OsCodeFor(OsVersion()); }

std::wstring ComputerName() {
  wchar_t buffer[16] = {};
  DWORD size = 16;
  // On success size is the length without the zero; a name longer than the 16-character buffer
  // allows makes the call fail and gives "".
  if (!GetComputerNameW(buffer, &size)) return L"";
  return std::wstring(buffer, size);
}

std::wstring UserName() {
  std::vector<wchar_t> buffer(1024);
  DWORD size = static_cast<DWORD>(buffer.size());
  if (!GetUserNameW(buffer.data(), &size)) return L"";
  // The text is read up to its zero, not by size.
  return std::wstring(buffer.data());
}

std::wstring ProcessorName() {
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Leaf 0x80000000 reports the highest extended leaf in eax; the brand needs leaves 0x80000002 to
  // 0x80000004, so a CPU without them gives "".
  if (!__get_cpuid(0x80000000u, &eax, &ebx, &ecx, &edx) || eax < 0x80000004u) return L"";
  char brand[48] = {};
  for (unsigned int leaf = 0; leaf < 3; ++leaf) {
    __get_cpuid(0x80000002u + leaf, &eax, &ebx, &ecx, &edx);
    const unsigned int regs[4] = {eax, ebx, ecx, edx};
    // Each leaf gives 16 bytes in the order eax, ebx, ecx, edx, so three leaves fill the 48 bytes.
    std::memcpy(brand + 16 * leaf, regs, sizeof regs);
  }
  // The trimmed bytes are read in the ANSI code page.
  return WideFromBytes(TrimBrandString(brand), CP_ACP);
}

int ProcessorCount() {
  DWORD_PTR processMask = 0, systemMask = 0;
  const bool queried = GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask);
  // The system mask counts the machine's processors, not just those this process may use.
  return ProcessorCountFromMask(queried, static_cast<uint64_t>(systemMask));
}

ClientFacts GatherClientFacts() {
  ClientFacts facts;
  facts.computerName = ComputerName();
  facts.processorName = ProcessorName();
  facts.userName = UserName();
  facts.os = QueryOsVersion();
  facts.languageCode = UserLanguage();
  facts.processorCount = ProcessorCount();
  return facts;
}

}  // namespace norbeck
