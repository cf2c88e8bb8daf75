// The update query and package download under Wine against the local HTTPS
// update service (scripts/update-service.py), which logs every request that
// reaches it: "nothing was sent" is checked in that log.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fs.h"
#include "test_support.h"
#include "update_answer.h"
#include "update_query.h"

using namespace testing_support;

namespace {

// Each server listens on the base test port plus its enum value, so the same route can be asked of
// servers that differ only in their certificate. kGood and kOther verify; each of the others fails
// verification in the way its name gives.
enum Server { kGood = 0, kOther = 1, kUntrusted = 2, kSelfSigned = 3, kWrongName = 4, kExpired = 5 };

// The folder shared with the running service. Routes are written to its routes subfolder, package
// files are served from its packages subfolder, and the request log is read back from
// requests.log.
const std::string kServiceDir = SERVICE_DIR;

std::string Origin(Server server) {
  return "https://localhost:" + std::to_string(NORBECK_TEST_HTTPS_PORT + server);
}
std::string Url(Server server, const std::string& path) { return Origin(server) + path; }

// Writes two lowercase hex digits per byte, high nibble first, so "A\n" becomes "410a". Bytes are
// taken as unsigned char so that values above 0x7F index the table instead of going negative.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Adds a route to the running service; `fields` are the route's JSON members.
void Route(const std::string& path, const std::string& fields) {
  // The route file's name is the path without its leading slash, with each remaining slash turned
  // into two underscores. "/fetch/body/0" is stored as routes/fetch__body__0.json.
  std::string name = path.substr(1);
  for (size_t i; (i = name.find('/')) != std::string::npos;) name.replace(i, 1, "__");
  // A failed write is a fatal assertion, which in a void helper returns from Route only. The
  // calling test keeps running but is marked failed.
  ASSERT_TRUE(WriteBytes(FromUnix(kServiceDir + "/routes/" + name + ".json"), "{" + fields + "}"));
}
// The body travels as hex so that any bytes survive inside the route's JSON text, including zero
// bytes and invalid JSON.
void Answer(const std::string& path, const std::string& body, int code = 200) {
  Route(path, "\"code\":" + std::to_string(code) + ",\"body_hex\":\"" + Hex(body) + "\"");
}
// The location is pasted into the JSON unescaped, so it must hold no quote or backslash.
void Redirect(const std::string& path, const std::string& location) {
  Route(path, "\"code\":302,\"location\":\"" + location + "\"");
}
void Package(const std::string& path, const std::string& extra = "",
             const std::string& file = "pkg.zip") {
  // The route serves a file from the packages folder. `extra` is appended after that member, so it
  // must begin with a comma, as in ",\"truncate\":1000".
  Route(path, "\"file\":\"" + kServiceDir + "/packages/" + file + "\"" + extra);
}
// Reads the same file the service serves, for comparison with a download. A failed read is
// recorded and yields an empty string.
std::string PackageBytes(const std::string& file = "pkg.zip") {
  std::string bytes;
  EXPECT_TRUE(ReadBytes(FromUnix(kServiceDir + "/packages/" + file), &bytes));
  return bytes;
}

// How many requests for `path` reached `server`.
int Requests(Server server, const std::string& path) {
  std::string log;
  EXPECT_TRUE(ReadBytes(FromUnix(kServiceDir + "/requests.log"), &log));
  // Each log entry is "<port> <path>" on its own line. A match counts only at the start of the log
  // or right after a newline, so an entry for port 8443 does not count for port 443. The trailing
  // newline keeps "/a" from matching "/a/b".
  const std::string line = std::to_string(NORBECK_TEST_HTTPS_PORT + server) + " " + path + "\n";
  int count = 0;
  // After a match the search resumes past the whole line, so adjacent identical entries are each
  // counted once.
  for (size_t at = 0; (at = log.find(line, at)) != std::string::npos; at += line.size())
    if (at == 0 || log[at - 1] == '\n') ++count;
  return count;
}

// Shorthand for the ASCII-only widening; every URL and name built in this file is ASCII.
std::wstring W(const std::string& s) { return Widen(s); }

// What tests/network/make_packages.py puts into the package, as Snapshot
// reports it.
const std::map<std::wstring, std::string> kPackageFiles = {
    {L"readme.txt", "norbeck update\n"},
    {L"sub\\", "<dir>"},
    {L"sub\\deeper\\", "<dir>"},
    {L"sub\\deeper\\data.bin",
     [] {
       // data.bin is the byte values 0 to 255 in order, repeated 64 times, which makes 16384
       // bytes.
       std::string b;
       for (int r = 0; r < 64; ++r)
         for (int i = 0; i < 256; ++i) b += static_cast<char>(i);
       return b;
     }()},
};

// The difference of two GetTickCount64 readings in milliseconds, divided by 1000: 2500 gives 2.5.
double Seconds(ULONGLONG since) { return (GetTickCount64() - since) / 1000.0; }

// ---------------------------------------------------------------- FetchText

struct FetchCase {
  const char* name;
  std::string body;
  int code;
  // What FetchText must return: the body decoded from UTF-8 up to its first zero byte, whatever
  // the status code.
  std::wstring expected;
};

TEST(FetchText, BodiesAndStatusCodes) {
  const std::vector<FetchCase> cases = {
      {"plain", "{\"status\":\"success\"}", 200, L"{\"status\":\"success\"}"},
      {"utf-8", "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xF0\x9F\x98\x80", 200,
       L"Gr\u00FC\u00DFe \u20AC \U0001F600"},
      {"cut at a zero byte", std::string("{\"a\":1}\0{\"b\":2}", 15), 200, L"{\"a\":1}"},
      {"zero byte first", std::string("\0abc", 4), 200, L""},
      {"404 body counts", "{\"status\":\"update\"}", 404, L"{\"status\":\"update\"}"},
      {"500 body counts", "oops", 500, L"oops"},
      {"empty body", "", 200, L""},
  };
  for (const FetchCase& c : cases) {
    // The case's index, taken from its address within the vector, gives each case its own route.
    // For example, "zero byte first" gets /fetch/body/3.
    const std::string path = std::string("/fetch/body/") + std::to_string(&c - &cases[0]);
    Answer(path, c.body, c.code);
    EXPECT_EQ(norbeck::FetchText(W(Url(kGood, path))), c.expected) << c.name;
  }
}

TEST(FetchText, AnswerSizeCap) {
  // A body exactly kMaxAnswerBytes long must come back whole. One byte more must give empty text,
  // not a truncated prefix.
  const std::string atCap(norbeck::kMaxAnswerBytes, 'a');
  Answer("/fetch/cap/at", atCap);
  Answer("/fetch/cap/over", atCap + "a");
  EXPECT_EQ(norbeck::FetchText(W(Url(kGood, "/fetch/cap/at"))).size(), atCap.size());
  EXPECT_EQ(norbeck::FetchText(W(Url(kGood, "/fetch/cap/over"))), L"");
}

// hop2 redirects to /fetch/redir/other on the same server, which redirects to the other trusted
// server. These two hops, one of them crossing hosts, must end at "arrived".
TEST(FetchText, RedirectsAreFollowedOverHttpsOnly) {
  Answer("/fetch/redir/final", "arrived");
  Redirect("/fetch/redir/other", Url(kOther, "/fetch/redir/final"));
  Redirect("/fetch/redir/hop2", Url(kGood, "/fetch/redir/other"));
  Redirect("/fetch/redir/http", "http://localhost:" +
                                    std::to_string(NORBECK_TEST_HTTPS_PORT + kOther) +
                                    "/fetch/redir/final");
  Redirect("/fetch/redir/ftp", "ftp://localhost/fetch/redir/final");
  Redirect("/fetch/redir/loop", Url(kGood, "/fetch/redir/loop"));

  EXPECT_EQ(norbeck::FetchText(W(Url(kGood, "/fetch/redir/hop2"))), L"arrived");
  EXPECT_EQ(Requests(kOther, "/fetch/redir/final"), 1);

  EXPECT_EQ(norbeck::FetchText(W(Url(kGood, "/fetch/redir/http"))), L"");
  EXPECT_EQ(norbeck::FetchText(W(Url(kGood, "/fetch/redir/ftp"))), L"");
  // Still one request: neither the http nor the ftp redirect reached the target it named.
  EXPECT_EQ(Requests(kOther, "/fetch/redir/final"), 1);

  EXPECT_EQ(norbeck::FetchText(W(Url(kGood, "/fetch/redir/loop"))), L"");
  // The first request plus one per allowed redirect. If kMaxRedirects were 5, the self-redirecting
  // route would be requested 6 times before the client gives up.
  EXPECT_EQ(Requests(kGood, "/fetch/redir/loop"), 1 + norbeck::kMaxRedirects);
}

TEST(FetchText, PlainHttpUrlIsRefusedBeforeConnecting) {
  // The good server's port: a plain request would show up in its log.
  Answer("/fetch/plain", "x");
  // An http URL aimed at the good server's HTTPS port.
  EXPECT_EQ(norbeck::FetchText(W("http://localhost:" + std::to_string(NORBECK_TEST_HTTPS_PORT) +
                                 "/fetch/plain")),
            L"");
  // Zero logged requests shows the URL was refused for its scheme, not after a connection was
  // made.
  EXPECT_EQ(Requests(kGood, "/fetch/plain"), 0);
}

TEST(FetchText, CertificatesThatDoNotVerifyGetNoRequest) {
  const struct {
    const char* name;
    Server server;
  } cases[] = {{"untrusted CA", kUntrusted},
               {"self-signed", kSelfSigned},
               {"wrong name", kWrongName},
               {"expired", kExpired}};
  for (const auto& c : cases) {
    // Route files depend on the path only, so this one route is served by every server and only
    // the certificate differs between passes.
    Answer("/fetch/cert", "{\"status\":\"update\"}");
    EXPECT_EQ(norbeck::FetchText(W(Url(c.server, "/fetch/cert"))), L"") << c.name;
    // No logged request means no HTTP request was sent, so the refusal came at certificate
    // verification.
    EXPECT_EQ(Requests(c.server, "/fetch/cert"), 0) << c.name;
  }
  // The same route on the good server shows that the route itself works.
  EXPECT_EQ(norbeck::FetchText(W(Url(kGood, "/fetch/cert"))), L"{\"status\":\"update\"}");
}

TEST(FetchText, RedirectToAnUntrustedServerGetsNoRequest) {
  Answer("/fetch/to-untrusted/final", "secret");
  Redirect("/fetch/to-untrusted", Url(kUntrusted, "/fetch/to-untrusted/final"));
  EXPECT_EQ(norbeck::FetchText(W(Url(kGood, "/fetch/to-untrusted"))), L"");
  // The first hop on the good server was served once, but its redirect target on the untrusted
  // server never got a request, so "secret" was not fetched.
  EXPECT_EQ(Requests(kGood, "/fetch/to-untrusted"), 1);
  EXPECT_EQ(Requests(kUntrusted, "/fetch/to-untrusted/final"), 0);
}

TEST(FetchText, StalledServerIsGivenUp) {
  // The body member is JSON text itself, hence the doubled escaping. The service is told to stall
  // for 600 seconds, far longer than kStallSeconds, so only the client's own stall limit can end
  // the call.
  Route("/fetch/stall", "\"body\":\"{\\\"status\\\":\\\"success\\\"}\",\"stall\":600,\"stall_after\":5");
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(norbeck::FetchText(W(Url(kGood, "/fetch/stall"))), L"");
  const double took = Seconds(start);
  // The time must lie between one second below kStallSeconds and 30 seconds above it. That tells
  // the stall limit apart from an immediate failure and from waiting out the whole 600-second
  // stall.
  EXPECT_GE(took, norbeck::kStallSeconds - 1);
  EXPECT_LT(took, norbeck::kStallSeconds + 30);
}

// ---------------------------------------------------------------- DownloadFile

TEST(DownloadFile, StoresTheBodyAndReplacesAnOldFile) {
  const std::wstring folder = ScratchFolder(L"network_download");
  const std::wstring file = folder + L"pkg.zip";
  // The old file is 200000 bytes. If the download wrote over it without truncating and the package
  // is shorter, leftover 'o' bytes would make the comparison below fail.
  ASSERT_TRUE(WriteBytes(file, std::string(200000, 'o')));
  Package("/dl/pkg.zip");
  // DownloadFile reports success as 1 and failure as 0.
  EXPECT_EQ(norbeck::DownloadFile(W(Url(kGood, "/dl/pkg.zip")), file), 1);
  std::string got, want;
  ASSERT_TRUE(ReadBytes(file, &got));
  ASSERT_TRUE(ReadBytes(FromUnix(kServiceDir + "/packages/pkg.zip"), &want));
  EXPECT_EQ(got, want);
}

TEST(DownloadFile, FailedTransfersLeaveNoFile) {
  const std::wstring folder = ScratchFolder(L"network_download_fail");
  Package("/dl/truncated.zip", ",\"truncate\":1000");
  // Redirects to port 1 on localhost, where nothing is expected to listen, so following it fails
  // to connect.
  Route("/dl/missing-host", "\"code\":302,\"location\":\"https://localhost:1/x.zip\"");
  // A redirect to plain http on the good server's port.
  Redirect("/dl/to-http", "http://localhost:" + std::to_string(NORBECK_TEST_HTTPS_PORT) + "/dl/pkg.zip");
  const struct {
    const char* name;
    std::string url;
  } cases[] = {
      {"truncated", Url(kGood, "/dl/truncated.zip")},
      {"nothing listening", Url(kGood, "/dl/missing-host")},
      {"redirect to http", Url(kGood, "/dl/to-http")},
      {"untrusted server", Url(kUntrusted, "/dl/pkg.zip")},
      {"empty url", ""},
      {"not a url", "update"},
  };
  for (const auto& c : cases) {
    const std::wstring file = folder + L"pkg.zip";
    // The old file is recreated in every pass, so its absence afterwards shows the failed call
    // removed it rather than simply writing nothing.
    ASSERT_TRUE(WriteBytes(file, "old"));
    EXPECT_EQ(norbeck::DownloadFile(W(c.url), file), 0) << c.name;
    EXPECT_FALSE(Exists(file)) << c.name;
  }
  // The untrusted server logged no request for the package.
  EXPECT_EQ(Requests(kUntrusted, "/dl/pkg.zip"), 0);
}

TEST(DownloadFile, StalledDownloadIsGivenUpAndRemoved) {
  const std::wstring file = ScratchFolder(L"network_download_stall") + L"pkg.zip";
  // The service stalls partway through the package. When DownloadFile returns 0, no partly written
  // file may remain.
  Package("/dl/stall.zip", ",\"stall\":600,\"stall_after\":3000");
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(norbeck::DownloadFile(W(Url(kGood, "/dl/stall.zip")), file), 0);
  const double took = Seconds(start);
  EXPECT_GE(took, norbeck::kStallSeconds - 1);
  EXPECT_LT(took, norbeck::kStallSeconds + 30);
  EXPECT_FALSE(Exists(file));
}

// A name planted at the package path before the download (a hard link or a
// symbolic link to another file) is replaced, never written through.
TEST(DownloadFile, PlantedNameIsNotWrittenThrough) {
  Package("/dl/planted.zip");
  // The expected bytes, read from the file the route serves.
  const std::string package = PackageBytes();
  for (const char* kind : {"hard link", "symbolic link"}) {
    SCOPED_TRACE(kind);
    const std::wstring folder = ScratchFolder(L"network_planted");
    const std::wstring victim = folder + L"victim.txt", file = folder + L"update-1.zip";
    ASSERT_TRUE(WriteBytes(victim, "victim"));
    // A hard link makes the package path and victim the same file, so writing through that name
    // would change victim.
    const bool planted = std::string(kind) == "hard link"
                             ? CreateHardLinkW(file.c_str(), victim.c_str(), nullptr) != 0
                             : MakeLink(file, victim, false);
    // A plant that cannot be made is reported as a failure and its pass is skipped, since it would
    // test nothing.
    if (!planted) {
      ADD_FAILURE() << "could not plant the " << kind;
      continue;
    }
    // Windows removes a planted link itself; Wine would remove the file it
    // points to, so there a symbolic link is left alone and nothing is
    // downloaded. Either way the other file keeps its bytes.
    const int result = norbeck::DownloadFile(W(Url(kGood, "/dl/planted.zip")), file);
    std::string victimBytes, fileBytes;
    EXPECT_TRUE(ReadBytes(victim, &victimBytes));
    // When victim holds 100 bytes or more it has been overwritten. Such content is shown as
    // "(package bytes)" so the output is not flooded, and the comparison still fails.
    EXPECT_EQ(victimBytes.size() < 100 ? victimBytes : "(package bytes)", "victim");
    // For a hard link the download must succeed and leave the package at the path. For a symbolic
    // link this is checked only when a download took place.
    if (std::string(kind) == "hard link" || result == 1) {
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(ReadBytes(file, &fileBytes));
      EXPECT_TRUE(fileBytes == package) << fileBytes.size() << " bytes at the package path";
    }
    RemoveLink(file);
  }
}

// The package stays open from the download to its end, denying writes,
// renames and deletion to others; closing keeps or deletes it.
TEST(DownloadPackage, HeldUntilClosedThenKeptOrDeleted) {
  Package("/dl/held.zip");
  const std::string package = PackageBytes();
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "deleted");
    const std::wstring folder = ScratchFolder(L"network_held");
    const std::wstring file = folder + L"update-1.zip";
    // DownloadPackage returns an opaque pointer; nullptr means the download failed.
    void* held = norbeck::DownloadPackage(W(Url(kGood, "/dl/held.zip")), file);
    ASSERT_NE(held, nullptr);
    // Every share mode is requested, so a failure points at the held handle's sharing rather than
    // at this caller's request.
    HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "opened for writing by another";
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(MoveFileW(file.c_str(), (folder + L"moved.zip").c_str()));
    EXPECT_FALSE(DeleteFileW(file.c_str()));
    // Releases the held file. With keep false, the file must be gone afterwards.
    norbeck::ClosePackage(held, file, keep);
    EXPECT_EQ(Exists(file), keep);
    // moved.zip must not exist, confirming the rename above did not happen.
    EXPECT_FALSE(Exists(folder + L"moved.zip"));
    if (keep) {
      std::string bytes;
      EXPECT_TRUE(ReadBytes(file, &bytes));
      EXPECT_TRUE(bytes == package) << bytes.size() << " bytes kept";
    }
  }
}

