// Version facts as the platform would report them, for test tables.
#pragma once
#include "client_descriptor.h"

namespace norbeck {

inline OsVersionFacts Nt(uint32_t major, uint32_t minor, uint32_t build, uint32_t productType) {
  OsVersionFacts v;
  v.known = true;
  v.platformId = 2;
  v.major = major;
  v.minor = minor;
  v.build = build;
  v.productType = productType;
  return v;
}

inline OsVersionFacts Win9x(uint32_t minor) {
  OsVersionFacts v;
  v.known = true;
  v.platformId = 1;
  v.major = 4;
  v.minor = minor;
  return v;
}

}  // namespace norbeck
