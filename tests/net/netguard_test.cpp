// What a server, or a file planted beside the process, cannot make a network
// source do: follow a redirect from https to plain http, have a local file
// read in place of a URL the network refused, keep a name with a space from
// the network, hang the open with a trickle, or fill the disk.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "abi/entrytable.h"
#include "abi/netfailure.h"
#include "abi/tags.h"
#include "fileio/fileobject.h"
#include "fileio/localfile.h"
#include "fileio/network.h"
#include "platform/internet.h"
#include "platform/process.h"
#include "support/gifbuilder.h"
#include "support/localserver.h"
#include "support/netsource.h"
#include "support/tempdir.h"
#include "tags/vudorede_ext.h"

namespace {

constexpr int32_t GifFormat = 0x80000;
constexpr int32_t IoCode = 0x4B415656;
constexpr size_t ResourceSize = 1000;

#if defined(_WIN32)
constexpr const char *NoTestAuthority =
    "wine's WININET verifies against the host's own authorities, to which the test's cannot be added";
constexpr const char *NoReceiveTimeout =
    "wine's WININET applies no receive time-out to the wait for an answer: the open waits for as long as the "
    "server stays silent";
#else
constexpr const char *WholeInTheOpen =
    "the POSIX service downloads the whole trickle in the open, which takes two minutes";
#endif

IoHandle Open(const std::u16string &name, const char16_t *base = nullptr) { return OpenSource(name, base); }

std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }
std::string Narrow(const std::u16string &text) { return std::string(text.begin(), text.end()); }

// Sets an environment variable while it lives and removes it afterwards.
class EnvironmentValue {
public:
    EnvironmentValue(const char *name, const char *value) : name_(name) {
        EXPECT_TRUE(platform::SetEnvironmentValue(name, value)) << name;
    }
    ~EnvironmentValue() { platform::SetEnvironmentValue(name_, nullptr); }
    EnvironmentValue(const EnvironmentValue &) = delete;
    EnvironmentValue &operator=(const EnvironmentValue &) = delete;

private:
    const char *name_;
};

class NetworkGuards : public LocalServerSuite {
protected:
    static void SetUpTestSuite() {
        StartSuite({{u"counting.bin", CountingBytes(ResourceSize)}, {u"sp ace.gif", CountingBytes(50)}});
    }
};

// Percent-encodes every byte but letters and digits, for a URL carried in
// a query.
std::string Encoded(const std::string &text) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

// A chain of redirects through the servers of `kinds`, each hop checked on
// its own against where the chain has been: once a hop is https, every
// later one is.
struct ChainCase {
    std::vector<LocalServer::Kind> kinds;  // the last one serves the file
    bool followed;
};

void PrintTo(const ChainCase &c, std::ostream *os) {
    *os << ::testing::PrintToString(c.kinds) << (c.followed ? ", followed" : ", not followed");
}

class RedirectChains : public NetworkGuards, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(RedirectChains, NoHopHandsWhatCameOverHttpsToPlainHttp) {
    const ChainCase c = GetParam();
    for (const LocalServer::Kind kind : c.kinds) {
        REQUIRE_SERVER(Server(kind));
#if defined(_WIN32)
        if (kind == LocalServer::Kind::Https) GTEST_SKIP() << NoTestAuthority;
#endif
    }
    const TrustedAuthority trust(Server(LocalServer::Kind::Https)->AuthorityFile());
    LocalServer *last = Server(c.kinds.back());
    std::string url = last->NarrowUrl("counting.bin");
    for (size_t n = c.kinds.size() - 1; n-- > 0;) url = Server(c.kinds[n])->NarrowUrl("redirect?to=") + Encoded(url);
    const int before = last->Requests("/counting.bin");
    const IoHandle h = Open(Wide(url));
    if (c.followed) {
        ASSERT_GT(h, 0);
        EXPECT_EQ(ReadToEnd(h), CountingBytes(ResourceSize));
        EXPECT_EQ(FileClose(h), 0);
        EXPECT_EQ(last->Requests("/counting.bin"), before + 1);
    } else {
        EXPECT_EQ(h, KavErrOpen);
        // Not even a plain request reached the last server.
        EXPECT_EQ(last->Requests("/counting.bin"), before);
    }
}

