// Downloads are copied into the private directory that this process made
// and holds, through its descriptor: a directory renamed away, and its path
// made to lead elsewhere, changes nothing about where the copies go.
#include <gtest/gtest.h>

#include "abi/errors.h"
#include "fileio/fileobject.h"
#include "fileio/localfile.h"
#include "platform/process.h"
#include "support/localserver.h"
#include "support/netsource.h"
#include "support/tempdir.h"

#if !defined(_WIN32)
#include <stdio.h>
#include <unistd.h>
#endif

namespace {

TEST(CopyDirectory, CopiesGoWhereTheHeldDirectoryIsNotWhereItsPathLeads) {
#if defined(_WIN32)
    GTEST_SKIP() << "WININET keeps its downloads in the system's cache, not in a directory of ours";
#else
    TempDir root;
    ASSERT_TRUE(root.Write(u"a.bin", CountingBytes(64)));
    ASSERT_TRUE(root.Write(u"b.bin", CountingBytes(99)));
    LocalServer http(LocalServer::Kind::Http, root);
    REQUIRE_SERVER(&http);
    TempDir tmp;
    ASSERT_TRUE(platform::SetEnvironmentValue("TMPDIR", platform::HostSystemPath(tmp.Path().c_str()).c_str()));

    // The first download makes the directory, which the open source keeps.
    const IoHandle first = OpenSource(http.Url(u"a.bin"));
    ASSERT_GT(first, 0);
    std::u16string made;
    for (const std::u16string &name : tmp.Names()) {
        if (name.rfind(u"kavgif-net-", 0) == 0) made = name;
    }
    ASSERT_FALSE(made.empty());
    // Its path now leads nowhere: a dangling link where it was.
    ASSERT_EQ(rename(tmp.NarrowFile(made).c_str(), tmp.NarrowFile(u"moved").c_str()), 0);
    ASSERT_EQ(symlink(tmp.NarrowFile(u"nowhere").c_str(), tmp.NarrowFile(made).c_str()), 0);

    const IoHandle second = OpenSource(http.Url(u"b.bin"));
    ASSERT_GT(second, 0);
    EXPECT_EQ(ReadToEnd(second), CountingBytes(99));
    EXPECT_EQ(ReadToEnd(first), CountingBytes(64));
    EXPECT_FALSE(tmp.Exists(u"nowhere"));
    // The copies are unlinked as soon as they are made.
    EXPECT_TRUE(tmp.Names(u"moved").empty());
    EXPECT_EQ(FileClose(second), 0);
    EXPECT_EQ(FileClose(first), 0);
    platform::SetEnvironmentValue("TMPDIR", nullptr);
#endif
}

}  // namespace