// The ceiling holds for a body of announced length and for one whose end is
// only the connection's close: exactly at it the download completes, one byte
// below it nothing is left.
TEST(DownloadPackage, SizeCeiling) {
  Package("/dl/ceiling-known.zip");
  const uint64_t known = PackageBytes().size();
  // A streamed body of 100000 bytes whose end is only the connection's close.
  Route("/dl/ceiling-unknown.zip", "\"stream_bytes\":100000");
  const struct {
    const char* route;
    uint64_t size;
  } cases[] = {{"/dl/ceiling-known.zip", known}, {"/dl/ceiling-unknown.zip", 100000}};
  for (const auto& c : cases) {
    // At exactly the body's size the download must succeed. At one byte less, for example 99999
    // for the streamed route, it must fail and leave no file.
    for (uint64_t ceiling : {c.size, c.size - 1}) {
      SCOPED_TRACE(std::string(c.route) + " ceiling " + std::to_string(ceiling));
      const std::wstring file = ScratchFolder(L"network_ceiling") + L"update-1.zip";
      void* held = norbeck::DownloadPackage(W(Url(kGood, c.route)), file, ceiling);
      EXPECT_EQ(held != nullptr, ceiling == c.size);
      if (held) {
        LARGE_INTEGER size = {};
        // The returned pointer is used as a file HANDLE here, and the held file must be as long as
        // the whole body.
        GetFileSizeEx(static_cast<HANDLE>(held), &size);
        EXPECT_EQ(uint64_t(size.QuadPart), c.size);
        norbeck::ClosePackage(held, file, false);
      }
      // No file is left either way: ClosePackage with false deletes it after a success, and a
      // failed download leaves none.
      EXPECT_FALSE(Exists(file));
    }
  }
}