constexpr LocalServer::Kind Http = LocalServer::Kind::Http;
constexpr LocalServer::Kind Https = LocalServer::Kind::Https;

INSTANTIATE_TEST_SUITE_P(Cases, RedirectChains,
                         ::testing::Values(ChainCase{{Https, Http}, false},
                                           ChainCase{{Https, Https}, true},
                                           ChainCase{{Http, Https}, true},
                                           ChainCase{{Http, Http}, true},
                                           ChainCase{{Http, Https, Http}, false},
                                           ChainCase{{Http, Https, Https, Http}, false},
                                           ChainCase{{Https, Https, Http}, false},
                                           ChainCase{{Http, Https, Https}, true},
                                           ChainCase{{Http, Http, Https}, true},
                                           ChainCase{{Http, Http, Http}, true}));

TEST_F(NetworkGuards, ARedirectChainEndsAfterTenHops) {
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    const int before = http->Requests("/hops/0/counting.bin");
    const int last = http->Requests("/hops/1/counting.bin");
    const IoHandle h = Open(http->Url(u"hops/10/counting.bin"));
    ASSERT_GT(h, 0);
    EXPECT_EQ(ReadToEnd(h), CountingBytes(ResourceSize));
    EXPECT_EQ(FileClose(h), 0);
    EXPECT_EQ(http->Requests("/hops/0/counting.bin"), before + 1);
    EXPECT_EQ(Open(http->Url(u"hops/11/counting.bin")), KavErrOpen);
    EXPECT_EQ(http->Requests("/hops/0/counting.bin"), before + 1);
    // The eleventh redirect was asked for, and not followed.
    EXPECT_EQ(http->Requests("/hops/1/counting.bin"), last + 2);
}

// An answer of the HTTP error kind is no resource, whatever its body.
TEST_F(NetworkGuards, AnHttpErrorFailsTheOpen) {
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    const std::u16string base = http->Url();
    EXPECT_EQ(Open(http->Url(u"missing.gif")), KavErrOpen);
    EXPECT_EQ(Open(u"missing.gif", base.c_str()), KavErrOpen);
    // A redirect to one, too.
    EXPECT_EQ(Open(http->Url(u"redirect?to=") + Wide(Encoded(http->NarrowUrl("missing.gif")))), KavErrOpen);
    EXPECT_EQ(http->Requests("/missing.gif"), 3);
}

// A file planted where the URL, read as a local path, would lead: on POSIX
// "http://host:port/x" is the relative path "http:/host:port/x".
struct Plant {
    std::u16string url;
    std::u16string path;
};

#if !defined(_WIN32)
bool PlantAt(const TempDir &cwd, const std::u16string &path, const std::vector<uint8_t> &bytes) {
    for (size_t at = path.find(u'/'); at != std::u16string::npos; at = path.find(u'/', at + 1)) {
        const std::u16string directory = path.substr(0, at);
        if (!cwd.Exists(directory) && !cwd.MakeDirectory(directory)) return false;
    }
    return cwd.Write(path, bytes);
}
#endif

