// Network sources through the built-in file operations, against local http,
// https and ftp servers: which names and base locations reach the network,
// reads and positioning, the ftp seek emulation, the cache, verification of
// TLS peers, and the refused writes.
#include <gtest/gtest.h>

#include <memory>

#include "abi/errors.h"
#include "fileio/fileobject.h"
#include "fileio/localfile.h"
#include "fileio/network.h"
#include "platform/testing.h"
#include "support/localserver.h"
#include "support/netsource.h"
#include "support/tempdir.h"

namespace {

constexpr size_t ResourceSize = 1000;

#if defined(_WIN32)
// The Windows leg runs under wine, whose internet service lacks two things
// these cases show.
constexpr const char *NoHttpPositioning =
    "wine's WININET cannot position within http resources (its InternetSetFilePointer always fails)";
constexpr const char *NoOfflineCache =
    "wine's WININET has no offline cache: an open from the cache goes to the server every time";
constexpr const char *NoTestAuthority =
    "wine's WININET verifies against the host's own authorities, to which the test's cannot be added";
#define SKIP_ON_WINDOWS(why) GTEST_SKIP() << (why)
#else
#define SKIP_ON_WINDOWS(why) (void)0
#endif

IoHandle Open(const std::u16string &name, const char16_t *base = nullptr, int32_t openMode = 0) {
    return OpenSource(name, base, openMode);
}

int ReadByte(IoHandle handle) {
    uint8_t b = 0;
    return FileRead(handle, &b, 1) == 1 ? b : -1;
}

class NetworkSources : public LocalServerSuite {
protected:
    static void SetUpTestSuite() {
        StartSuite({{u"counting.bin", CountingBytes(ResourceSize)}, {u"fetched.bin", CountingBytes(77)}});
    }

    void SetUp() override {
        http = Server(LocalServer::Kind::Http);
        ftp = Server(LocalServer::Kind::Ftp);
    }

    // Opens the 1000-byte resource of `server`; null, after a failure, when
    // it does not open.
    static FileObject *OpenCounting(const LocalServer *server, IoHandle &handle) {
        handle = Open(server->Url(u"counting.bin"));
        EXPECT_GT(handle, 0) << server->NarrowUrl("counting.bin");
        return handle > 0 ? FileObjectFromHandle(handle) : nullptr;
    }

