// The memory I/O library on its own, through the table it hands out and the
// calls a host uses to put bytes in and take them out.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <thread>
#include <vector>

#include "abi/errors.h"
#include "memio/vedorod_ext.h"

namespace {

// Exercises an in-memory object store from two sides: a table of handle-based calls, and host
// calls that put, get, clear and count directly. Tests change an object through one side and often
// check it through the other. Objects are found by name in a store that outlives a single test, so
// the fixture gives each test its own name prefix and removes those names afterwards. It also
// compares the number of open handles with the number at the start, so a test that leaves one open
// fails in teardown.
constexpr int32_t ReadOnly = 0, WriteOnly = 1, ReadWrite = 2;

class Memio : public ::testing::Test {
protected:
    void TearDown() override {
        // The result is ignored: a test may have removed or cleared the object already, or never
        // created it.
        for (const std::u16string &n : made) io.remove(n.c_str(), 0);
        EXPECT_EQ(VedorodOpenCount(), openAtStart);
    }
    // A name of this test, removed when it ends.
    const char16_t *Name(const std::u16string &leaf) {
        // Widening char by char is enough because test names are plain ASCII. In
        // NamesAreTakenWholeAndExactly the leaf "x" becomes
        // "mem:memio/NamesAreTakenWholeAndExactly/x".
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        made.push_back(u"mem:memio/" + std::u16string(test.begin(), test.end()) + u"/" + leaf);
        return made.back().c_str();
    }
    // Asks for the size with a null buffer, then copies. An error on the first call gives an empty
    // buffer, but the second call then returns that error instead of 0, so a missing object fails
    // the check and is not taken for an empty one.
    std::vector<uint8_t> Held(const char16_t *name) {
        std::vector<uint8_t> bytes(VedorodGet(name, nullptr, 0) > 0 ? VedorodGet(name, nullptr, 0) : 0);
        EXPECT_EQ(VedorodGet(name, bytes.data(), static_cast<uint32_t>(bytes.size())),
                  static_cast<int32_t>(bytes.size()));
        return bytes;
    }