TEST_F(NetworkGuards, ARefusedUrlIsNeverReadFromALocalFileOfTheSameName) {
    LocalServer *http = Server(LocalServer::Kind::Http);
    LocalServer *untrusted = Server(LocalServer::Kind::HttpsUntrusted);
    LocalServer *ftp = Server(LocalServer::Kind::Ftp);
    REQUIRE_SERVER(http);
    REQUIRE_SERVER(untrusted);
    REQUIRE_SERVER(ftp);
    const std::string httpHost = http->NarrowUrl().substr(7);        // "127.0.0.1:port/"
    const std::string httpsHost = untrusted->NarrowUrl().substr(8);
    const std::string ftpHost = ftp->NarrowUrl().substr(6);
    const Plant plants[] = {
        // the server has no such file
        {http->Url(u"missing.gif"), Wide("http:/" + httpHost + "missing.gif")},
        {u"HTTP://" + Wide(httpHost) + u"missing.gif", Wide("HTTP:/" + httpHost + "missing.gif")},
        {ftp->Url(u"missing.gif"), Wide("ftp:/" + ftpHost + "missing.gif")},
        // nobody vouches for the server's certificate
        {untrusted->Url(u"counting.bin"), Wide("https:/" + httpsHost + "counting.bin")},
        // nobody listens
        {u"http://127.0.0.1:1/x.gif", u"http:/127.0.0.1:1/x.gif"},
    };
    const std::vector<uint8_t> planted = {'p', 'l', 'a', 'n', 't', 'e', 'd'};
    TempDir cwd;
    const WorkingIn here(cwd);
    ASSERT_TRUE(here.Ok());
    for (const Plant &p : plants) {
        SCOPED_TRACE(Narrow(p.url));
#if !defined(_WIN32)
        ASSERT_TRUE(PlantAt(cwd, p.path, planted));
        // The plant is a file that a local name reaches.
        const IoHandle local = Open(u"./" + p.path);
        ASSERT_GT(local, 0);
        EXPECT_EQ(ReadToEnd(local), planted);
        EXPECT_EQ(FileClose(local), 0);
#endif
        const IoHandle h = Open(p.url);
        if (h > 0) {
            // WININET hands over an http error response as the resource
            // itself: a network source still, never the local file.
            const FileObject *object = FileObjectFromHandle(h);
            ASSERT_NE(object, nullptr);
            EXPECT_NE(object->resource, nullptr);
            EXPECT_NE(ReadToEnd(h), planted);
            EXPECT_EQ(FileClose(h), 0);
#if !defined(_WIN32)
            ADD_FAILURE() << "a URL the network refused opened";
#endif
        } else {
            EXPECT_EQ(h, KavErrOpen);
        }
        // Nor is a URL made or removed as a local file.
        EXPECT_EQ(FileCreateW(p.url.c_str(), GifFormat, IoCode, nullptr, 0), KavErrCreate);
        EXPECT_EQ(FileRemoveW(p.url.c_str(), 0), KavErrDelete);
#if !defined(_WIN32)
        EXPECT_EQ(cwd.Read(p.path), planted);
#endif
    }
    EXPECT_EQ(untrusted->Requests("/counting.bin"), 0);
}

// KavGifDocOpen of a document named `name`, with the open flags a new
// document has (which let the open make a file that is not there).
int OpenDocument(const std::u16string &name) {
    GifDocument *doc = nullptr;
    EXPECT_EQ(KavGifNew(&doc), 0);
    if (!doc) return 1;
    auto *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc));
    EXPECT_EQ(KavtTagSetUnicodeText(TagListFind(tags, TagFileName), name.data(), static_cast<int>(name.size())), 0);
    const int opened = KavGifDocOpen(doc);
    KavGifFree(doc);
    return opened;
}

TEST_F(NetworkGuards, ADocumentOfAMissingUrlNeitherReadsNorMakesALocalFile) {
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    GifBuilder g;
    g.Header("GIF89a", 4, 4, 0x80).ColorTable(2).SimpleImage(4, 4, PatternBytes(5, 1)).Trailer();
    const std::vector<uint8_t> gif = g.Get();
    const std::string host = http->NarrowUrl().substr(7);
    const std::u16string planted = Wide("http:/" + host + "planted.gif");
    const std::u16string made = Wide("http:/" + host + "made.gif");
    TempDir cwd;
    const WorkingIn here(cwd);
    ASSERT_TRUE(here.Ok());
#if !defined(_WIN32)
    ASSERT_TRUE(PlantAt(cwd, planted, gif));
    // The plant is a GIF that a local name opens.
    EXPECT_EQ(OpenDocument(u"./" + planted), 0);
    ASSERT_FALSE(cwd.Exists(made));
#endif
    EXPECT_LT(OpenDocument(http->Url(u"planted.gif")), 0);
    EXPECT_LT(OpenDocument(http->Url(u"made.gif")), 0);
#if !defined(_WIN32)
    EXPECT_EQ(OpenDocument(http->Url(u"planted.gif")), KavErrOpen);
    EXPECT_EQ(cwd.Read(planted), gif);
    EXPECT_FALSE(cwd.Exists(made));
#endif
}

