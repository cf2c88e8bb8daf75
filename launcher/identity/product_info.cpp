#include "product_info.h"

#include <map>

#include "client_descriptor.h"
#include "machine_facts.h"
#include "text_rules.h"

#define NORBECK_WIDE2(text) L##text
#define NORBECK_WIDE(text) NORBECK_WIDE2(text)

namespace norbeck {

namespace {

std::map<std::wstring, std::wstring>& InfoMap() {
  static std::map<std::wstring, std::wstring> map;
  return map;
}

// "ident" and "apiurl" follow every stored value, but working them out costs
// machine queries and four hashes through the system's crypto library, and
// most starts never read them (only "buildinfo" and a due hand-off do). So a
// store only marks them stale, and the first read of either brings both up to
// date: what any read returns is what an eager recomputation would have given.
bool derivedStale = false;

bool IsDerived(const std::wstring& key) { return key == L"ident" || key == L"apiurl"; }

}  // namespace

const wchar_t* SiteBaseUrl() { return NORBECK_WIDE(NORBECK_SITE_BASE_URL); }
int VersionStamp() { return NORBECK_VERSION_STAMP; }

void InfoMapSetUp() {
  InfoMap().clear();
  derivedStale = false;
  InfoMap()[L"version"] = VersionText(VersionStamp());
}

std::wstring ProductInfo(const std::wstring& key, const std::wstring& value) {
  if (!value.empty()) {
    InfoMap()[key] = value;
    derivedStale = true;
  }
  if (derivedStale && IsDerived(key)) {
    RefreshProductInfo();
    BuildUpdateUrl();
    derivedStale = false;
  }
  return InfoMap()[key];
}

void RefreshProductInfo() { InfoMap()[L"ident"] = IdentFor(InfoMap()[L"name"], Md5Text); }

void BuildUpdateUrl() {
  const std::wstring descriptor =
      ClientDescriptor(GatherClientFacts(), InfoMap()[L"version"], Md5Text);
  InfoMap()[L"apiurl"] = UpdateUrl(SiteBaseUrl(), InfoMap()[L"ident"], descriptor, Md5Text);
}

}  // namespace norbeck
