// The prefix table with the real memory I/O library: which names it takes,
// and the life of "mem:" objects through the built-in operations. The row
// is loaded by whichever test first uses it; every test sees it usable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abi/errors.h"
#include "fileio/builtin.h"
#include "fileio/fileobject.h"
#include "fileio/localfile.h"
#include "fileio/prefix.h"
#include "memio/vedorod_ext.h"

namespace {

// Checks which names the prefix table routes to the memory I/O library and how objects there
// behave under the built-in file operations. The first tests look at the matching and at the
// table's rows. The object tests then drive handles through the File functions or the built-in
// tables and compare with what the library itself holds, so both ends of the route are seen. Their
// fixture gives each test its own object name and checks that the library's open count returns to
// its starting value.
constexpr int32_t GifFormat = 0x80000;
constexpr int32_t IoCode = 0x4B415656;  // 'KAVV'
constexpr int32_t ReadWrite = 2;

struct NameCase {
    const char16_t *name;
    bool routed;
};

// Googletest finds this by argument lookup, so it must stay in the namespace of NameCase. Without
// it a failing case would be shown as raw bytes.
void PrintTo(const NameCase &c, std::ostream *os) {
    *os << ::testing::PrintToString(c.name) << (c.routed ? ", routed" : ", not routed");
}

class PrefixMatch : public ::testing::TestWithParam<NameCase> {};

TEST_P(PrefixMatch, OnlyNamesBeginningWithTheExactPrefix) {
    const NameCase c = GetParam();
    EXPECT_EQ(MatchIoDriver(c.name) == &ioDriverTable[0], c.routed);
    // Together with the line above, this leaves two possible answers, the first row or null; the
    // end row is never handed out as a match.
    EXPECT_EQ(MatchIoDriver(c.name) == nullptr, !c.routed);
    // A new object for each name means that a driver seen below was set by this very lookup, which
    // records the row in the object it is given.
    FileObject *object = NewFileObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(FindIoDriver(object, c.name) != nullptr, c.routed);
    EXPECT_EQ(object->driver != nullptr, c.routed);
    ReleaseFileObject(object);
}

INSTANTIATE_TEST_SUITE_P(Names, PrefixMatch,
                         ::testing::Values(NameCase{u"mem:x", true}, NameCase{u"mem:", true},
                                           NameCase{u"mem:dir/a.gif", true}, NameCase{u"MEM:x", false},
                                           NameCase{u"Mem:x", false}, NameCase{u"memo.gif", false},
                                           NameCase{u"x/mem:y", false}, NameCase{u"mem", false},
                                           NameCase{u"me", false}, NameCase{u"", false},
                                           NameCase{u" mem:x", false}, NameCase{u"file://mem:x", false}));

TEST(PrefixTable, HoldsOneRowAndTheEnd) {
    EXPECT_EQ(std::u16string(ioDriverTable[0].prefix), u"mem:");
    EXPECT_EQ(std::u16string(ioDriverTable[0].library), u"vedorod");
    // The null prefix marks the end of the table.
    EXPECT_EQ(ioDriverTable[1].prefix, nullptr);
    EXPECT_EQ(ioDriverTable[1].library, nullptr);
}

TEST(PrefixTable, MemRowHoldsTheLibrarysOwnTable) {
    // The lookup also works without an object to record the row in, and the row it returns has its
    // library loaded.
    IoDriverEntry *row = FindIoDriver(nullptr, u"mem:");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->loadFailed, 0);
    EXPECT_NE(row->module, nullptr);
    // The pointers are compared, so the row must refer to the library's table itself and not to a
    // copy of it.
    EXPECT_EQ(row->table, RIOGetIOFuncsW());
    // Once used, the row keeps its library.
    EXPECT_FALSE(IoDriverUseLibraryForTesting(u"mem:", u"other"));
    EXPECT_EQ(std::u16string(row->library), u"vedorod");
    EXPECT_FALSE(IoDriverUseLibraryForTesting(u"nope:", u"other"));
}

// "mem:prefix-" and the running test's name.
std::u16string ObjectName() {
    // The test's name is known only while a test runs, which holds for fixture members. Test names
    // are ASCII, so widening them character by character is enough.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return u"mem:prefix-" + std::u16string(test.begin(), test.end());
}

// One "mem:" object per test, removed again.
class MemObjects : public ::testing::Test {
protected:
    void TearDown() override {
        // The result is ignored because a test may have removed its object already.
        FileRemoveW(name.c_str(), 0);
        EXPECT_EQ(VedorodOpenCount(), openAtStart);
    }
    // A negative size becomes an empty vector, so a missing object and an empty one look alike
    // here. Objects must fit the 64 bytes; those in these tests have at most 7.
    std::vector<uint8_t> Held() const {
        std::vector<uint8_t> bytes(64);
        const int32_t size = VedorodGet(name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()));
        bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
        return bytes;
    }
    std::u16string name = ObjectName();
    int32_t openAtStart = VedorodOpenCount();
};