TEST(DownloadFile, UnwritablePathFails) {
  Package("/dl/unwritable.zip");
  // The folders no\such do not exist in the scratch folder, so the file cannot be created.
  EXPECT_EQ(norbeck::DownloadFile(W(Url(kGood, "/dl/unwritable.zip")),
                                  ScratchFolder(L"network_unwritable") + L"no\\such\\pkg.zip"),
            0);
  // No request was made, so the output file's path is tried before the server is contacted.
  EXPECT_EQ(Requests(kGood, "/dl/unwritable.zip"), 0);
}

// ---------------------------------------------------------------- QueryUpdateService

// Checks the outcome of one query whose package route is `packagePath`.
void ExpectOutcome(const char* name, bool installed, const std::wstring& target,
                   const std::wstring& package, Server server, const std::string& packageRoute) {
  // Snapshot maps each entry under the target to its bytes, and each folder, with a trailing
  // backslash, to "<dir>", as kPackageFiles shows.
  const auto files = Snapshot(target);
  // When nothing should be installed, the package must never have been requested, the target must
  // stay empty and no package file may remain.
  if (!installed) {
    EXPECT_EQ(Requests(server, packageRoute), 0) << name;
    EXPECT_TRUE(files.empty()) << name;
    EXPECT_FALSE(Exists(package)) << name;
    return;
  }
  // An install means exactly one request for the package, a target equal to kPackageFiles and the
  // package file deleted.
  EXPECT_EQ(Requests(server, packageRoute), 1) << name;
  EXPECT_TRUE(files == kPackageFiles) << name << ": " << files.size() << " entries installed";
  EXPECT_FALSE(Exists(package)) << name << ": an installed package is deleted";
}