    LocalServer *http = nullptr;
    LocalServer *ftp = nullptr;
};


class HttpSchemes : public NetworkSources, public ::testing::WithParamInterface<const char16_t *> {};

TEST_P(HttpSchemes, AnHttpUrlWithoutBaseOpensTheResource) {
    REQUIRE_SERVER(http);
    const std::u16string url = http->Url(u"counting.bin");
    const std::u16string named = GetParam() + url.substr(4);
    const IoHandle h = Open(named);
    ASSERT_GT(h, 0);
    FileObject *object = FileObjectFromHandle(h);
    ASSERT_NE(object, nullptr);
    EXPECT_NE(object->resource, nullptr);
    EXPECT_NE(object->internetRoot, nullptr);
    EXPECT_NE(object->internetModule, nullptr);
    EXPECT_EQ(object->isFtp, 0);
    EXPECT_EQ(object->localFile, platform::NoFile);
    EXPECT_TRUE(NameBeginsWithNoCase(object->name, "http://127.0.0.1:")) << std::string(url.begin(), url.end());
    EXPECT_EQ(ReadToEnd(h), CountingBytes(ResourceSize));
    EXPECT_EQ(FileClose(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpSchemes, ::testing::Values(u"http", u"HTTP", u"hTtP"));

TEST_F(NetworkSources, AnHttpSourcePositionsWithinTheResource) {
    REQUIRE_SERVER(http);
    SKIP_ON_WINDOWS(NoHttpPositioning);
    const IoHandle h = Open(http->Url(u"counting.bin"));
    ASSERT_GT(h, 0);
    EXPECT_EQ(FileSeek(h, -10, IoSeekEnd), 990);
    EXPECT_EQ(ReadByte(h), 990 % 256);
    EXPECT_EQ(FileSeek(h, 5, IoSeekStart), 5);
    EXPECT_EQ(FileSeek(h, 3, IoSeekCurrent), 8);
    EXPECT_EQ(ReadByte(h), 8);
    // Any other method is from the start.
    EXPECT_EQ(FileSeek(h, 20, 7), 20);
    EXPECT_EQ(ReadByte(h), 20);
    // The service's failure comes back unchanged, and the position stays.
    EXPECT_EQ(FileSeek(h, -1, IoSeekStart), -1);
    EXPECT_EQ(ReadByte(h), 21);
    EXPECT_EQ(FileSeek(h, 0, IoSeekEnd), static_cast<int32_t>(ResourceSize));
    uint8_t b;
    EXPECT_EQ(FileRead(h, &b, 1), 0);
    EXPECT_EQ(FileClose(h), 0);
}

TEST_F(NetworkSources, ABaseDirectoryAndARelativeNameOpenTheCombinedUrl) {
    REQUIRE_SERVER(http);
    const std::u16string base = http->Url(u"deeper/");
    const IoHandle h = Open(u"../counting.bin", base.c_str());
    ASSERT_GT(h, 0);
    FileObject *object = FileObjectFromHandle(h);
    ASSERT_NE(object, nullptr);
    EXPECT_NE(object->resource, nullptr);
    EXPECT_EQ(std::u16string(object->name), http->Url(u"counting.bin"));
    EXPECT_EQ(ReadToEnd(h), CountingBytes(ResourceSize));
    EXPECT_EQ(FileClose(h), 0);
}

TEST_F(NetworkSources, ALocalDirectoryBaseLeavesALocalNameAsItIs) {
    TempDir local;
    ASSERT_TRUE(local.Ok());
    ASSERT_TRUE(local.Write(u"local.bin", CountingBytes(40)));
    const std::u16string base = local.Path() + platform::PathSeparator;
    const IoHandle h = Open(local.File(u"local.bin"), base.c_str());
    ASSERT_GT(h, 0);
    FileObject *object = FileObjectFromHandle(h);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->resource, nullptr);
    EXPECT_EQ(std::u16string(object->name), local.File(u"local.bin"));
    EXPECT_EQ(ReadToEnd(h), CountingBytes(40));
    EXPECT_EQ(FileClose(h), 0);
    // The base is not applied to a relative name either.
    EXPECT_EQ(Open(u"local.bin", base.c_str()), KavErrOpen);
}

TEST_F(NetworkSources, AResourceTheServerDoesNotHaveFailsTheOpen) {
    REQUIRE_SERVER(http);
    REQUIRE_SERVER(ftp);
    const IoHandle missing = Open(http->Url(u"missing.bin"));
#if defined(_WIN32)
    // WININET hands over an http error response as the resource itself; the
    // document open then finds no GIF in it.
    if (missing > 0) {
        EXPECT_EQ(FileClose(missing), 0);
    }
#else
    EXPECT_EQ(missing, KavErrOpen);
#endif
    EXPECT_EQ(Open(ftp->Url(u"missing.bin")), KavErrOpen);
    EXPECT_EQ(Open(u"http://127.0.0.1:1/nobody-listens.bin"), KavErrOpen);
}

TEST_F(NetworkSources, ACombinedUrlTooLongToKeepIsNotFetched) {
    REQUIRE_SERVER(http);
    // Longer than the object's name field, and longer than the buffer the
    // URL is combined in; neither is fetched.
    for (const size_t length : {300u, 1100u}) {
        const std::u16string leaf(length, u'a');
        EXPECT_EQ(Open(http->Url(leaf)), KavErrOpen) << length;
        EXPECT_EQ(Open(leaf, http->Url().c_str()), KavErrOpen) << length;
        EXPECT_EQ(http->Requests("/" + std::string(length, 'a')), 0) << length;
    }
}

TEST_F(NetworkSources, WritesAreRefusedWhateverAccessWasAskedFor) {
    REQUIRE_SERVER(http);
    REQUIRE_SERVER(ftp);
    for (const LocalServer *server : {http, ftp}) {
        for (const int32_t openMode : {0, 1, 2}) {
            const IoHandle h = Open(server->Url(u"counting.bin"), nullptr, openMode);
            ASSERT_GT(h, 0) << server->NarrowUrl() << " mode " << openMode;
            EXPECT_EQ(FileWrite(h, "x", 1), KavErrAccessDenied);
            EXPECT_EQ(FileWrite(h, "x", 0), KavErrAccessDenied);
            EXPECT_EQ(ReadToEnd(h), CountingBytes(ResourceSize));
            EXPECT_EQ(FileClose(h), 0);
        }
    }
}

TEST_F(NetworkSources, AResourceIsFetchedOnceAndReopenedFromTheCache) {
    REQUIRE_SERVER(http);
    SKIP_ON_WINDOWS(NoOfflineCache);
    const int before = http->Requests("/fetched.bin");
    const IoHandle first = Open(http->Url(u"fetched.bin"));
    ASSERT_GT(first, 0);
    EXPECT_EQ(http->Requests("/fetched.bin"), before + 1);
    // While a source is open the copy stays in the cache.
    const IoHandle second = Open(http->Url(u"fetched.bin"));
    ASSERT_GT(second, 0);
    EXPECT_EQ(http->Requests("/fetched.bin"), before + 1);
    EXPECT_EQ(ReadToEnd(second), CountingBytes(77));
    EXPECT_EQ(ReadToEnd(first), CountingBytes(77));
    EXPECT_EQ(FileClose(first), 0);
    EXPECT_EQ(FileClose(second), 0);
    // Once no source holds it, it is gone and fetched again.
    const IoHandle third = Open(http->Url(u"fetched.bin"));
    ASSERT_GT(third, 0);
    EXPECT_EQ(http->Requests("/fetched.bin"), before + 2);
    EXPECT_EQ(FileClose(third), 0);
}

TEST_F(NetworkSources, HttpsWithTheTestAuthorityIsVerifiedAndRead) {
    const LocalServer *https = Server(LocalServer::Kind::Https);
    REQUIRE_SERVER(https);
    SKIP_ON_WINDOWS(NoTestAuthority);
    const TrustedAuthority trust(https->AuthorityFile());
    IoHandle h = 0;
    const FileObject *object = OpenCounting(https, h);
    ASSERT_NE(object, nullptr);
    EXPECT_NE(object->resource, nullptr);
    EXPECT_EQ(ReadToEnd(h), CountingBytes(ResourceSize));
    EXPECT_EQ(FileSeek(h, 100, IoSeekStart), 100);
    EXPECT_EQ(ReadByte(h), 100);
    EXPECT_EQ(FileClose(h), 0);
}

TEST_F(NetworkSources, HttpsWithACertificateNobodyVouchesForFailsTheOpen) {
    const LocalServer *untrusted = Server(LocalServer::Kind::HttpsUntrusted);
    REQUIRE_SERVER(untrusted);
    {
        const TrustedAuthority trust(untrusted->AuthorityFile());
        EXPECT_EQ(Open(untrusted->Url(u"counting.bin")), KavErrOpen);
    }
    // Nor do the system's own authorities know it.
    EXPECT_EQ(Open(untrusted->Url(u"counting.bin")), KavErrOpen);
    EXPECT_EQ(untrusted->Requests("/counting.bin"), 0);
}

TEST_F(NetworkSources, AnFtpSourceCountsWhatItReads) {
    REQUIRE_SERVER(ftp);
    IoHandle h = 0;
    FileObject *object = OpenCounting(ftp, h);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->isFtp, 1);
    EXPECT_EQ(object->ftpPos, 0);
    EXPECT_EQ(object->ftpEnd, 0);
    EXPECT_EQ(std::u16string(object->name), ftp->Url(u"counting.bin"));
    uint8_t buffer[300];
    EXPECT_EQ(FileRead(h, buffer, sizeof buffer), 300);
    EXPECT_EQ(object->ftpPos, 300);
    EXPECT_EQ(ReadToEnd(h).size(), ResourceSize - 300);
    EXPECT_EQ(object->ftpPos, static_cast<int32_t>(ResourceSize));
    EXPECT_EQ(object->ftpEnd, 0);  // reading to the end teaches nothing
    EXPECT_EQ(FileClose(h), 0);
}

// One seek of the sequence below, then (when probe is set) a one-byte read
// that shows the position and moves it by one.
struct FtpStep {
    int32_t distance;
    int32_t method;
    int32_t result;
    int32_t ftpEnd;  // after the step
    bool probe;
};

constexpr FtpStep FtpSteps[] = {
    {50, IoSeekStart, 50, 0, false},
    {100, IoSeekCurrent, 150, 0, false},   // forward from 50
    {-100, IoSeekCurrent, 50, 0, true},    // back from 150: reopened
    {0, IoSeekCurrent, 51, 0, false},
    {0, IoSeekEnd, 1000, 1000, false},     // read to the end: the length is learnt
    {0, IoSeekStart, 0, 1000, true},       // reopened
    {-10, IoSeekEnd, 990, 1000, true},     // the learnt length, no reading to the end
    {5, IoSeekEnd, 1000, 1000, false},     // past the end stops at it
    {-5, IoSeekStart, -1, 1000, false},    // before the start: refused, the position stays
    {-2000, IoSeekCurrent, -1, 1000, false},
    {-1001, IoSeekEnd, -1, 1000, false},
    {1, IoSeekStart, 1, 1000, true},
    {1200, 9, 1000, 1000, false},          // any other method is from the start
};

TEST_F(NetworkSources, FtpSeeksReadForwardAndReopenToGoBack) {
    REQUIRE_SERVER(ftp);
    IoHandle h = 0;
    FileObject *object = OpenCounting(ftp, h);
    ASSERT_NE(object, nullptr);
    int32_t position = 0;
    for (const FtpStep &step : FtpSteps) {
        SCOPED_TRACE(::testing::Message() << "seek " << step.distance << " method " << step.method);
        EXPECT_EQ(FileSeek(h, step.distance, step.method), step.result);
        if (step.result >= 0) position = step.result;
        EXPECT_EQ(object->ftpPos, position);
        EXPECT_EQ(object->ftpEnd, step.ftpEnd);
        if (step.probe) {
            EXPECT_EQ(ReadByte(h), position % 256);
            ++position;
        }
    }
    EXPECT_EQ(FileClose(h), 0);
}

TEST_F(NetworkSources, AnFtpSeekToTheEndStaysThereWhateverDistanceFollows) {
    REQUIRE_SERVER(ftp);
    const IoHandle h = Open(ftp->Url(u"counting.bin"));
    ASSERT_GT(h, 0);
    EXPECT_EQ(FileSeek(h, 7, IoSeekEnd), static_cast<int32_t>(ResourceSize));
    uint8_t b;
    EXPECT_EQ(FileRead(h, &b, 1), 0);
    EXPECT_EQ(FileSeek(h, -1, IoSeekCurrent), static_cast<int32_t>(ResourceSize) - 1);
    EXPECT_EQ(ReadByte(h), (ResourceSize - 1) % 256);
    EXPECT_EQ(FileClose(h), 0);
}

TEST_F(NetworkSources, AnFtpSourceWhoseReopenFailsFailsItsReadsAndSeeksAndIsReleased) {
    REQUIRE_SERVER(ftp);
    IoHandle h = 0;
    FileObject *object = OpenCounting(ftp, h);
    ASSERT_NE(object, nullptr);
    uint8_t buffer[10];
    EXPECT_EQ(FileRead(h, buffer, sizeof buffer), 10);
    // The next reopen asks for a resource no server has.
    ASSERT_TRUE(StoreObjectName(object, u"ftp://127.0.0.1:1/gone.bin"));
    EXPECT_EQ(FileSeek(h, 0, IoSeekStart), -1);
    EXPECT_EQ(object->resource, nullptr);
    EXPECT_EQ(FileRead(h, buffer, sizeof buffer), -1);
    EXPECT_EQ(FileSeek(h, 0, IoSeekCurrent), -1);
    EXPECT_EQ(FileSeek(h, 0, IoSeekEnd), -1);
    EXPECT_EQ(FileWrite(h, "x", 1), KavErrAccessDenied);
    EXPECT_EQ(FileClose(h), 0);
#if UINTPTR_MAX > 0xFFFFFFFFu
    EXPECT_EQ(FileObjectFromHandle(h), nullptr);
#endif
}

}  // namespace
