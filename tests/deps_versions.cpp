// Links the five static dependencies from scripts/build-deps.sh and checks that each
// library in the prefix is the one its headers describe and was built the way the
// launcher relies on (our zlib everywhere, Schannel TLS, no CA bundle, ZIP via zlib).
// A stale or mixed prefix, or a build option that silently fell back, fails here.
//
// Build: x86_64-w64-mingw32-g++-posix -static -DXML_STATIC -DPCRE2_STATIC
//   -DPCRE2_CODE_UNIT_WIDTH=16 -DLIBARCHIVE_STATIC -DCURL_STATICLIB -I<prefix>/include
//   deps_versions.cpp -L<prefix>/lib -lcurl -larchive -lpcre2-16 -lexpat -lz
//   -lws2_32 -lcrypt32 -lbcrypt -ladvapi32
// curl.h first: it pulls in winsock2.h, which must precede windows.h from archive.h.
#include <curl/curl.h>
#include <archive.h>
#include <archive_entry.h>
#include <expat.h>
#include <pcre2.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Result {
    std::string name;
    std::vector<std::string> problems;

    void expect(bool ok, const std::string& what) {
        if (!ok) problems.push_back(what);
    }
};

std::string str(const char* s) { return s ? s : "(null)"; }

Result check_zlib() {
    Result r{"zlib " + str(zlibVersion()), {}};
    r.expect(std::strcmp(zlibVersion(), ZLIB_VERSION) == 0,
             "runtime " + str(zlibVersion()) + " != header " ZLIB_VERSION);
    return r;
}

Result check_expat() {
    const XML_Expat_Version v = XML_ExpatVersionInfo();
    Result r{"expat " + str(XML_ExpatVersion()), {}};
    r.expect(v.major == XML_MAJOR_VERSION && v.minor == XML_MINOR_VERSION &&
                 v.micro == XML_MICRO_VERSION,
             "runtime version differs from header");
    // The build patches expat's config template so that the DTD code stays compiled in.
    bool dtd = false;
    for (const XML_Feature* f = XML_GetFeatureList(); f->feature != XML_FEATURE_END; ++f)
        if (f->feature == XML_FEATURE_DTD) dtd = true;
    r.expect(dtd, "built without XML_DTD");
    return r;
}

Result check_pcre2() {
    // The 16-bit library answers in 16-bit code units.
    PCRE2_UCHAR wide[64] = {};
    pcre2_config(PCRE2_CONFIG_VERSION, wide);
    char version[64] = {};
    for (int i = 0; i < 63 && wide[i]; ++i) version[i] = static_cast<char>(wide[i]);
    Result r{"pcre2 " + std::string(version), {}};
    int major = 0, minor = 0;
    r.expect(std::sscanf(version, "%d.%d", &major, &minor) == 2 && major == PCRE2_MAJOR &&
                 minor == PCRE2_MINOR,
             "runtime version differs from header");
    uint32_t unicode = 1, jit = 1;
    pcre2_config(PCRE2_CONFIG_UNICODE, &unicode);
    pcre2_config(PCRE2_CONFIG_JIT, &jit);
    r.expect(unicode == 0, "built with Unicode support (its tables only add size)");
    r.expect(jit == 0, "built with JIT");
    return r;
}

