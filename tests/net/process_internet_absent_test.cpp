// A process whose internet service cannot be loaded: the first URL that
// needs it records that once, and from then on no open tries the network,
// even once the service could be had again. Local files open as before.
#include <gtest/gtest.h>

#include "abi/errors.h"
#include "abi/netfailure.h"
#include "fileio/fileobject.h"
#include "fileio/localfile.h"
#include "fileio/network.h"
#include "platform/internet.h"
#include "support/localserver.h"
#include "support/tempdir.h"

namespace {

#if defined(_WIN32)
constexpr char MissingLibrary[] = "kavgif-no-such-internet.dll";
#else
constexpr char MissingLibrary[] = "libkavgif-no-such-internet.so.4";
#endif

IoHandle Open(const std::u16string &name, const char16_t *base = nullptr) {
    return FileOpenW(name.c_str(), 0x80000, 0x4B415656, base, 0);
}

TEST(InternetAbsent, OneFailedLoadKeepsEveryLaterOpenOffTheNetwork) {
    TempDir root;
    ASSERT_TRUE(root.Ok());
    ASSERT_TRUE(root.Write(u"a.bin", CountingBytes(64)));
    LocalServer http(LocalServer::Kind::Http, root);
    REQUIRE_SERVER(&http);
    ASSERT_FALSE(InternetUnavailable());

    platform::InternetUseLibraryForTesting(MissingLibrary);
    EXPECT_EQ(Open(http.Url(u"a.bin")), KavErrOpen);
    EXPECT_TRUE(InternetUnavailable());
    EXPECT_EQ(LastNetworkFailure(), NetFailureNoService);

    // The service is there again, but nothing tries it any more.
    platform::InternetUseLibraryForTesting("");
    EXPECT_EQ(Open(http.Url(u"a.bin")), KavErrOpen);
    EXPECT_EQ(Open(u"a.bin", http.Url().c_str()), KavErrOpen);
    EXPECT_EQ(LastNetworkFailure(), NetFailureNoService);
    EXPECT_TRUE(InternetUnavailable());
    EXPECT_EQ(http.Requests("/a.bin"), 0);

    // Local names open as ever, with or without a base location.
    const IoHandle h = Open(root.File(u"a.bin"), http.Url().c_str());
    ASSERT_GT(h, 0);
    FileObject *object = FileObjectFromHandle(h);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->internetModule, nullptr);
    EXPECT_EQ(object->resource, nullptr);
    uint8_t buffer[100];
    EXPECT_EQ(FileRead(h, buffer, sizeof buffer), 64);
    EXPECT_EQ(FileClose(h), 0);
}

}  // namespace