struct QueryCase {
  const char* name;
  std::string answer;  // "{PKG}" stands for the package URL, "{PKG_ESC}" for it with "\/"
  int code;
  bool installed;
};

TEST(QueryUpdateService, Answers) {
  const std::string ok = "{\"status\":\"update\",\"data\":\"{PKG}\"}";
  const std::vector<QueryCase> cases = {
      {"update", ok, 200, true},
      {"update, other members", "{\"v\":1,\"data\":\"{PKG}\",\"status\":\"update\",\"x\":[]}", 200,
       true},
      {"update with 404", ok, 404, true},
      {"update with 500", ok, 500, true},
      {"escaped slashes", "{\"status\":\"update\",\"data\":\"{PKG_ESC}\"}", 200, true},
      {"escaped status", "{\"status\":\"\\u0075pdate\",\"data\":\"{PKG}\"}", 200, true},
      {"zero byte after the object", ok + std::string("\0{", 2), 200, true},
      {"zero byte inside", std::string("{\"status\":\"update\",\0\"data\":\"{PKG}\"}", 36), 200,
       false},
      {"success", "{\"status\":\"success\",\"data\":\"{PKG}\"}", 200, false},
      {"error", "{\"status\":\"error\",\"data\":\"{PKG}\"}", 200, false},
      {"other status", "{\"status\":\"Update\",\"data\":\"{PKG}\"}", 200, false},
      {"no status", "{\"data\":\"{PKG}\"}", 200, false},
      {"\"Status\"", "{\"Status\":\"update\",\"data\":\"{PKG}\"}", 200, false},
      {"data 42", "{\"status\":\"update\",\"data\":42}", 200, false},
      {"not an object", "[" + ok + "]", 200, false},
      {"byte-order mark", "\xEF\xBB\xBF" + ok, 200, false},
      {"trailing text", ok + " x", 200, false},
      {"an error page", "<html>update</html>", 200, false},
      {"data with an escaped zero", "{\"status\":\"update\",\"data\":\"{PKG}\\u0000x\"}", 200, false},
  };
  // The index gives each case its own answer route, package route and scratch folder, so counts
  // and files from one case never appear in another.
  for (size_t i = 0; i < cases.size(); ++i) {
    const QueryCase& c = cases[i];
    const std::string base = "/query/" + std::to_string(i);
    const std::string packageRoute = base + "/pkg.zip";
    std::string escaped = Url(kGood, packageRoute);
    for (size_t at; (at = escaped.find("/")) != std::string::npos && escaped[at - 1] != '\\';)
      escaped.replace(at, 1, "\\/");
    std::string answer = c.answer;
    // 5 and 9 below are the lengths of "{PKG}" and "{PKG_ESC}", so each placeholder is replaced
    // whole, at every occurrence. "{PKG}" cannot match inside "{PKG_ESC}".
    for (size_t at; (at = answer.find("{PKG}")) != std::string::npos;)
      answer.replace(at, 5, Url(kGood, packageRoute));
    for (size_t at; (at = answer.find("{PKG_ESC}")) != std::string::npos;)
      answer.replace(at, 9, escaped);
    Answer(base + "/answer", answer, c.code);
    // The package route exists for every case, so the outcome depends on the answer alone.
    Package(packageRoute);

    const std::wstring folder = ScratchFolder(L"network_query_" + std::to_wstring(i));
    const std::wstring target = folder + L"target\\";
    ASSERT_TRUE(MakeFolders(target));
    const std::wstring package = folder + L"update-1.zip";
    // One call does the whole query. Its effects are read afterwards from the request log, the
    // target and the package path.
    norbeck::QueryUpdateService(W(Url(kGood, base + "/answer")), target, package);
    ExpectOutcome(c.name, c.installed, target, package, kGood, packageRoute);
  }
}

