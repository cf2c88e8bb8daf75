// The process-wide info map of the launcher's product facts.
#pragma once
#include <string>

namespace norbeck {

// Creates the map and stores the version text. Runs before anything else.
void InfoMapSetUp();

// A non-empty value is stored, then "ident" and "apiurl" are recomputed; an
// empty value only reads. Returns the value under the key afterwards.
std::wstring ProductInfo(const std::wstring& key, const std::wstring& value);

// Recomputes "ident" from "name".
void RefreshProductInfo();

// Recomputes "apiurl" from "ident", "version" and the machine facts.
void BuildUpdateUrl();

// The compiled-in constants of the build.
const wchar_t* SiteBaseUrl();
int VersionStamp();

}  // namespace norbeck