// A relative name against an http base is the server's as well: a file of
// that name in the working directory is not opened when the server has none.
TEST_F(NetworkGuards, ARelativeNameAgainstAnHttpBaseIsNeverReadFromALocalFile) {
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    const std::vector<uint8_t> planted = {'p', 'l', 'a', 'n', 't', 'e', 'd'};
    TempDir cwd;
    const WorkingIn here(cwd);
    ASSERT_TRUE(here.Ok());
    ASSERT_TRUE(cwd.Write(u"absent.bin", planted));
    ASSERT_TRUE(cwd.Write(u"counting.bin", planted));
    const std::u16string base = http->Url();
    // Without a base the plant is what the name opens.
    const IoHandle local = Open(u"absent.bin");
    ASSERT_GT(local, 0);
    EXPECT_EQ(ReadToEnd(local), planted);
    EXPECT_EQ(FileClose(local), 0);
#if defined(_WIN32)
    // WININET may hand over the server's error page as the resource; it is
    // the server's answer either way, never the plant.
    const IoHandle h = Open(u"absent.bin", base.c_str());
    if (h > 0) {
        EXPECT_NE(ReadToEnd(h), planted);
        EXPECT_EQ(FileClose(h), 0);
    } else {
        EXPECT_EQ(h, KavErrOpen);
    }
#else
    EXPECT_EQ(Open(u"absent.bin", base.c_str()), KavErrOpen);
#endif
    // A whole local path keeps its local route whatever the base.
    const IoHandle whole = Open(cwd.File(u"absent.bin"), base.c_str());
    ASSERT_GT(whole, 0);
    EXPECT_EQ(ReadToEnd(whole), planted);
    EXPECT_EQ(FileClose(whole), 0);
    // A name the server has is still read from the server.
    const IoHandle served = Open(u"counting.bin", base.c_str());
    ASSERT_GT(served, 0);
    EXPECT_EQ(ReadToEnd(served), CountingBytes(ResourceSize));
    EXPECT_EQ(FileClose(served), 0);
    EXPECT_EQ(cwd.Read(u"absent.bin"), planted);
}

TEST_F(NetworkGuards, ANameWithASpaceIsFetchedEncoded) {
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    const std::u16string base = http->Url();
    struct {
        std::u16string name;
        const char16_t *base;
    } const names[] = {{http->Url(u"sp ace.gif"), nullptr}, {u"sp ace.gif", base.c_str()}};
    for (const auto &n : names) {
        SCOPED_TRACE(Narrow(n.name));
        const int before = http->Requests("/sp%20ace.gif");
        const IoHandle h = Open(n.name, n.base);
        ASSERT_GT(h, 0);
        const FileObject *object = FileObjectFromHandle(h);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(std::u16string(object->name), http->Url(u"sp%20ace.gif"));
        EXPECT_EQ(ReadToEnd(h), CountingBytes(50));
        EXPECT_EQ(FileClose(h), 0);
        EXPECT_EQ(http->Requests("/sp%20ace.gif"), before + 1);
    }
}

// The service's combine, with the default flags the driver uses: the same
// URL on both platforms.
struct CombineCase {
    const char16_t *base;
    const char16_t *relative;
    const char16_t *combined;
};