TEST(QueryUpdateService, PackageRedirectedToAnotherHostIsInstalled) {
  Answer("/query/moved/answer",
         "{\"status\":\"update\",\"data\":\"" + Url(kGood, "/query/moved/pkg.zip") + "\"}");
  // The package URL redirects to the other trusted server, so the install is counted in that
  // server's log for there.zip.
  Redirect("/query/moved/pkg.zip", Url(kOther, "/query/moved/there.zip"));
  Package("/query/moved/there.zip");
  const std::wstring folder = ScratchFolder(L"network_query_moved");
  const std::wstring target = folder + L"target\\";
  ASSERT_TRUE(MakeFolders(target));
  norbeck::QueryUpdateService(W(Url(kGood, "/query/moved/answer")), target, folder + L"p.zip");
  EXPECT_EQ(Requests(kGood, "/query/moved/pkg.zip"), 1);
  ExpectOutcome("moved", true, target, folder + L"p.zip", kOther, "/query/moved/there.zip");
}

TEST(QueryUpdateService, PackagesFromServersThatDoNotVerifyAreNotFetched) {
  // Plain http to the other server's port.
  const std::string httpUrl =
      "http://localhost:" + std::to_string(NORBECK_TEST_HTTPS_PORT + kOther) + "/query/bad/pkg.zip";
  Redirect("/query/bad/to-http.zip", httpUrl);
  Redirect("/query/bad/to-untrusted.zip", Url(kUntrusted, "/query/bad/pkg.zip"));
  Package("/query/bad/pkg.zip");
  const struct {
    const char* name;
    std::string packageUrl;
    Server server;  // where the package would have come from
  } cases[] = {
      {"redirect to http", Url(kGood, "/query/bad/to-http.zip"), kOther},
      {"redirect to untrusted", Url(kGood, "/query/bad/to-untrusted.zip"), kUntrusted},
      {"untrusted", Url(kUntrusted, "/query/bad/pkg.zip"), kUntrusted},
      {"self-signed", Url(kSelfSigned, "/query/bad/pkg.zip"), kSelfSigned},
      {"wrong name", Url(kWrongName, "/query/bad/pkg.zip"), kWrongName},
      {"expired", Url(kExpired, "/query/bad/pkg.zip"), kExpired},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const auto& c = cases[i];
    const std::string answerRoute = "/query/bad/answer" + std::to_string(i);
    Answer(answerRoute, "{\"status\":\"update\",\"data\":\"" + c.packageUrl + "\"}");
    const std::wstring folder = ScratchFolder(L"network_query_bad" + std::to_wstring(i));
    const std::wstring target = folder + L"target\\";
    ASSERT_TRUE(MakeFolders(target));
    norbeck::QueryUpdateService(W(Url(kGood, answerRoute)), target, folder + L"p.zip");
    // No case may request pkg.zip from the server it would have come from, and nothing may be
    // installed.
    ExpectOutcome(c.name, false, target, folder + L"p.zip", c.server, "/query/bad/pkg.zip");
  }
}

