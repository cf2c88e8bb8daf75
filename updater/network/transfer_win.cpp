#include "edge_win.h"

#include <wincrypt.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

#include <curl/curl.h>

#include <cstdint>
#include <new>
#include <string>

#include "fs.h"
#include "update_query.h"

namespace norbeck {

namespace {

struct CurlKind {
  using Handle = CURL*;
  static CURL* Invalid() { return nullptr; }
  static bool Close(CURL* curl) {
    curl_easy_cleanup(curl);
    return true;
  }
};
using UniqueCurl = Owned<CurlKind>;

struct CurlUrlKind {
  using Handle = CURLU*;
  static CURLU* Invalid() { return nullptr; }
  static bool Close(CURLU* url) {
    curl_url_cleanup(url);
    return true;
  }
};
using UniqueCurlUrl = Owned<CurlUrlKind>;

const char kUserAgent[] = "Mozilla/5.0 Gecko/41.0 Firefox/41.0";
const size_t kAnswerStartBytes = 512 * 1024;
const long kDownloadBufferBytes = 256 * 1024;

// The host of the hop about to be requested, as the certificate must name it.
std::wstring CurrentHost(CURL* curl) {
  char* effective = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || !effective)
    return std::wstring();
  std::wstring host;
  const UniqueCurlUrl parsed(curl_url());
  char* part = nullptr;
  if (parsed && curl_url_set(parsed.Get(), CURLUPART_URL, effective, 0) == CURLUE_OK &&
      curl_url_get(parsed.Get(), CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    std::string h(part);
    // "host." names the same host; certificates never carry the final dot.
    if (!h.empty() && h.back() == '.') h.pop_back();
    host = WideFromBytes(h);
  }
  curl_free(part);
  return host;
}

bool ChainIsTrusted(PCCERT_CONTEXT cert, const std::wstring& host) {
  LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA chainPara = {};
  chainPara.cbSize = sizeof(chainPara);
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &chainPara, 0, nullptr,
                               &chain))
    return false;
  // Wine's SSL policy passes a chain that ends at an unknown root, so the
  // chain's own verdict is required too. Time nesting of the issuers does not
  // matter for trust.
  bool trusted = (chain->TrustStatus.dwErrorStatus & ~DWORD(CERT_TRUST_IS_NOT_TIME_NESTED)) == 0;
  if (trusted) {
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
    ssl.cbSize = sizeof(ssl);
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
    CERT_CHAIN_POLICY_PARA policyPara = {};
    policyPara.cbSize = sizeof(policyPara);
    policyPara.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status = {};
    status.cbSize = sizeof(status);
    trusted = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policyPara, &status) &&
              status.dwError == 0;
  }
  CertFreeCertificateChain(chain);
  return trusted;
}

// Runs after the TLS handshake and before a request is sent, on every hop and
// reused connection: the last moment at which refusing sends nothing.
int CheckServer(void* clientp, char*, char*, int, int) {
  CURL* curl = static_cast<CURL*>(clientp);
  curl_tlssessioninfo* session = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
      session->backend != CURLSSLBACKEND_SCHANNEL || !session->internals)
    return CURL_PREREQFUNC_ABORT;
  const std::wstring host = CurrentHost(curl);
  if (host.empty()) return CURL_PREREQFUNC_ABORT;
  PCCERT_CONTEXT cert = nullptr;
  if (QueryContextAttributesW(static_cast<CtxtHandle*>(session->internals),
                              SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert) != SEC_E_OK ||
      !cert)
    return CURL_PREREQFUNC_ABORT;
  const bool trusted = ChainIsTrusted(cert, host);
  CertFreeCertificateContext(cert);
  return trusted ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

// Refusing to run without the checks is safer than running without them: a
// transfer any option of which cannot be set is not opened.
UniqueCurl OpenTransfer(const std::wstring& url, curl_write_callback write, void* data) {
  static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialized) return UniqueCurl();
  UniqueCurl transfer(curl_easy_init());
  CURL* curl = transfer.Get();
  if (!curl) return transfer;
  const std::string address = BytesFromWide(url, CP_ACP);
  bool ok = curl_easy_setopt(curl, CURLOPT_URL, address.c_str()) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, CheckServer) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_PREREQDATA, curl) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, data) == CURLE_OK;
  if (!ok) transfer.Reset();
  return transfer;
}