constexpr CombineCase CombineCases[] = {
    {u"", u"http://h/sp ace.gif", u"http://h/sp%20ace.gif"},
    {u"", u"ftp://h/sp ace.gif", u"ftp://h/sp%20ace.gif"},
    {u"http://h/dir x/", u"sp ace.gif", u"http://h/dir%20x/sp%20ace.gif"},
    {u"http://h/a/b/", u"../up one/x y.gif", u"http://h/a/up%20one/x%20y.gif"},
    {u"", u"http://h/a\"b<c>d", u"http://h/a%22b%3Cc%3Ed"},
    {u"", u"http://h/{x}|y^z`w", u"http://h/%7Bx%7D%7Cy%5Ez%60w"},
    {u"", u"http://h/[br]", u"http://h/%5Bbr%5D"},
    {u"", u"http://h/back\\slash", u"http://h/back/slash"},
    {u"", u"http://h/del\x7F", u"http://h/del%7F"},
    // What is encoded already stays so; '%' alone is no unsafe byte.
    {u"", u"http://h/sp%20ace%zz", u"http://h/sp%20ace%zz"},
    {u"", u"http://h/t~i!$'()*+,;=@:", u"http://h/t~i!$'()*+,;=@:"},
    // Trailing white space goes.
    {u"", u"http://h/trail ", u"http://h/trail"},
};

// What the combine gives, with the length it reports checked against it;
// empty when it fails.
std::u16string Combined(platform::InternetCombineUrlProc combine, const char16_t *base, const char16_t *relative) {
    char16_t buffer[256] = {};
    uint32_t length = 255;
    if (!combine(base, relative, buffer, &length, 0)) return {};
    EXPECT_EQ(length, std::u16string(buffer).size());
    return buffer;
}

TEST(InternetCombine, BytesNoUrlMayHoldAreEncoded) {
    const platform::Library library = platform::LoadInternetLibrary();
    if (!library) GTEST_SKIP() << "the system's internet service cannot be loaded";
    const auto combine = reinterpret_cast<platform::InternetCombineUrlProc>(
        platform::FindInternetFunction(library, "InternetCombineUrlW"));
    ASSERT_NE(combine, nullptr);
    for (const CombineCase &c : CombineCases) {
        SCOPED_TRACE(Narrow(c.relative));
        EXPECT_EQ(Combined(combine, c.base, c.relative), c.combined);
    }
#if !defined(_WIN32)
    // A character beyond ASCII goes as its UTF-8 bytes (WININET takes the
    // system's code page instead).
    EXPECT_EQ(Combined(combine, u"", u"http://h/\u00E9t\u00E9"), u"http://h/%C3%A9t%C3%A9");
#endif
    platform::FreeInternetLibrary(library);
}

// Opens `url` and reads it to its end: the open's error when the open
// fails, -1 when a read does, 0 when the whole resource came (into
// `bytes`). Where the download is made in the open (the POSIX service, and
// WININET when it fetches a resource into its cache) a limit fails the
// open. Wine's WININET has no offline cache: it serves the open from the
// network, the download happens in the reads, and a limit fails a read.
int32_t Fetch(const std::u16string &url, std::vector<uint8_t> *bytes = nullptr) {
    const IoHandle h = Open(url);
    if (h <= 0) return h;
    std::vector<uint8_t> got;
    uint8_t buffer[300];
    int32_t result = 0;
    for (;;) {
        const int32_t n = FileRead(h, buffer, sizeof buffer);
        if (n < 0) result = n;
        if (n <= 0) break;
        got.insert(got.end(), buffer, buffer + n);
    }
    EXPECT_EQ(FileClose(h), 0);
    if (bytes) *bytes = got;
    return result;
}

// What a transfer ended by a limit gives on this platform.
void ExpectCutOff(int32_t result) {
#if defined(_WIN32)
    if (result != KavErrOpen) {
        EXPECT_EQ(result, -1);
    }
#else
    EXPECT_EQ(result, KavErrOpen);
#endif
}

