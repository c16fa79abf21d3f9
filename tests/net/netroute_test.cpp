// Which names a URL base location sends to the network: a whole local path
// stays local with no request, whatever the base; anything else is the
// base's server's, and then no file of the working directory (a FIFO
// included, which an open alone would give away) stands in for it; and no
// name given with a base reaches another host than the base's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "abi/errors.h"
#include "fileio/fileobject.h"
#include "fileio/localfile.h"
#include "platform/platform.h"
#include "support/localserver.h"
#include "support/netsource.h"
#include "support/tempdir.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr size_t ServedSize = 300;

std::string Narrow(const std::u16string &text) { return std::string(text.begin(), text.end()); }
std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }

const std::vector<uint8_t> Planted = {'p', 'l', 'a', 'n', 't', 'e', 'd'};

class NameRoutes : public LocalServerSuite {
protected:
    static void SetUpTestSuite() { StartSuite({{u"x.gif", CountingBytes(ServedSize)}}); }
};

struct WholePathCase {
    const char16_t *name;
    bool whole;
};

constexpr WholePathCase WholePathCases[] = {
#if defined(_WIN32)
    {u"C:\\dir\\x.gif", true},
    {u"c:/dir/x.gif", true},
    {u"\\\\server\\share\\x.gif", true},
    {u"//server/share/x.gif", true},
    {u"\\\\?\\C:\\x.gif", true},
    {u"\\\\.\\pipe\\x", true},
    {u"\\x.gif", false},
    {u"/x.gif", false},
    {u"c:x.gif", false},
    {u"1:\\x.gif", false},
#else
    {u"/dir/x.gif", true},
    {u"//host/x.gif", true},
    {u"\\x.gif", false},
    {u"\\\\host\\x.gif", false},
    {u"c:/x.gif", false},
    {u"C:\\x.gif", false},
#endif
    {u"x.gif", false},
    {u"./x.gif", false},
    {u"", false},
};

TEST(WholeLocalPath, OnlyWhatTheSystemResolvesWithoutADirectory) {
    for (const WholePathCase &c : WholePathCases) {
        EXPECT_EQ(platform::IsWholeLocalPath(c.name), c.whole) << Narrow(c.name);
    }
    EXPECT_FALSE(platform::IsWholeLocalPath(nullptr));
}

// Every spelling of a whole path of this system opens the local file,
// without a request and without loading the internet service.
TEST_F(NameRoutes, AWholeLocalPathStaysLocalWhateverTheBase) {
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    TempDir local;
    ASSERT_TRUE(local.Write(u"whole.gif", Planted));
    const std::u16string path = local.File(u"whole.gif");
    std::u16string other = path;
#if defined(_WIN32)
    for (char16_t &c : other) {
        if (c == u'\\') c = u'/';
    }
#else
    other = u"/" + path;  // "//tmp/...": still the root's
#endif
    for (const std::u16string &base : {http->Url(), http->Url(u"dir/"), std::u16string(u"https://127.0.0.1:1/")}) {
        for (const std::u16string &name : {path, other}) {
            SCOPED_TRACE(Narrow(name) + " against " + Narrow(base));
            const IoHandle h = OpenSource(name, base.c_str());
            ASSERT_GT(h, 0);
            const FileObject *object = FileObjectFromHandle(h);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->resource, nullptr);
            EXPECT_EQ(object->internetModule, nullptr);
            EXPECT_EQ(ReadToEnd(h), Planted);
            EXPECT_EQ(FileClose(h), 0);
        }
    }
    EXPECT_EQ(http->RequestsMentioning("whole.gif"), 0);
}