    const IoFunctionTable &io = *RIOGetIOFuncsW();
    std::list<std::u16string> made;  // names stay where they are as more are made
    int32_t openAtStart = VedorodOpenCount();
};

TEST_F(Memio, TableIsAWideTableWithEveryOperation) {
    EXPECT_EQ(io.version, 4u);
    EXPECT_NE(io.create, nullptr);
    EXPECT_NE(io.remove, nullptr);
    EXPECT_NE(io.open, nullptr);
    EXPECT_NE(io.close, nullptr);
    EXPECT_NE(io.write, nullptr);
    EXPECT_NE(io.read, nullptr);
    EXPECT_NE(io.seek, nullptr);
    EXPECT_EQ(io.extra, 0u);
    EXPECT_EQ(RIOGetIOFuncsW(), &io);  // the same table every time
}

TEST_F(Memio, ObjectsBehaveAsFiles) {
    const char16_t *a = Name(u"a");
    const IoHandle h = io.create(a, 0x80000, 0, nullptr, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(io.write(h, "hello", 5), 0);
    EXPECT_EQ(io.seek(h, 8, IoSeekStart), 8);
    EXPECT_EQ(io.write(h, "!", 1), 0);  // the gap reads as zeros
    EXPECT_EQ(Held(a), std::vector<uint8_t>({'h', 'e', 'l', 'l', 'o', 0, 0, 0, '!'}));
    // The object is 9 bytes long, so -4 from the end is position 5, and the read below gets the 4
    // bytes from there.
    EXPECT_EQ(io.seek(h, -4, IoSeekEnd), 5);
    char buffer[16] = {};
    EXPECT_EQ(io.read(h, buffer, 16), 4);
    EXPECT_EQ(io.read(h, buffer, 16), 0);
    EXPECT_EQ(io.seek(h, 100, IoSeekCurrent), 109);  // past the end is a position, as in a file
    EXPECT_EQ(io.read(h, buffer, 16), 0);
    // 109 - 110 is -1; a position before the start is refused.
    EXPECT_EQ(io.seek(h, -110, IoSeekCurrent), KavErrSeek);
    EXPECT_EQ(io.seek(h, 0, IoSeekCurrent), 109);  // a refused seek moves nothing
    EXPECT_EQ(io.seek(h, 0, 3), KavErrInvalidParameter);
    EXPECT_EQ(io.close(h), 0);
    EXPECT_EQ(io.close(h), KavErrInvalidHandle);
    EXPECT_EQ(io.read(h, buffer, 1), KavErrInvalidHandle);
    // Handle 0 counts as nothing to close, unlike a handle that has been closed already.
    EXPECT_EQ(io.close(0), 0);
}

TEST_F(Memio, OpenModesGiveTheirAccess) {
    const char16_t *a = Name(u"a");
    ASSERT_EQ(VedorodPut(a, "abc", 3), 0);
    char buffer[4] = {};
    // The extra 0x10 does not change the access: writing through this handle is still denied
    // below.
    const IoHandle r = io.open(a, 0, 0, nullptr, ReadOnly | 0x10);
    const IoHandle w = io.open(a, 0, 0, nullptr, WriteOnly);
    const IoHandle rw = io.open(a, 0, 0, nullptr, 3);
    ASSERT_GT(r, 0);
    ASSERT_GT(w, 0);
    ASSERT_GT(rw, 0);
    EXPECT_NE(r, w);
    EXPECT_EQ(io.write(r, "x", 1), KavErrAccessDenied);
    EXPECT_EQ(io.read(w, buffer, 1), KavErrAccessDenied);
    EXPECT_EQ(io.write(w, "X", 1), 0);
    // Handles on one object share its bytes but not their positions.
    EXPECT_EQ(io.read(rw, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "Xbc");
    // This handle is still at position 0. If it shared the position of rw, now at the end of the 3
    // bytes, the read would return 0.
    EXPECT_EQ(io.read(r, buffer, 1), 1);
    for (IoHandle h : {r, w, rw}) EXPECT_EQ(io.close(h), 0);
    EXPECT_EQ(io.open(Name(u"missing"), 0, 0, nullptr, ReadWrite), KavErrNotFound);
}

TEST_F(Memio, CreateReplacesUnlessOnlyNewIsAsked) {
    const char16_t *a = Name(u"a");
    ASSERT_EQ(VedorodPut(a, "old", 3), 0);
    const IoHandle reader = io.open(a, 0, 0, nullptr, ReadOnly);
    ASSERT_GT(reader, 0);
    // With 0x8000 an existing name is an error, and the size check after it shows that the refused
    // create left the old bytes alone.
    EXPECT_EQ(io.create(a, 0, 0, nullptr, 0x8000), KavErrCreate);
    EXPECT_EQ(Held(a).size(), 3u);
    const IoHandle h = io.create(a, 0, 0, nullptr, 0);
    ASSERT_GT(h, 0);
    // The create emptied the existing object in place, which is why the handle opened earlier
    // reads nothing below.
    EXPECT_TRUE(Held(a).empty());
    char buffer[4];
    EXPECT_EQ(io.read(reader, buffer, 4), 0);  // the open handle sees it replaced
    EXPECT_EQ(io.close(h), 0);
    // A read-only create hands out a handle that cannot write.
    const IoHandle ro = io.create(Name(u"ro"), 0, 0, nullptr, 0x0001);
    ASSERT_GT(ro, 0);
    EXPECT_EQ(io.write(ro, "x", 1), KavErrAccessDenied);
    EXPECT_EQ(io.close(ro), 0);
    EXPECT_EQ(io.close(reader), 0);
}

TEST_F(Memio, NamesAreTakenWholeAndExactly) {
    const char16_t *lower = Name(u"x");
    const char16_t *upper = Name(u"X");
    // The different lengths tell the objects apart: if case were ignored, the second put would
    // replace the first and both sizes would be 2.
    ASSERT_EQ(VedorodPut(lower, "1", 1), 0);
    ASSERT_EQ(VedorodPut(upper, "22", 2), 0);
    EXPECT_EQ(VedorodGet(lower, nullptr, 0), 1);
    EXPECT_EQ(VedorodGet(upper, nullptr, 0), 2);
    std::u16string bare(lower);
    bare.erase(0, 4);  // without "mem:" it is another name
    EXPECT_EQ(VedorodGet(bare.c_str(), nullptr, 0), KavErrNotFound);
}

TEST_F(Memio, RemovedObjectsStayReadableThroughOpenHandles) {
    const char16_t *a = Name(u"a");
    ASSERT_EQ(VedorodPut(a, "keep", 4), 0);
    const IoHandle h = io.open(a, 0, 0, nullptr, ReadOnly);
    ASSERT_GT(h, 0);
    // Removing takes away the name at once, while the bytes last as long as a handle holds them.
    EXPECT_EQ(io.remove(a, 0), 0);
    EXPECT_EQ(io.remove(a, 0), KavErrNotFound);
    EXPECT_EQ(io.open(a, 0, 0, nullptr, ReadOnly), KavErrNotFound);
    char buffer[4];
    EXPECT_EQ(io.read(h, buffer, 4), 4);
    EXPECT_EQ(io.close(h), 0);
}

TEST_F(Memio, ClearRemovesEveryObjectButNotWhatHandlesHold) {
    const char16_t *a = Name(u"a");
    const char16_t *b = Name(u"b");
    ASSERT_EQ(VedorodPut(a, "1", 1), 0);
    ASSERT_EQ(VedorodPut(b, "2", 1), 0);
    const IoHandle h = io.open(b, 0, 0, nullptr, ReadOnly);
    ASSERT_GT(h, 0);
    // This is not limited to the names of this test, so nothing else in the process may rely on
    // stored objects while it runs.
    VedorodClear();
    EXPECT_EQ(VedorodGet(a, nullptr, 0), KavErrNotFound);
    EXPECT_EQ(VedorodGet(b, nullptr, 0), KavErrNotFound);
    char c = 0;
    EXPECT_EQ(io.read(h, &c, 1), 1);
    EXPECT_EQ(c, '2');
    EXPECT_EQ(io.close(h), 0);
}

TEST_F(Memio, HostCallsCheckTheirArguments) {
    const char16_t *a = Name(u"a");
    EXPECT_EQ(VedorodPut(nullptr, "x", 1), KavErrInvalidParameter);
    // Null data is refused only with a length above zero; the same holds for the table's write
    // below.
    EXPECT_EQ(VedorodPut(a, nullptr, 1), KavErrInvalidParameter);
    EXPECT_EQ(VedorodPut(a, nullptr, 0), 0);  // an empty object
    EXPECT_EQ(VedorodGet(a, nullptr, 0), 0);
    EXPECT_EQ(VedorodGet(nullptr, nullptr, 0), KavErrInvalidParameter);
    ASSERT_EQ(VedorodPut(a, "abcdef", 6), 0);
    char buffer[4] = {'-', '-', '-', '-'};
    EXPECT_EQ(VedorodGet(a, buffer, 3), 6);  // the size, with only what fits copied
    // The fourth byte is still '-', so nothing was written past the capacity of 3.
    EXPECT_EQ(std::string(buffer, 4), "abc-");
    EXPECT_EQ(io.create(nullptr, 0, 0, nullptr, 0), KavErrCreate);
    EXPECT_EQ(io.open(nullptr, 0, 0, nullptr, 0), KavErrOpen);
    EXPECT_EQ(io.remove(nullptr, 0), KavErrDelete);
    const IoHandle h = io.open(a, 0, 0, nullptr, ReadWrite);
    ASSERT_GT(h, 0);
    EXPECT_EQ(io.write(h, nullptr, 1), KavErrInvalidParameter);
    EXPECT_EQ(io.read(h, nullptr, 1), KavErrInvalidParameter);
    EXPECT_EQ(io.write(h, nullptr, 0), 0);
    // No position at or past 2^31: the write is refused whole.
    EXPECT_EQ(io.seek(h, 0x7FFFFFFF, IoSeekStart), 0x7FFFFFFF);
    EXPECT_EQ(io.write(h, "x", 1), KavErrDiskFull);
    EXPECT_EQ(io.seek(h, 1, IoSeekCurrent), KavErrSeek);
    // The refused write did not stretch the object up to the position sought.
    EXPECT_EQ(VedorodGet(a, nullptr, 0), 6);
    EXPECT_EQ(io.close(h), 0);
}

TEST_F(Memio, ThreadsWorkOnTheirOwnObjectsAtOnce) {
    constexpr int Threads = 6;
    constexpr int Rounds = 50;
    std::vector<const char16_t *> names;
    // All names are made before a thread starts, because Name appends to a list that has no lock.
    for (int t = 0; t < Threads; ++t) names.push_back(Name(std::u16string(1, static_cast<char16_t>(u'a' + t))));
    // Each worker changes only its own element, so the counts need no lock; they are read after
    // the join.
    std::vector<int> failures(Threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        // The thread number is captured by value, since the loop goes on changing it while workers
        // run.
        workers.emplace_back([&, t] {
            for (int round = 0; round < Rounds; ++round) {
                const IoHandle h = io.create(names[t], 0, 0, nullptr, 0);
                // The value wraps at 256: thread 5 in round 6 gives 250 + 6 = 256, stored as 0.
                // The final check casts in the same way, so thread 5 must end with 299 - 256 = 43.
                const uint8_t byte = static_cast<uint8_t>(t * Rounds + round);
                uint8_t back = 0;
                // The order matters: the write leaves the position at 1, so the handle must go
                // back to 0 before it can read its byte.
                if (h <= 0 || io.write(h, &byte, 1) != 0 || io.seek(h, 0, IoSeekStart) != 0 ||
                    io.read(h, &back, 1) != 1 || back != byte || io.close(h) != 0) {
                    ++failures[t];
                }
                // Everyone also reads a shared count of open handles.
                if (VedorodOpenCount() < 0) ++failures[t];
            }
        });
    }
    for (std::thread &w : workers) w.join();
    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(failures[t], 0) << t;
        EXPECT_EQ(Held(names[t]), std::vector<uint8_t>({static_cast<uint8_t>(t * Rounds + Rounds - 1)}));
    }
}

}  // namespace