TEST_F(NetworkGuards, ATricklingServerIsCutOffWithTheOpensError) {
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    // The server sends a byte every fifth of a second: fewer than the 1024
    // bytes a second asked for here (a minute for all it promises).
    const EnvironmentValue seconds("KAVGIF_NET_STALL_SECONDS", "1");
    ExpectCutOff(Fetch(http->Url(u"trickle")));
    EXPECT_EQ(http->Requests("/trickle"), 1);
    // A server that sends what it has at once passes the same limit.
    std::vector<uint8_t> bytes;
    EXPECT_EQ(Fetch(http->Url(u"counting.bin"), &bytes), 0);
    EXPECT_EQ(bytes, CountingBytes(ResourceSize));
}

TEST_F(NetworkGuards, ATrickleOfEnoughBytesForTheLimitIsNotCutOff) {
#if !defined(_WIN32)
    GTEST_SKIP() << WholeInTheOpen;
#endif
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    // Five bytes a second, each second: the window's 4 bytes come in time.
    // The first 15 bytes take three windows.
    const EnvironmentValue seconds("KAVGIF_NET_STALL_SECONDS", "1");
    const EnvironmentValue bytes("KAVGIF_NET_STALL_BYTES", "4");
    const IoHandle h = Open(http->Url(u"trickle"));
    ASSERT_GT(h, 0);
    uint8_t buffer[15];
    EXPECT_EQ(FileRead(h, buffer, sizeof buffer), 15);
    EXPECT_EQ(buffer[14], 't');
    EXPECT_EQ(FileClose(h), 0);
}

TEST_F(NetworkGuards, ASilentServerIsCutOffWithTheOpensError) {
#if defined(_WIN32)
    GTEST_SKIP() << NoReceiveTimeout;
#endif
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    // The server takes the request and answers nothing for a minute.
    const EnvironmentValue seconds("KAVGIF_NET_STALL_SECONDS", "1");
    ExpectCutOff(Fetch(http->Url(u"silent")));
    EXPECT_GE(http->Requests("/silent"), 1);
}

TEST_F(NetworkGuards, AResourceOverTheSizeLimitIsRefusedWithOrWithoutItsLength) {
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    for (const char16_t *path : {u"counting.bin", u"unsized/counting.bin"}) {
        SCOPED_TRACE(Narrow(path));
        {
            const EnvironmentValue limit("KAVGIF_NET_MAX_BYTES", "999");
            ExpectCutOff(Fetch(http->Url(path)));
        }
        // The limit counts every byte received, the answer's headers too.
        for (const char *limit : {"5000", "not a number", "0", "99999999999999999999"}) {
            SCOPED_TRACE(limit);
            const EnvironmentValue value("KAVGIF_NET_MAX_BYTES", limit);
            std::vector<uint8_t> bytes;
            EXPECT_EQ(Fetch(http->Url(path), &bytes), 0);
            EXPECT_EQ(bytes, CountingBytes(ResourceSize));
        }
    }
}

// A server that trickles enough for the stall check is still held to the
// whole transfer's time, across the hops of a redirect chain too. (The
// trickle would take two minutes; the deadline here is two seconds.)
TEST_F(NetworkGuards, ATrickleThatPassesTheStallCheckIsEndedByTheDeadline) {
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    const EnvironmentValue bytes("KAVGIF_NET_STALL_BYTES", "1");
    const EnvironmentValue total("KAVGIF_NET_TOTAL_SECONDS", "2");
    for (const std::u16string &url :
         {http->Url(u"trickle"), http->Url(u"redirect?to=") + Wide(Encoded(http->NarrowUrl("trickle")))}) {
        SCOPED_TRACE(Narrow(url));
        // Where the limit ends a read (wine), the read's failure keeps the cause.
        ExpectCutOff(Fetch(url));
        EXPECT_EQ(LastNetworkFailure(), NetFailureDeadline);
    }
#if defined(_WIN32)
    EXPECT_GE(http->Requests("/trickle"), 2);  // wine asks again when the handle goes
#else
    EXPECT_EQ(http->Requests("/trickle"), 2);
#endif
    // The same deadline lets a server that sends what it has at once pass.
    std::vector<uint8_t> got;
    EXPECT_EQ(Fetch(http->Url(u"counting.bin"), &got), 0);
    EXPECT_EQ(got, CountingBytes(ResourceSize));
}