// A name of the file scheme is local in every form and case, whatever the
// base: no request names it, and the internet service is not even loaded.
// "file://" and a path open that path, on Windows "file:///C:/..." too.
TEST_F(NameRoutes, AFileSchemeNameStaysLocalWhateverTheBase) {
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    TempDir local;
    ASSERT_TRUE(local.Write(u"fileurl.gif", Planted));
    std::u16string path = local.File(u"fileurl.gif");
#if defined(_WIN32)
    for (char16_t &c : path) {
        if (c == u'\\') c = u'/';
    }
    const std::u16string rooted = u"/" + path;  // "/C:/...", as a file URL writes it
#else
    const std::u16string rooted = path;
#endif
    struct {
        std::u16string name;
        bool opens;  // the local route opens the file (else it finds no such name)
    } const names[] = {
        {u"file://" + path, true},
        {u"FILE://" + rooted, true},
        {u"File://" + rooted, true},
        {u"file:" + rooted, false},
        {u"file:" + path, false},
        {u"FiLe:fileurl.gif", false},
    };
    for (const std::u16string &base : {http->Url(), http->Url(u"dir/")}) {
        for (const auto &n : names) {
            SCOPED_TRACE(Narrow(n.name) + " against " + Narrow(base));
            for (const char16_t *b : {base.c_str(), static_cast<const char16_t *>(nullptr)}) {
                const IoHandle h = OpenSource(n.name, b);
                if (!n.opens) {
                    EXPECT_EQ(h, KavErrOpen);
                    continue;
                }
                ASSERT_GT(h, 0);
                const FileObject *object = FileObjectFromHandle(h);
                ASSERT_NE(object, nullptr);
                EXPECT_EQ(object->internetModule, nullptr);
                EXPECT_EQ(ReadToEnd(h), Planted);
                EXPECT_EQ(FileClose(h), 0);
            }
        }
    }
    EXPECT_EQ(http->RequestsMentioning("fileurl.gif"), 0) << http->RequestLog();
}

// A URL stands on its own: one without a host ("http:x.gif") is no name
// relative to an http base on either system, and nothing is asked for.
TEST_F(NameRoutes, AUrlWithoutAHostIsNeverTakenRelativeToTheBase) {
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    const int before = http->RequestsMentioning("x.gif");
    for (const std::u16string &base : {http->Url(), http->Url(u"dir/")}) {
        for (const char16_t *name : {u"http:x.gif", u"HTTP:dir/x.gif", u"http:/x.gif"}) {
            SCOPED_TRACE(Narrow(name) + std::string(" against ") + Narrow(base));
            EXPECT_EQ(OpenSource(name, base.c_str()), KavErrOpen);
        }
    }
    EXPECT_EQ(http->RequestsMentioning("x.gif"), before) << http->RequestLog();
}

#if !defined(_WIN32)
// Watches FIFOs while it lives: a FIFO that anyone holds open for reading
// lets a writer in at once, and no one else opens them. The guard counts
// that and closes again, which hands such a reader the end of the data
// rather than a wait for ever.
class FifoGuard {
public:
    explicit FifoGuard(std::vector<std::string> paths)
        : paths_(std::move(paths)), thread_([this] { Watch(); }) {}
    ~FifoGuard() { Stop(); }
    FifoGuard(const FifoGuard &) = delete;
    FifoGuard &operator=(const FifoGuard &) = delete;
    // How many times a FIFO was found open for reading.
    int Count() const { return opened_; }
    // Ends the watch; the count.
    int Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return opened_;
    }

