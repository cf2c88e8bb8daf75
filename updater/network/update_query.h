// The updater's talk with the update service over HTTPS.
//
// Both transfers allow https only, also on every redirect, and before each
// request goes out (every hop, every reused connection) the server's
// certificate chain and host name are checked with the platform's SSL chain
// policy, on top of libcurl's own verification: under Wine the TLS layer
// alone accepts any certificate.
#pragma once
#include <cstdint>
#include <string>

#include "system_error.h"

namespace norbeck {

// Bounds of every transfer, chosen for a user on a slow line: the TLS
// handshake may take a while and a large package may take hours, but a server
// that has gone quiet is given up.
constexpr long kConnectTimeoutSeconds = 30;   // TCP connect and TLS handshake
constexpr long kStallBytesPerSecond = 100;    // below this ...
constexpr long kStallSeconds = 60;            // ... for this long ends it
constexpr long kMaxRedirects = 10;
constexpr size_t kMaxAnswerBytes = 1 << 20;   // the answer is held in memory
// Ceiling on a package download. A launcher package may carry a whole
// Ultimaker Cura folder, a few hundred MiB zipped today; 2 GiB leaves room for
// years of growth while a server that sends without end is cut off before it
// fills the temporary folder's disk.
constexpr uint64_t kMaxPackageBytes = uint64_t(2) << 30;

// The body of the answer decoded from UTF-8 up to its first zero byte, or ""
// when the transfer failed. The HTTP status is not examined.
std::wstring FetchText(const std::wstring& url);

// Stores the body in `path` (created or replaced); 1 when the transfer
// completed, otherwise 0 and the file is deleted.
int DownloadFile(const std::wstring& url, const std::wstring& path, SystemError* cause = nullptr);

// Downloads into a new file at `path` (whatever stood there is removed first,
// not written through) and returns it still open (a Windows HANDLE), denying
// writes and deletion to others, or nullptr when the transfer failed or passed
// `maxBytes`; then no file is left. Until ClosePackage keeps it, the file is
// deleted when its handle is closed, also when the process is killed.
void* DownloadPackage(const std::wstring& url, const std::wstring& path,
                      uint64_t maxBytes = kMaxPackageBytes, SystemError* cause = nullptr);

// Closes a package from DownloadPackage, keeping the file or deleting it.
void ClosePackage(void* package, const std::wstring& path, bool keep);

// Asks the service at `url`; on the status "update" downloads the package to
// `packagePath`, installs it into `targetFolder` and deletes it when at least
// one file was installed.
void QueryUpdateService(const std::wstring& url, const std::wstring& targetFolder,
                        const std::wstring& packagePath);

}  // namespace norbeck