TEST_F(MemObjects, CreatedWrittenPositionedReadAndReopened) {
    const IoHandle h = FileCreateW(name.c_str(), GifFormat, IoCode, nullptr, 0);
    ASSERT_GT(h, 0);
    FileObject *object = FileObjectFromHandle(h);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->driver, &ioDriverTable[0]);
    // The library's handle is kept inside the object; callers hold only the outer one.
    EXPECT_GT(object->driverHandle, 0);
    // The prefix stays part of the kept name.
    EXPECT_EQ(std::u16string(object->name), name);
    EXPECT_EQ(FileWrite(h, "GIF89a", 6), 0);
    EXPECT_EQ(FileSeek(h, 3, IoSeekStart), 3);
    // Offsets 3 and 4 of "GIF89a" hold "89", so this turns the text into "GIF87a" without changing
    // its length of 6.
    EXPECT_EQ(FileWrite(h, "87", 2), 0);
    EXPECT_EQ(FileSeek(h, 0, IoSeekEnd), 6);
    EXPECT_EQ(FileSeek(h, -6, IoSeekCurrent), 0);
    char buffer[8] = {};
    EXPECT_EQ(FileRead(h, buffer, 8), 6);
    EXPECT_EQ(std::string(buffer, 6), "GIF87a");
    EXPECT_EQ(FileRead(h, buffer, 8), 0);
    EXPECT_EQ(FileClose(h), 0);
    EXPECT_EQ(Held(), std::vector<uint8_t>({'G', 'I', 'F', '8', '7', 'a'}));

    const IoHandle again = FileOpenW(name.c_str(), GifFormat, IoCode, nullptr, ReadWrite);
    ASSERT_GT(again, 0);
    EXPECT_EQ(FileSeek(again, 0, IoSeekEnd), 6);
    // Opening again keeps the bytes, and the write at the end, offset 6, makes 7 of them.
    EXPECT_EQ(FileWrite(again, ";", 1), 0);
    EXPECT_EQ(FileClose(again), 0);
    EXPECT_EQ(Held().size(), 7u);
}

TEST_F(MemObjects, BytesPutByTheHostAreReadThroughTheNarrowTable) {
    ASSERT_EQ(VedorodPut(name.c_str(), "abc", 3), 0);
    std::string narrow(name.begin(), name.end());
    const IoHandle h = BuiltinIoTableA.open(narrow.c_str(), GifFormat, IoCode, nullptr, 0);
    ASSERT_GT(h, 0);
    EXPECT_NE(FileObjectFromHandle(h)->driver, nullptr);
    char buffer[4] = {};
    // Three of the four bytes are filled, and the zero left in the last ends the string compared
    // below.
    EXPECT_EQ(BuiltinIoTableA.read(h, buffer, 4), 3);
    EXPECT_EQ(std::string(buffer), "abc");
    // Opened for reading, the library refuses a write with its own code.
    EXPECT_EQ(BuiltinIoTableA.write(h, "x", 1), KavErrAccessDenied);
    EXPECT_EQ(BuiltinIoTableW.close(h), 0);
}

TEST_F(MemObjects, FailuresOfTheLibraryBecomeTheRoutesCodes) {
    platform::SetLastSystemError(0);
    // The library says "not found"; open reports its own failure.
    EXPECT_EQ(FileOpenW(name.c_str(), GifFormat, IoCode, nullptr, 0), KavErrOpen);
    EXPECT_EQ(FileRemoveW(name.c_str(), 0), KavErrNotFound);  // remove passes the code on
    const IoHandle h = FileCreateW(name.c_str(), GifFormat, IoCode, nullptr, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(FileClose(h), 0);
    // Create only when new: the library's refusal is not passed on.
    EXPECT_EQ(FileCreateW(name.c_str(), GifFormat, IoCode, nullptr, 0x8000), KavErrCreate);
    EXPECT_EQ(FileRemoveW(name.c_str(), 0), 0);
    EXPECT_EQ(VedorodGet(name.c_str(), nullptr, 0), KavErrNotFound);
}

TEST_F(MemObjects, NameAloneAfterThePrefixIsAnObjectToo) {
    // Changing the member rather than using a local name lets Held and TearDown work on this
    // object too.
    name = u"mem:";
    const IoHandle h = FileCreateW(name.c_str(), GifFormat, IoCode, nullptr, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(FileWrite(h, "z", 1), 0);
    EXPECT_EQ(FileClose(h), 0);
    EXPECT_EQ(Held(), std::vector<uint8_t>({'z'}));
}

}  // namespace