TEST(QueryUpdateService, AnswerFromAServerThatDoesNotVerifyIsNotUsed) {
  const std::string packageUrl = Url(kGood, "/query/badanswer/pkg.zip");
  Package("/query/badanswer/pkg.zip");
  Answer("/query/badanswer/answer", "{\"status\":\"update\",\"data\":\"" + packageUrl + "\"}");
  for (Server server : {kUntrusted, kSelfSigned, kWrongName, kExpired}) {
    const std::wstring folder = ScratchFolder(L"network_query_badanswer");
    const std::wstring target = folder + L"target\\";
    ASSERT_TRUE(MakeFolders(target));
    norbeck::QueryUpdateService(W(Url(server, "/query/badanswer/answer")), target, folder + L"p.zip");
    // The bad answer server logged no request. ExpectOutcome then shows the good server's package
    // was never asked for either.
    EXPECT_EQ(Requests(server, "/query/badanswer/answer"), 0) << server;
    ExpectOutcome("bad answer server", false, target, folder + L"p.zip", kGood,
                  "/query/badanswer/pkg.zip");
  }
}

TEST(QueryUpdateService, TruncatedPackageLeavesNothing) {
  Answer("/query/trunc/answer",
         "{\"status\":\"update\",\"data\":\"" + Url(kGood, "/query/trunc/pkg.zip") + "\"}");
  Package("/query/trunc/pkg.zip", ",\"truncate\":2000");
  const std::wstring folder = ScratchFolder(L"network_query_trunc");
  const std::wstring target = folder + L"target\\";
  ASSERT_TRUE(MakeFolders(target));
  norbeck::QueryUpdateService(W(Url(kGood, "/query/trunc/answer")), target, folder + L"p.zip");
  // The truncated package was requested once, yet neither a package file nor any installed entry
  // is left.
  EXPECT_EQ(Requests(kGood, "/query/trunc/pkg.zip"), 1);
  EXPECT_FALSE(Exists(folder + L"p.zip"));
  EXPECT_TRUE(Snapshot(target).empty());
}

// ---------------------------------------------------------------- the updater

TEST(UpdaterExe, InstallsThePackageTheServiceNames) {
  Answer("/updater/answer",
         "{\"status\":\"update\",\"data\":\"" + Url(kGood, "/updater/pkg.zip") + "\"}");
  Package("/updater/pkg.zip");
  const std::wstring folder = ScratchFolder(L"network_updater");
  const std::wstring target = folder + L"Cura\\";
  const std::wstring temp = folder + L"temp\\";
  ASSERT_TRUE(MakeFolders(target));
  ASSERT_TRUE(MakeFolders(temp));
  // TEMP and TMP point at temp, the folder the package goes to and the one the last check expects
  // to be empty.
  const RunResult run =
      RunProgram(FromUnix(UPDATER_EXE),
                 L"-path \"" + target + L"\" -pause 0 -url " + W(Url(kGood, "/updater/answer")),
                 folder, {{L"TEMP", temp}, {L"TMP", temp}}, 60);
  // The run must have ended on its own before the time limit passed to RunProgram.
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(Requests(kGood, "/updater/answer"), 1);
  EXPECT_EQ(Requests(kGood, "/updater/pkg.zip"), 1);
  EXPECT_TRUE(Snapshot(target) == kPackageFiles) << Snapshot(target).size() << " entries installed";
  EXPECT_TRUE(Snapshot(temp).empty()) << "the installed package is deleted";
}

// ---------------------------------------------------------------- the updater, stopped and hostile

// A started updater that a test can watch and stop.
struct Updater {
  PROCESS_INFORMATION process = {};
  bool started = false;
  // A started process is terminated with code 99 and given up to 10 seconds to end, so a failed
  // assertion never leaves an updater running. The thread handle was already closed by
  // StartUpdater.
  ~Updater() {
    if (!started) return;
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
  }
  // A zero timeout only polls: WAIT_TIMEOUT means the process has not ended.
  bool Running() const { return WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; }
  bool WaitForExit(DWORD ms) { return WaitForSingleObject(process.hProcess, ms) == WAIT_OBJECT_0; }
  // Kill waits up to 10 seconds for the process to end but keeps the handle open for the
  // destructor to close.
  void Kill() {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 10000);
  }
};

// Starts updater.exe with `temp` as its temporary folder (the package goes
// there) for the target and the answer route.
void StartUpdater(Updater* updater, const std::wstring& target, const std::wstring& temp,
                  const std::string& answerRoute) {
  // The quoted executable path comes first because, with a null application name, CreateProcessW
  // takes the program from the command line's first token.
  std::wstring line = L"\"" + FromUnix(UPDATER_EXE) + L"\" -path \"" + target +
                      L"\" -pause 0 -url " + W(Url(kGood, answerRoute));
  // CreateProcessW may modify its command line, so it gets a writable, zero-terminated copy.
  std::vector<wchar_t> cmd(line.begin(), line.end());
  cmd.push_back(0);
  // The child inherits this process's environment, so TEMP and TMP are changed only around
  // CreateProcessW and then set back.
  wchar_t oldTemp[MAX_PATH] = {}, oldTmp[MAX_PATH] = {};
  GetEnvironmentVariableW(L"TEMP", oldTemp, MAX_PATH);
  GetEnvironmentVariableW(L"TMP", oldTmp, MAX_PATH);
  SetEnvironmentVariableW(L"TEMP", temp.c_str());
  SetEnvironmentVariableW(L"TMP", temp.c_str());
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  updater->started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                    temp.c_str(), &si, &updater->process) != 0;
  SetEnvironmentVariableW(L"TEMP", oldTemp);
  SetEnvironmentVariableW(L"TMP", oldTmp);
  // The thread handle is not needed. The process handle is kept for waiting and killing.
  if (updater->started) CloseHandle(updater->process.hThread);
}