// So is an ftp server that sends a few bytes a second, steadily (the
// resource would take two minutes).
TEST_F(NetworkGuards, ASlowFtpTransferIsEndedByTheDeadline) {
#if defined(_WIN32)
    GTEST_SKIP() << "wine's WININET reads the rest of an ftp transfer when its handle is closed, at the "
                    "server's pace (the tool's test shows the deadline there, in a process that ends)";
#endif
    LocalServer *slow = Server(LocalServer::Kind::FtpSlow);
    REQUIRE_SERVER(slow);
    const EnvironmentValue bytes("KAVGIF_NET_STALL_BYTES", "1");
    const EnvironmentValue total("KAVGIF_NET_TOTAL_SECONDS", "2");
    ExpectCutOff(Fetch(slow->Url(u"counting.bin")));
    EXPECT_EQ(LastNetworkFailure(), NetFailureDeadline);
    EXPECT_EQ(slow->Requests("/counting.bin"), 1);
}

// Why a refused open was refused is kept for the thread, from the failure
// itself; an open that is no network attempt leaves none.
struct CauseCase {
    const char *label;
    LocalServer::Kind kind;
    std::string path;  // on that server; "nobody" for a port nobody listens on
    int32_t cause;
    const char *limit;  // a limit variable set to "1" for the case, or null
    bool posixOnly;     // needs the test's authority, which wine cannot be given
};

void PrintTo(const CauseCase &c, std::ostream *os) { *os << c.label; }

class FailureCauses : public NetworkGuards, public ::testing::WithParamInterface<CauseCase> {};

TEST_P(FailureCauses, NameWhyTheOpenFailed) {
    const CauseCase c = GetParam();
#if defined(_WIN32)
    if (c.posixOnly) GTEST_SKIP() << NoTestAuthority;
#endif
    LocalServer *server = Server(c.kind);
    REQUIRE_SERVER(server);
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    const TrustedAuthority trust(Server(LocalServer::Kind::Https) ? Server(LocalServer::Kind::Https)->AuthorityFile()
                                                                  : std::string());
    std::string path = c.path;
    if (path.rfind("redirect?to=", 0) == 0) path += Encoded(http->NarrowUrl("counting.bin"));
    const std::u16string url = c.path == "nobody" ? u"http://127.0.0.1:1/x.gif" : server->Url(Wide(path));
    std::unique_ptr<EnvironmentValue> limit;
    if (c.limit) limit = std::make_unique<EnvironmentValue>(c.limit, "1");
    // Where a limit ends a read instead of the open (wine), the read keeps it.
    ExpectCutOff(Fetch(url));
    EXPECT_EQ(LastNetworkFailure(), c.cause);
    // A local open clears it.
    EXPECT_EQ(Open(u"no such local file.gif"), KavErrOpen);
    EXPECT_EQ(LastNetworkFailure(), NetFailureNone);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureCauses,
    ::testing::Values(
        CauseCase{"missing", Http, "missing.gif", NetFailureHttpStatus + 404, nullptr, false},
        CauseCase{"hops", Http, "hops/11/counting.bin", NetFailureTooManyRedirects, nullptr, false},
        CauseCase{"nobody", Http, "nobody", NetFailureConnect, nullptr, false},
        CauseCase{"untrusted", LocalServer::Kind::HttpsUntrusted, "counting.bin", NetFailureCertificate, nullptr,
                  false},
        CauseCase{"downgrade", Https, "redirect?to=", NetFailureDowngrade, nullptr, true},
        CauseCase{"size", Http, "counting.bin", NetFailureSizeLimit, "KAVGIF_NET_MAX_BYTES", false},
        CauseCase{"stall", Http, "trickle", NetFailureStall, "KAVGIF_NET_STALL_SECONDS", false},
        CauseCase{"ftp missing", LocalServer::Kind::Ftp, "missing.gif", NetFailureFtpReply + 550, nullptr, false}),
    [](const ::testing::TestParamInfo<CauseCase> &info) {
        std::string name;
        for (const char *c = info.param.label; *c; ++c) name += *c == ' ' ? '_' : *c;
        return name;
    });

