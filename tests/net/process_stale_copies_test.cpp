// The private directories that downloads are copied into: a process that
// ends during a download leaves its directory behind, and the next process
// to make one removes it. A directory another live process holds, and
// anything that is not such a directory of ours, stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "fileio/fileobject.h"
#include "fileio/localfile.h"
#include "platform/process.h"
#include "support/localserver.h"
#include "support/tempdir.h"

namespace {

#if !defined(_WIN32)

// Stands for a live process of ours: makes a copy directory and holds its
// lock until it is ended, and plants beside it a symbolic link of the same
// form, to a directory holding a copy.
constexpr char Holder[] = R"(
import fcntl, os, sys, time
d = sys.argv[1]
live = os.path.join(d, "kavgif-net-live01")
os.mkdir(live, 0o700)
fd = os.open(live, os.O_RDONLY)
fcntl.flock(fd, fcntl.LOCK_EX)
os.mkdir(os.path.join(d, "elsewhere"), 0o700)
open(os.path.join(d, "elsewhere", "copy-aaaaaa"), "w").close()
os.symlink(os.path.join(d, "elsewhere"), os.path.join(d, "kavgif-net-link01"))
open(os.path.join(d, "ready"), "w").close()
parent = os.getppid()
ends = time.monotonic() + 120
while time.monotonic() < ends and os.getppid() == parent and os.path.isdir(d):
    time.sleep(0.05)
)";

constexpr auto ReadyBound = std::chrono::seconds(60);

std::vector<std::u16string> Sorted(std::vector<std::u16string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The names in tmp that are copy directories made by this process's
// service (not the fixtures, whose names are given).
size_t NewCopyDirectories(const TempDir &tmp, const std::vector<std::u16string> &known) {
    size_t count = 0;
    for (const std::u16string &name : tmp.Names()) {
        if (name.rfind(u"kavgif-net-", 0) == 0 && std::find(known.begin(), known.end(), name) == known.end()) {
            ++count;
        }
    }
    return count;
}

IoHandle Open(const std::u16string &name) { return FileOpenW(name.c_str(), 0x80000, 0x4B415656, nullptr, 0); }

#endif

TEST(StaleCopies, TheNextProcessRemovesWhatADeadOneLeft) {
#if defined(_WIN32)
    GTEST_SKIP() << "WININET keeps its downloads in the system's cache, not in a directory of ours";
#else
    TempDir root;
    ASSERT_TRUE(root.Ok());
    ASSERT_TRUE(root.Write(u"a.bin", CountingBytes(64)));
    LocalServer http(LocalServer::Kind::Http, root);
    REQUIRE_SERVER(&http);

    TempDir tmp;
    ASSERT_TRUE(tmp.Ok());
    // Left by processes that ended during a download: an empty directory,
    // and one whose copy was never unlinked.
    ASSERT_TRUE(tmp.MakeDirectory(u"kavgif-net-dead01"));
    ASSERT_TRUE(tmp.MakeDirectory(u"kavgif-net-dead02"));
    ASSERT_TRUE(tmp.Write(u"kavgif-net-dead02/copy-bbbbbb", CountingBytes(10)));
    // Not ours to remove: another file in it, or a name of another form.
    ASSERT_TRUE(tmp.MakeDirectory(u"kavgif-net-other1"));
    ASSERT_TRUE(tmp.Write(u"kavgif-net-other1/copy-cccccc", CountingBytes(10)));
    ASSERT_TRUE(tmp.Write(u"kavgif-net-other1/notes.txt", CountingBytes(10)));
    ASSERT_TRUE(tmp.MakeDirectory(u"kavgif-net-longer1"));
    const platform::ProcessId holder =
        platform::StartProcess({"/usr/bin/python3", "-c", Holder, platform::HostSystemPath(tmp.Path().c_str())});
    ASSERT_NE(holder, platform::NoProcess);
    const auto ends = std::chrono::steady_clock::now() + ReadyBound;
    while (!tmp.Exists(u"ready") && std::chrono::steady_clock::now() < ends) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(tmp.Exists(u"ready"));
    ASSERT_TRUE(platform::SetEnvironmentValue("TMPDIR", platform::HostSystemPath(tmp.Path().c_str()).c_str()));

    const std::vector<std::u16string> kept = Sorted({u"elsewhere", u"kavgif-net-link01", u"kavgif-net-live01",
                                                     u"kavgif-net-longer1", u"kavgif-net-other1", u"ready"});
    const IoHandle h = Open(http.Url(u"a.bin"));
    ASSERT_GT(h, 0);
    EXPECT_EQ(NewCopyDirectories(tmp, kept), 1u);
    EXPECT_EQ(FileClose(h), 0);
    EXPECT_EQ(Sorted(tmp.Names()), kept);
    EXPECT_EQ(Sorted(tmp.Names(u"kavgif-net-other1")), Sorted({u"notes.txt"}));
    EXPECT_EQ(tmp.Names(u"elsewhere"), std::vector<std::u16string>{u"copy-aaaaaa"});

    // Once the holder has ended, its directory is a leftover too.
    platform::StopProcess(holder);
    const IoHandle again = Open(http.Url(u"a.bin"));
    ASSERT_GT(again, 0);
    EXPECT_EQ(FileClose(again), 0);
    EXPECT_EQ(Sorted(tmp.Names()),
              Sorted({u"elsewhere", u"kavgif-net-link01", u"kavgif-net-longer1", u"kavgif-net-other1", u"ready"}));
    platform::SetEnvironmentValue("TMPDIR", nullptr);
#endif
}

}  // namespace