// Writes a one-entry deflated ZIP to memory and reads it back: fails if libarchive
// was built without zlib, which would otherwise only show when a real update arrives.
std::string zip_round_trip() {
    static const char kName[] = "dir/hello.txt";
    static const char kBody[] = "hello hello hello hello hello hello";
    std::vector<char> buf(64 * 1024);
    size_t used = 0;

    archive* w = archive_write_new();
    if (archive_write_set_format_zip(w) != ARCHIVE_OK ||
        archive_write_set_options(w, "zip:compression=deflate") != ARCHIVE_OK ||
        archive_write_open_memory(w, buf.data(), buf.size(), &used) != ARCHIVE_OK) {
        std::string e = "zip writer: " + str(archive_error_string(w));
        archive_write_free(w);
        return e;
    }
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, kName);
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, sizeof kBody - 1);
    bool wrote = archive_write_header(w, e) == ARCHIVE_OK &&
                 archive_write_data(w, kBody, sizeof kBody - 1) == la_ssize_t(sizeof kBody - 1) &&
                 archive_write_close(w) == ARCHIVE_OK;
    std::string werr = str(archive_error_string(w));
    archive_entry_free(e);
    archive_write_free(w);
    if (!wrote) return "zip write: " + werr;

    archive* rd = archive_read_new();
    std::string problem;
    archive_entry* re = nullptr;
    char out[128] = {};
    if (archive_read_support_format_zip(rd) != ARCHIVE_OK ||
        archive_read_open_memory(rd, buf.data(), used) != ARCHIVE_OK ||
        archive_read_next_header(rd, &re) != ARCHIVE_OK) {
        problem = "zip read: " + str(archive_error_string(rd));
    } else if (std::strcmp(archive_entry_pathname(re), kName) != 0) {
        problem = "zip read: wrong name " + str(archive_entry_pathname(re));
    } else if (archive_read_data(rd, out, sizeof out) != la_ssize_t(sizeof kBody - 1) ||
               std::memcmp(out, kBody, sizeof kBody - 1) != 0) {
        problem = "zip read: content differs (" + str(archive_error_string(rd)) + ")";
    } else if (archive_read_next_header(rd, &re) != ARCHIVE_EOF) {
        problem = "zip read: unexpected second entry";
    }
    archive_read_free(rd);
    return problem;
}

Result check_libarchive() {
    Result r{str(archive_version_string()), {}};
    r.expect(archive_version_number() == ARCHIVE_VERSION_NUMBER,
             "runtime " + std::to_string(archive_version_number()) + " != header " +
                 std::to_string(ARCHIVE_VERSION_NUMBER));
    r.expect(std::strcmp(str(archive_zlib_version()).c_str(), ZLIB_VERSION) == 0,
             "uses zlib " + str(archive_zlib_version()) + ", not " ZLIB_VERSION);
    const std::string zip = zip_round_trip();
    r.expect(zip.empty(), zip);
    return r;
}

Result check_curl() {
    // Must run before curl_global_init; fails unless Schannel is compiled in.
    const CURLsslset sslset = curl_global_sslset(CURLSSLBACKEND_SCHANNEL, nullptr, nullptr);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    Result r{"libcurl " + str(v->version) + " " + str(v->ssl_version), {}};
    r.expect(v->version_num == LIBCURL_VERSION_NUM, "runtime version differs from header");
    r.expect(sslset == CURLSSLSET_OK, "curl_global_sslset(Schannel) refused");
    r.expect((v->features & CURL_VERSION_SSL) != 0, "no TLS support");
    r.expect(v->ssl_version && std::strstr(v->ssl_version, "Schannel"), "TLS backend is not Schannel");
    r.expect(std::strcmp(str(v->libz_version).c_str(), ZLIB_VERSION) == 0,
             "uses zlib " + str(v->libz_version) + ", not " ZLIB_VERSION);
    std::string protocols;
    for (const char* const* p = v->protocols; *p; ++p) protocols += std::string(*p) + " ";
    r.expect(protocols == "http https ", "protocols beyond HTTP(S): " + protocols);
    // Trust must come from the Windows store, never from a path baked in at build time.
    if (CURL* h = curl_easy_init()) {
        char* cainfo = nullptr;
        char* capath = nullptr;
        curl_easy_getinfo(h, CURLINFO_CAINFO, &cainfo);
        curl_easy_getinfo(h, CURLINFO_CAPATH, &capath);
        r.expect(!cainfo && !capath, "default CA bundle/path compiled in");
        curl_easy_cleanup(h);
    } else {
        r.expect(false, "curl_easy_init failed");
    }
    curl_global_cleanup();
    return r;
}

}  // namespace

int main() {
    const Result results[] = {check_zlib(), check_expat(), check_pcre2(), check_libarchive(),
                              check_curl()};
    int passed = 0, failed = 0;
    for (const Result& r : results) {
        if (r.problems.empty()) {
            ++passed;
            std::printf("ok   %s\n", r.name.c_str());
        } else {
            ++failed;
            std::string all;
            for (const std::string& p : r.problems) all += (all.empty() ? "" : "; ") + p;
            std::printf("FAIL %s: %s\n", r.name.c_str(), all.c_str());
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