// The first file matching `pattern` (a folder and a wildcard) with at least
// `minSize` bytes; "" when none.
std::wstring FileWithSize(const std::wstring& folder, const std::wstring& pattern,
                          uint64_t minSize) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return L"";
  std::wstring name;
  do {
    // Joins the two 32-bit halves of the size.
    const uint64_t size = (uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    if (size >= minSize) {
      // cFileName is a bare name, so the folder, which must end in a backslash, is put in front.
      name = folder + found.cFileName;
      break;
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return name;
}

// Collects the entries whose path contains "~norbeck-", the prefix searched for below as
// "~norbeck-*.tmp" while an entry is written.
std::vector<std::wstring> Temporaries(const std::map<std::wstring, std::string>& tree) {
  std::vector<std::wstring> found;
  for (const auto& [name, bytes] : tree)
    if (name.find(L"~norbeck-") != std::wstring::npos) found.push_back(name);
  return found;
}

// Runs the updater to its end against a package route and checks that it
// installed `files` and left nothing in its temporary folder.
void ExpectCompleteRun(const std::wstring& target, const std::wstring& temp,
                       const std::string& route, const std::string& packageFile) {
  Answer(route + "/answer", "{\"status\":\"update\",\"data\":\"" + Url(kGood, route + "/pkg.zip") + "\"}");
  Package(route + "/pkg.zip", "", packageFile);
  Updater updater;
  StartUpdater(&updater, target, temp, route + "/answer");
  ASSERT_TRUE(updater.started);
  // Allows the run up to two minutes.
  ASSERT_TRUE(updater.WaitForExit(120000)) << "the updater did not end in time";
  // Only the temp folder is checked here; callers check the target themselves.
  EXPECT_TRUE(Snapshot(temp).empty()) << "the installed package is deleted";
}

// 256u << 20 is 268435456 bytes of 0x01, the content sub\big.bin must hold once big_entry.zip is
// installed.
const std::string kBig(256u << 20, '\x01');

// Killed while the service has sent only part of the package: no package is
// left; the next run installs and leaves nothing behind.
TEST(UpdaterExe, KilledDuringTheDownloadLeavesNoPackage) {
  Answer("/killdl/answer",
         "{\"status\":\"update\",\"data\":\"" + Url(kGood, "/killdl/pkg.zip") + "\"}");
  // The service stalls partway through big_entry.zip, leaving time to see the partial package and
  // kill the updater.
  Package("/killdl/pkg.zip", ",\"stall\":600,\"stall_after\":100000", "big_entry.zip");
  const std::wstring folder = ScratchFolder(L"network_killdl");
  const std::wstring target = folder + L"Cura\\", temp = folder + L"temp\\";
  ASSERT_TRUE(MakeFolders(target + L"sub\\"));
  ASSERT_TRUE(MakeFolders(temp));
  ASSERT_TRUE(WriteBytes(target + L"a.txt", "old a"));
  {
    Updater updater;
    StartUpdater(&updater, target, temp, "/killdl/answer");
    ASSERT_TRUE(updater.started);
    std::wstring partial;
    const ULONGLONG start = GetTickCount64();
    // Polls every 20 ms for up to 60 seconds for a package of at least 100000 bytes in temp. It
    // stops early if the updater ends.
    while (partial.empty() && updater.Running() && Seconds(start) < 60) {
      partial = FileWithSize(temp, L"update-*.zip", 100000);
      Sleep(20);
    }
    ASSERT_FALSE(partial.empty()) << "the download was never seen under way";
    updater.Kill();
  }
  const ULONGLONG killed = GetTickCount64();
  while (!Snapshot(temp).empty() && Seconds(killed) < 5) Sleep(50);
  EXPECT_TRUE(Snapshot(temp).empty()) << "a partly downloaded package was left";
  // The target is untouched: only the old a.txt and the empty sub folder.
  EXPECT_EQ(Snapshot(target), (std::map<std::wstring, std::string>{{L"a.txt", "old a"}, {L"sub\\", "<dir>"}}));

  // A fresh route prefix, served whole this time, keeps this run's requests apart from the killed
  // run's.
  ExpectCompleteRun(target, temp, "/killdl2", "big_entry.zip");
  const auto after = Snapshot(target);
  EXPECT_EQ(after.at(L"a.txt"), "new a");
  EXPECT_TRUE(after.at(L"sub\\big.bin") == kBig);
  EXPECT_EQ(after.at(L"sub\\c.txt"), "new c");
  EXPECT_TRUE(Temporaries(after).empty());
}

// Killed while a large entry is being written: every destination holds its
// old or its new content, never part of it; meanwhile the package cannot be
// changed by others; the next run completes and leaves no temporary files.
TEST(UpdaterExe, KilledWhileWritingAnEntryLeavesOldOrNewFiles) {
  const std::wstring folder = ScratchFolder(L"network_killentry");
  const std::wstring target = folder + L"Cura\\", temp = folder + L"temp\\";
  ASSERT_TRUE(MakeFolders(target + L"sub\\"));
  ASSERT_TRUE(MakeFolders(temp));
  // The old content of each file the package will replace.
  const std::map<std::wstring, std::string> old = {
      {L"a.txt", "old a"}, {L"sub\\big.bin", "old big"}, {L"sub\\c.txt", "old c"}};
  for (const auto& [name, bytes] : old) ASSERT_TRUE(WriteBytes(target + name, bytes));
  Answer("/killentry/answer",
         "{\"status\":\"update\",\"data\":\"" + Url(kGood, "/killentry/pkg.zip") + "\"}");
  Package("/killentry/pkg.zip", "", "big_entry.zip");
  DWORD packageWrite = 0;
  {
    Updater updater;
    StartUpdater(&updater, target, temp, "/killentry/answer");
    ASSERT_TRUE(updater.started);
    std::wstring writing;
    const ULONGLONG start = GetTickCount64();
    // Spins without sleeping so the short-lived temporary of an entry is not missed. A nonempty
    // ~norbeck-*.tmp in sub means big.bin is being written.
    while (writing.empty() && updater.Running() && Seconds(start) < 60)
      writing = FileWithSize(target + L"sub\\", L"~norbeck-*.tmp", 1);
    ASSERT_FALSE(writing.empty()) << "the large entry was never seen being written";
    const std::wstring package = FileWithSize(temp, L"update-*.zip", 1);
    HANDLE writer = CreateFileW(package.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    // The error is kept and checked after the scope, so the updater is killed straight away
    // whatever the result.
    packageWrite = writer == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    updater.Kill();
  }
  EXPECT_NE(packageWrite, 0u) << "the package being installed could be opened for writing";
  const auto afterKill = Snapshot(target);
  // a.txt may already be new. big.bin must be wholly old or wholly new, and c.txt must still be
  // old.
  EXPECT_TRUE(afterKill.at(L"a.txt") == "old a" || afterKill.at(L"a.txt") == "new a");
  EXPECT_TRUE(afterKill.at(L"sub\\big.bin") == "old big" || afterKill.at(L"sub\\big.bin") == kBig)
      << "big.bin holds " << afterKill.at(L"sub\\big.bin").size() << " bytes";
  EXPECT_EQ(afterKill.at(L"sub\\c.txt"), "old c");

  ExpectCompleteRun(target, temp, "/killentry2", "big_entry.zip");
  const auto after = Snapshot(target);
  EXPECT_EQ(after.at(L"a.txt"), "new a");
  EXPECT_TRUE(after.at(L"sub\\big.bin") == kBig);
  EXPECT_EQ(after.at(L"sub\\c.txt"), "new c");
  // The message after << is evaluated only when the expectation fails, so front() is reached only
  // on a nonempty list.
  EXPECT_TRUE(Temporaries(after).empty()) << Narrow(Temporaries(after).front());
}

// A package that never ends is cut off at the ceiling and leaves no file.
TEST(UpdaterExe, EndlessPackageIsCutOffAndLeavesNothing) {
  Answer("/endless/answer",
         "{\"status\":\"update\",\"data\":\"" + Url(kGood, "/endless/pkg.zip") + "\"}");
  Route("/endless/pkg.zip",
        "\"stream_bytes\":" + std::to_string(norbeck::kMaxPackageBytes + (1 << 20)));
  const std::wstring folder = ScratchFolder(L"network_endless");
  const std::wstring target = folder + L"Cura\\", temp = folder + L"temp\\";
  ASSERT_TRUE(MakeFolders(target));
  ASSERT_TRUE(MakeFolders(temp));
  Updater updater;
  StartUpdater(&updater, target, temp, "/endless/answer");
  ASSERT_TRUE(updater.started);
  // Allows the updater up to four minutes to end.
  ASSERT_TRUE(updater.WaitForExit(240000)) << "the updater did not end in time";
  EXPECT_EQ(Requests(kGood, "/endless/pkg.zip"), 1);
  EXPECT_TRUE(Snapshot(temp).empty());
  EXPECT_TRUE(Snapshot(target).empty());
}

// An entry that climbs out of the target and back in creates no folder beside
// the target; links inside the target are not followed.
TEST(UpdaterExe, NoFolderBesideTheTargetAndNothingThroughLinks) {
  {
    const std::wstring folder = ScratchFolder(L"network_climb");
    // The target sits inside Tools, so any folder made beside the target would show in Tools'
    // snapshot.
    const std::wstring tools = folder + L"Tools\\", target = tools + L"Cura\\",
                       temp = folder + L"temp\\";
    ASSERT_TRUE(MakeFolders(target));
    ASSERT_TRUE(MakeFolders(temp));
    ExpectCompleteRun(target, temp, "/climb", "climb.zip");
    // Tools holds only the target folder and the two files climb.zip puts in it.
    EXPECT_EQ(Snapshot(tools), (std::map<std::wstring, std::string>{
                                   {L"Cura\\", "<dir>"}, {L"Cura\\a.txt", "A"}, {L"Cura\\b.txt", "B"}}));
  }
  {
    const std::wstring folder = ScratchFolder(L"network_links");
    const std::wstring target = folder + L"Cura\\", temp = folder + L"temp\\",
                       outside = folder + L"outside\\";
    ASSERT_TRUE(MakeFolders(target));
    ASSERT_TRUE(MakeFolders(temp));
    ASSERT_TRUE(MakeFolders(outside));
    ASSERT_TRUE(WriteBytes(outside + L"victim.txt", "victim"));
    // Places a folder link to outside and a file link to victim.txt inside the target. The test is
    // skipped if either cannot be made.
    if (!MakeLink(target + L"linked", outside, true) ||
        !MakeLink(target + L"file.txt", outside + L"victim.txt", false))
      GTEST_SKIP() << "no way to make a symbolic link here";
    ExpectCompleteRun(target, temp, "/links", "links.zip");
    std::string ok;
    EXPECT_TRUE(ReadBytes(target + L"ok.txt", &ok));
    EXPECT_EQ(ok, "ok");
    // The ok entry was installed, while outside still holds only victim.txt with its old bytes.
    EXPECT_EQ(Snapshot(outside), (std::map<std::wstring, std::string>{{L"victim.txt", "victim"}}));
    RemoveLink(target + L"linked");
    RemoveLink(target + L"file.txt");
  }
}

}  // namespace
