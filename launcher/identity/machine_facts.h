// What the platform says about this machine and user (Win32 edge).
#pragma once
#include <string>

#include "client_descriptor.h"

namespace norbeck {

// MD5 of the text's UTF-8 bytes as 32 lower-case hexadecimal characters,
// computed by the platform's CNG provider.
std::wstring Md5Text(const std::wstring& text);

// The user's ISO 639 language code as the locale names it; "" when unreadable.
std::wstring UserLanguage();

// Platform id and version numbers: GetVersionExW, then RtlGetVersion.
OsVersionFacts QueryOsVersion();
int OsVersion();
int OsCode();

std::wstring ComputerName();
std::wstring UserName();
std::wstring ProcessorName();
int ProcessorCount();

// Every input of the client descriptor, in the order the descriptor reads them.
ClientFacts GatherClientFacts();

}  // namespace norbeck