private:
    void Watch() {
        while (!stop_) {
            for (const std::string &path : paths_) {
                const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ++opened_;
                    close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::vector<std::string> paths_;
    std::atomic<bool> stop_{false};
    std::atomic<int> opened_{0};
    std::thread thread_;
};
#endif

struct RelativeCase {
    const char16_t *name;
    const char *requested;  // what the request to the base's server holds
    bool served;
};

// Relative to the base on both systems ("\x" is rooted on the current
// drive on Windows, a plain name on POSIX; "c:/x" is a whole path on
// Windows only).
const RelativeCase RelativeCases[] = {
    {u"\\x.gif", "GET /x.gif", true},
    {u"\\missing.gif", "GET /missing.gif", false},
    {u"absent.gif", "GET /absent.gif", false},
#if defined(_WIN32)
    {u"c:missing.gif", "c:missing.gif", false},  // wine asks for "/./c:missing.gif"
#else
    {u"c:/missing.gif", "GET /c:/missing.gif", false},
    {u"c:\\x.gif", "GET /c:/x.gif", false},
#endif
};

TEST_F(NameRoutes, ANameRelativeToAUrlBaseIsTheServersAndNeverALocalFile) {
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    TempDir cwd;
    const WorkingIn here(cwd);
    ASSERT_TRUE(here.Ok());
    const std::u16string base = http->Url();
#if !defined(_WIN32)
    // A FIFO under each name, as the local route would take it, and one
    // where a URL read as a relative path would lead.
    ASSERT_TRUE(cwd.MakeDirectory(u"c:"));
    std::vector<std::string> fifos;
    for (const RelativeCase &c : RelativeCases) fifos.push_back(cwd.NarrowFile(c.name));
    const std::string host = http->NarrowUrl().substr(7);  // "127.0.0.1:port/"
    ASSERT_TRUE(cwd.MakeDirectory(u"http:"));
    ASSERT_TRUE(cwd.MakeDirectory(u"http:/" + Wide(host.substr(0, host.size() - 1))));
    fifos.push_back(cwd.NarrowFile(u"http:/" + Wide(host) + u"missing.gif"));
    for (const std::string &fifo : fifos) ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
    FifoGuard guard(fifos);
    // The guard sees an open for reading.
    const int reader = open(fifos[0].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const auto ends = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (guard.Count() == 0 && std::chrono::steady_clock::now() < ends) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(reader);
    const int seen = guard.Count();
    ASSERT_GT(seen, 0);
#endif
    for (const RelativeCase &c : RelativeCases) {
        SCOPED_TRACE(Narrow(c.name));
        const int before = http->RequestsMentioning(c.requested);
        const IoHandle h = OpenSource(c.name, base.c_str());
        EXPECT_EQ(http->RequestsMentioning(c.requested), before + 1) << http->RequestLog();
        if (c.served) {
            ASSERT_GT(h, 0);
            EXPECT_EQ(ReadToEnd(h), CountingBytes(ServedSize));
            EXPECT_EQ(FileClose(h), 0);
        } else {
            EXPECT_EQ(h, KavErrOpen);
        }
    }
    EXPECT_EQ(OpenSource(http->Url(u"missing.gif")), KavErrOpen);
#if !defined(_WIN32)
    EXPECT_EQ(guard.Stop(), seen);
#endif
}

// Two separators first, with a URL base, would name another host than the
// base's: refused with no request on POSIX, where they are no whole path;
// a share, opened as a local name, on Windows. Either way the name is not
// sent to a server.
TEST_F(NameRoutes, TwoSeparatorsAgainstAUrlBaseReachNoOtherHost) {
    LocalServer *http = Server(LocalServer::Kind::Http);
    REQUIRE_SERVER(http);
    const std::string port = http->NarrowUrl().substr(17);  // after "http://127.0.0.1:"
    const std::u16string other = Wide("127.0.0.1:" + port.substr(0, port.size() - 1));
    // The base names the same server by another host name, so that a
    // request sent to the name's host would still be seen.
    const std::u16string base = Wide("http://localhost:" + port + "dir/");
    const std::u16string names[] = {u"\\\\" + other + u"\\x.gif", u"\\/" + other + u"/x.gif",
                                    u"/\\" + other + u"/x.gif"};
    const int before = http->RequestsMentioning("x.gif");
    for (const std::u16string &name : names) {
        SCOPED_TRACE(Narrow(name));
        EXPECT_EQ(OpenSource(name, base.c_str()), KavErrOpen);
    }
    EXPECT_EQ(http->RequestsMentioning("x.gif"), before);
}

}  // namespace