size_t CollectAnswer(char* piece, size_t, size_t size, void* userdata) {
  std::string* body = static_cast<std::string*>(userdata);
  if (size > kMaxAnswerBytes - body->size()) return 0;
  try {
    if (body->capacity() - body->size() < size) body->reserve(body->size() + size + kAnswerStartBytes);
    body->append(piece, size);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return size;
}

struct Download {
  HANDLE file;
  uint64_t received;
  uint64_t maxBytes;
  DWORD writeError;  // why the last piece could not be written
};

size_t WritePiece(char* piece, size_t, size_t size, void* userdata) {
  auto* download = static_cast<Download*>(userdata);
  // A server may send no length, or a wrong one: the bytes that arrive count.
  if (size > download->maxBytes - download->received) return 0;
  DWORD written = 0;
  if (!WriteFile(download->file, piece, static_cast<DWORD>(size), &written, nullptr)) {
    download->writeError = GetLastError();
    return 0;
  }
  if (written != size) {
    download->writeError = ERROR_DISK_FULL;  // a short write carries no error of its own
    return 0;
  }
  download->received += size;
  return size;
}

}  // namespace

std::wstring FetchText(const std::wstring& url) {
  std::string body;
  try {
    body.reserve(kAnswerStartBytes);
  } catch (const std::bad_alloc&) {
    return std::wstring();
  }
  const UniqueCurl transfer = OpenTransfer(url, CollectAnswer, &body);
  if (!transfer || curl_easy_perform(transfer.Get()) != CURLE_OK) return std::wstring();
  const size_t zero = body.find('\0');
  return WideFromBytes(body.data(), zero == std::string::npos ? body.size() : zero);
}

void* DownloadPackage(const std::wstring& url, const std::wstring& path, uint64_t maxBytes,
                      SystemError* cause) {
  // A name planted before the download (a hard link to another file, a link)
  // is removed, never written through; only a file created here is used. A
  // name that cannot be removed without harm to what it leads to is left
  // alone, and nothing is downloaded.
  if (NameLeadsElsewhere(path)) return nullptr;
  if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
      GetLastError() != ERROR_PATH_NOT_FOUND)
    return Failed(cause, nullptr);
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                              nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return Failed(cause, nullptr);
  // Marked for deletion until the caller decides to keep it: a transfer that
  // fails, or a process that is killed, leaves no package behind.
  const bool pending = MarkForDeletion(file.Get(), true);
  Download download{file.Get(), 0, maxBytes, ERROR_SUCCESS};
  CURLcode result = CURLE_FAILED_INIT;
  if (const UniqueCurl transfer = OpenTransfer(url, WritePiece, &download)) {
    curl_easy_setopt(transfer.Get(), CURLOPT_BUFFERSIZE, kDownloadBufferBytes);
    curl_easy_setopt(transfer.Get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    result = curl_easy_perform(transfer.Get());
  }
  if (result == CURLE_OK) return file.Release();
  file.Reset();
  if (!pending) DeleteFileW(path.c_str());
  // Only a failed write is the system's; a refused or broken transfer is not.
  return Failed(cause, download.writeError, nullptr);
}

void ClosePackage(void* package, const std::wstring& path, bool keep) {
  if (!package) return;
  UniqueFile file(static_cast<HANDLE>(package));
  // Deleting through the handle removes the file that was downloaded, whatever
  // may stand under its name by then.
  const bool marked = MarkForDeletion(file.Get(), !keep);
  file.Reset();
  if (!keep && !marked) DeleteFileForced(path);
}

int DownloadFile(const std::wstring& url, const std::wstring& path, SystemError* cause) {
  void* package = DownloadPackage(url, path, kMaxPackageBytes, cause);
  if (!package) return 0;
  ClosePackage(package, path, true);
  return 1;
}

}  // namespace norbeck
