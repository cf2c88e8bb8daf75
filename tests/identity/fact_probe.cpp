// Asks the platform for the descriptor's machine facts through other calls
// than the launcher's edge uses, and writes them as UTF-8 "key=value" lines to
// the file named by the first argument. A fact that cannot be read is written
// as "?" so the comparing test fails instead of agreeing on an empty text.
#define SECURITY_WIN32
#include <windows.h>
#include <intrin.h>
#include <security.h>
#include <winternl.h>

#include <cstring>
#include <string>

// RtlGetVersion is declared by hand here. wmain below treats a status of zero as success.
extern "C" NTSTATUS NTAPI RtlGetVersion(PRTL_OSVERSIONINFOW);

// Converts UTF-16 to UTF-8 in two passes: the first call, given no output buffer, returns the byte
// count, and the second fills a string of exactly that size. Empty input returns early because a
// zero-length conversion reports failure.
static std::string Utf8(const std::wstring& w) {
  if (w.empty()) return "";
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), &s[0], n, nullptr, nullptr);
  return s;
}

static std::wstring Computer() {
  wchar_t buffer[256];
  DWORD size = 256;
  // On entry, size is the buffer's capacity in characters. On success it holds the length written,
  // so the string below excludes the terminator. A failed query yields "?".
  if (!GetComputerNameExW(ComputerNameNetBIOS, buffer, &size)) return L"?";
  return std::wstring(buffer, size);
}

static std::wstring User() {
  wchar_t buffer[512];
  ULONG size = 512;
  if (!GetUserNameExW(NameSamCompatible, buffer, &size)) return L"?";
  std::wstring sam(buffer, size);
  size_t slash = sam.rfind(L'\\');
  return slash == std::wstring::npos ? sam : sam.substr(slash + 1);
}

static std::wstring Processor() {
  int top[4];
  __cpuid(top, (int)0x80000000);
  // Leaf 0x80000000 reports the highest extended leaf in its first register. The three brand
  // leaves 0x80000002 to 0x80000004 are needed, and without them an empty name is written rather
  // than "?".
  if ((unsigned)top[0] < 0x80000004u) return L"";
  // Three leaves of 16 bytes fill 48 bytes. The 49th byte stays zero, so the text always ends.
  char brand[49] = {};
  for (int i = 0; i < 3; ++i) {
    int regs[4];
    __cpuid(regs, (int)(0x80000002u + i));
    std::memcpy(brand + 16 * i, regs, 16);
  }
  const char* p = brand;
  while (*p == ' ' || *p == '\t') ++p;
  std::string text(p);
  if (text.empty()) return L"";
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), &w[0], n);
  return w;
}

static std::wstring Language() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) <= 0) return L"?";
  std::wstring locale = name;
  // "en-US" becomes "en". A name without a hyphen gives npos, and substr then keeps the whole
  // name.
  return locale.substr(0, locale.find(L'-'));
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  RTL_OSVERSIONINFOEXW v = {};
  v.dwOSVersionInfoSize = sizeof v;
  // If the call fails, v stays zeroed. Major, minor and build then print 0, but platform prints
  // "?", so the comparing test stops.
  const bool versionOk = RtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&v)) == 0;
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  // Only the low 32 bits are counted, as ProcessorCountFromMask does. For example, mask 0xFF gives
  // 8.
  const unsigned long long mask = si.dwActiveProcessorMask & 0xFFFFFFFFull;
  int processors = 0;
  for (int bit = 0; bit < 32; ++bit) processors += (mask >> bit) & 1;

  std::string out;
  out += "computer=" + Utf8(Computer()) + "\n";
  out += "processor=" + Utf8(Processor()) + "\n";
  out += "user=" + Utf8(User()) + "\n";
  out += "platform=" + (versionOk ? std::to_string(v.dwPlatformId) : std::string("?")) + "\n";
  out += "major=" + std::to_string(v.dwMajorVersion) + "\n";
  out += "minor=" + std::to_string(v.dwMinorVersion) + "\n";
  out += "build=" + std::to_string(v.dwBuildNumber) + "\n";
  out += "producttype=" + std::to_string(v.wProductType) + "\n";
  out += "language=" + Utf8(Language()) + "\n";
  out += "processors=" + std::to_string(processors) + "\n";

  // CREATE_ALWAYS replaces any earlier facts file, so stale lines cannot survive.
  HANDLE h = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(h, out.data(), (DWORD)out.size(), &written, nullptr);
  CloseHandle(h);
  return 0;
}
