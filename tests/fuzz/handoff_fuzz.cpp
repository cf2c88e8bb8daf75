// The hand-off round trip: for any folder Windows allows and any update URL
// the launcher can build, the updater's reading of the command line the
// launcher starts it with gives back the same path, pause and URL, and the
// path is one the updater accepts as absolute.
#include <map>
#include <string>

#include "client_descriptor.h"
#include "cmdline.h"
#include "fuzz_support.h"
#include "handoff.h"
#include "parameters.h"
#include "path_text.h"

namespace {

std::wstring Hex(uint64_t v, size_t n) {
  std::wstring s;
  for (size_t i = 0; i < n; ++i, v >>= 4) s += L"0123456789abcdef"[v & 15];
  return s;
}

std::wstring Md5Stand(const std::wstring& text) {
  uint64_t h = 1469598103934665603ull;
  for (wchar_t c : text) h = (h ^ static_cast<uint32_t>(c)) * 1099511628211ull;
  return Hex(h, 16) + Hex(h * 31, 16);
}

// A folder name Windows allows: no control characters and none of <>:"/\|?*.
// Any other UTF-16 unit may appear, lone surrogates included (NTFS keeps
// them), and so may trailing dots and spaces (reachable through \\?\).
std::wstring FolderName(fuzz::Input& in) {
  std::wstring name;
  const size_t length = 1 + in.Byte() % 12;
  for (size_t i = 0; i < length; ++i) {
    wchar_t c;
    const uint8_t pick = in.Byte();
    if (pick < 0xC0) {
      c = static_cast<wchar_t>(pick & 0x7F);
    } else {
      c = static_cast<wchar_t>(in.U16());
    }
    if (c < 32 || std::wstring(L"<>:\"/\\|?*").find(c) != std::wstring::npos) c = L'_';
    name += c;
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  static const wchar_t* const kRoots[] = {L"C:\\", L"\\\\srv\\share\\", L"z:\\",
                                          L"\\\\fileserver.example\\Cura tools\\"};
  std::wstring folder = kRoots[in.Byte() % 4];
  const size_t depth = in.Byte() % 5;
  for (size_t i = 0; i < depth; ++i) folder += FolderName(in) + L"\\";
  folder = fuzz::Input::AsNative(folder);

  // Site base URLs are checked by the build: an https origin with an
  // optional port.
  static const wchar_t* const kSites[] = {L"https://updates.norbeck.invalid",
                                          L"https://localhost:48443", L"https://a.b-c.example"};
  const std::wstring site = kSites[in.Byte() % 3];
  norbeck::ClientFacts facts;
  facts.computerName = in.WideText();
  facts.userName = in.WideText();
  facts.processorCount = in.Byte();
  const std::wstring descriptor = norbeck::ClientDescriptor(facts, L"23.217.1165", Md5Stand);
  const std::wstring ident = norbeck::IdentFor(L"Norbeck", Md5Stand);
  const std::wstring url = norbeck::UpdateUrl(site, ident, descriptor, Md5Stand);

  // Started by path from the temporary folder, which may hold spaces.
  const std::wstring temp = (in.Byte() & 1) ? L"C:\\Users\\A User\\AppData\\Local\\Temp\\"
                                            : L"C:\\Temp\\";
  const std::wstring commandLine =
      L"\"" + temp + L"updater.exe\" " + norbeck::UpdaterParameters(folder, url);

  std::map<std::wstring, std::wstring> parameters =
      norbeck::ReadUpdaterParameters(norbeck::JoinArguments(commandLine));
  FUZZ_CHECK(parameters[L"path"] == folder);
  FUZZ_CHECK(parameters[L"pause"] == L"5000");
  FUZZ_CHECK(parameters[L"url"] == url);
  FUZZ_CHECK(parameters.size() == 3);
  FUZZ_CHECK(norbeck::IsAbsolutePath(parameters[L"path"]));
  FUZZ_CHECK(norbeck::PauseMilliseconds(parameters[L"pause"]) == 5000);
  return 0;
}