// A document whose tags hold TagNetworkFailure learns the cause there; the
// open's own result stays the driver's code, and a document without the tag
// gets none added.
TEST_F(NetworkGuards, ADocumentThatAsksLearnsWhyItsNetworkOpenFailed) {
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    for (const bool ask : {true, false}) {
        SCOPED_TRACE(ask ? "asked" : "not asked");
        GifDocument *doc = nullptr;
        ASSERT_EQ(KavGifNew(&doc), 0);
        auto *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc));
        const std::u16string name = http->Url(u"missing.gif");
        ASSERT_EQ(KavtTagSetUnicodeText(TagListFind(tags, TagFileName), name.data(), static_cast<int>(name.size())),
                  0);
        // Read only: no create after the failed open.
        ASSERT_EQ(TagSetValue(TagListFind(tags, TagOpenFlags), 0), 0);
        if (ask) {
            Tag *tag = TagNew(TagNetworkFailure, TagTypeLong, 0);
            ASSERT_NE(tag, nullptr);
            ASSERT_EQ(TagListAdd(tags, tag), 0);
            ASSERT_EQ(TagSetValue(tag, 0), 0);
        }
        EXPECT_EQ(KavGifDocOpen(doc), KavErrOpen);
        int32_t cause = 0;
        Tag *tag = TagListFind(tags, TagNetworkFailure);
        if (ask) {
            ASSERT_NE(tag, nullptr);
            EXPECT_EQ(TagGetValue(tag, &cause), 0);
            EXPECT_EQ(cause, NetFailureHttpStatus + 404);
        } else {
            EXPECT_EQ(tag, nullptr);
        }
        KavGifFree(doc);
    }
}

// A body that never ends, of a resource or of a redirect, framed each way
// a server can: nothing reads more of it than the size limit allows, the
// close of the source included.
struct EndlessCase {
    const char *path;
    bool drainedByWine;  // wine's WININET reads the rest of it when the handle is closed
};

void PrintTo(const EndlessCase &c, std::ostream *os) { *os << c.path; }

constexpr EndlessCase EndlessCases[] = {
    {"endless?unsized", false},
    {"endless?sized", true},
    {"endless?chunked", true},
    {"endless-redirect?unsized&to=", false},
    {"endless-redirect?sized&to=", true},
    {"endless-redirect?chunked&to=", true},
};

class EndlessBodies : public NetworkGuards, public ::testing::WithParamInterface<EndlessCase> {};

TEST_P(EndlessBodies, AreNeverReadPastTheSizeLimit) {
    const EndlessCase c = GetParam();
#if defined(_WIN32)
    if (c.drainedByWine) {
        GTEST_SKIP() << "wine's WININET reads the rest of a sized or chunked body when its handle is closed, "
                        "and offers nothing to stop it (Windows discards it)";
    }
#endif
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    std::string path = c.path;
    const bool redirect = path.rfind("endless-redirect", 0) == 0;
    if (redirect) path += Encoded(http->NarrowUrl("counting.bin"));
    const EnvironmentValue limit("KAVGIF_NET_MAX_BYTES", "1048576");
    std::vector<uint8_t> bytes;
    const int32_t result = Fetch(http->Url(Wide(path)), &bytes);
#if defined(_WIN32)
    // The redirect's body is not read at all; the endless resource is read
    // up to the limit.
    if (redirect) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(bytes, CountingBytes(ResourceSize));
    } else {
        ExpectCutOff(result);
    }
#else
    // Downloaded in the open, which the limit ends, a redirect's body
    // counted like any other.
    EXPECT_EQ(result, KavErrOpen);
#endif
    // The server's bound on the body is 64 MiB; the limit and the buffers
    // on the way stop it well before.
    const long long sent = http->SentBytes("/" + path);
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 32ll * 1024 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndlessBodies, ::testing::ValuesIn(EndlessCases));

}  // namespace
