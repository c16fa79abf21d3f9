// The seven call wrappers: which name form each table version receives, and
// that every other argument and every result passes unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fileio/iowrappers.h"

namespace {

// What the last name operation received.
struct Received {
    // Kept to compare addresses, not to read through later: a narrow copy need not outlive the
    // call, so its text is saved in narrowName meanwhile.
    const void *name = nullptr;
    std::string narrowName;  // the name read as narrow text, when it was
    // flagsOrMode takes create's flags or open's mode, since CaptureOpen records through
    // CaptureCreate.
    int32_t fileFormat = 0, ioCode = 0, flagsOrMode = 0, removeArg = 0;
    const void *baseLocation = nullptr;
    int calls = 0;
};
// The table holds plain function pointers with no context argument, so the capturing functions
// leave what they got here; the fixture resets it before each test.
Received received;
// Has to match the table's version before a name operation runs, because Capture can't tell from
// the pointer which form the name has.
bool receivesWide = false;  // how the capturing table reads names
constexpr int32_t CapturedResult = 4321;

void Capture(const void *name) {
    ++received.calls;
    received.name = name;
    // UTF-16 text is not read as char: "dir/pic.gif" has a zero byte in every unit, so the string
    // would end after at most one character.
    received.narrowName = receivesWide ? std::string() : std::string(static_cast<const char *>(name));
}

IoHandle KAV_CALL CaptureCreate(const void *name, int32_t format, int32_t code, const void *base, int32_t flags) {
    Capture(name);
    received.fileFormat = format, received.ioCode = code, received.baseLocation = base;
    received.flagsOrMode = flags;
    return CapturedResult;
}
// The added 1 makes open return 4322 where create returns 4321, so a wrapper that called the wrong
// entry would show in the result.
IoHandle KAV_CALL CaptureOpen(const void *name, int32_t format, int32_t code, const void *base, int32_t mode) {
    return CaptureCreate(name, format, code, base, mode) + 1;
}
int32_t KAV_CALL CaptureRemove(const void *name, int32_t arg) {
    Capture(name);
    received.removeArg = arg;
    return -4524;
}
// In the four handle operations 77 is the handle that gets the telling result; another handle gets
// a different one, which shows whether the argument arrived.
int32_t KAV_CALL CaptureClose(IoHandle h) { return h == 77 ? -4507 : 0; }
// Gives -4509 only when handle, bytes and count all arrive intact.
int32_t KAV_CALL CaptureWrite(IoHandle h, const void *buffer, uint32_t count) {
    return h == 77 && count == 3 && std::memcmp(buffer, "abc", 3) == 0 ? -4509 : 0;
}
// Returns 2 even when more was asked for, so a short read must come back as it is; counts below 2
// are refused before the copy.
int32_t KAV_CALL CaptureRead(IoHandle h, void *buffer, uint32_t count) {
    if (h != 77 || count < 2) return -1;
    std::memcpy(buffer, "xy", 2);
    return 2;
}
// The result depends on the distance, so a lost sign or value shows: -10 from the end gives -11.
int32_t KAV_CALL CaptureSeek(IoHandle h, int32_t distance, int32_t method) {
    return h == 77 && method == IoSeekEnd ? distance - 1 : -4517;
}

IoFunctionTable CaptureTable(uintptr_t version) {
    IoFunctionTable t;
    t.version = version;
    t.create = CaptureCreate;
    t.remove = CaptureRemove;
    t.open = CaptureOpen;
    t.close = CaptureClose;
    t.write = CaptureWrite;
    t.read = CaptureRead;
    t.seek = CaptureSeek;
    return t;
}

// For 0x10004 the low half is 4, hence wide; for 0x40000 it is 0, hence narrow, although a 4
// stands in the high half.
struct VersionCase {
    uintptr_t version;
    bool wide;
};

void PrintTo(const VersionCase &c, std::ostream *os) { *os << "version " << c.version << (c.wide ? ", wide" : ", narrow"); }

class IoWrapperNames : public ::testing::TestWithParam<VersionCase> {
protected:
    // The globals are set before the test body makes its call, so no count or name from an earlier
    // case remains.
    void SetUp() override {
        received = Received();
        receivesWide = GetParam().wide;
        table = CaptureTable(GetParam().version);
    }
    // A wide table gets the caller's text itself; a narrow one a copy.
    void ExpectName(const char16_t *passed, const char *narrow) {
        // Exactly one call is expected, so a wrapper that reached the table twice would fail here.
        EXPECT_EQ(received.calls, 1);
        if (GetParam().wide) {
            EXPECT_EQ(received.name, static_cast<const void *>(passed));
        } else {
            EXPECT_NE(received.name, static_cast<const void *>(passed));
            EXPECT_EQ(received.narrowName, narrow);
        }
    }
    IoFunctionTable table;
    const char16_t *const name = u"dir/pic.gif";
    const char base[8] = "http:x";  // handed through untouched, whatever its form
};

TEST_P(IoWrapperNames, CreateConvertsOnlyTheName) {
    EXPECT_EQ(IoCreate(table, name, 0x80000, 0x4B415656, base, 0x8001), CapturedResult);
    ExpectName(name, "dir/pic.gif");
    EXPECT_EQ(received.baseLocation, static_cast<const void *>(base));
    EXPECT_EQ(received.fileFormat, 0x80000);
    EXPECT_EQ(received.ioCode, 0x4B415656);
    EXPECT_EQ(received.flagsOrMode, 0x8001);
}

TEST_P(IoWrapperNames, OpenConvertsOnlyTheName) {
    EXPECT_EQ(IoOpen(table, name, 7, 8, nullptr, 0x32), CapturedResult + 1);
    ExpectName(name, "dir/pic.gif");
    EXPECT_EQ(received.baseLocation, nullptr);
    EXPECT_EQ(received.flagsOrMode, 0x32);
}

TEST_P(IoWrapperNames, RemoveConvertsTheName) {
    EXPECT_EQ(IoRemove(table, name, 99), -4524);
    ExpectName(name, "dir/pic.gif");
    EXPECT_EQ(received.removeArg, 99);
}

// Only the low 16 bits of the version word count.
INSTANTIATE_TEST_SUITE_P(Versions, IoWrapperNames,
                         ::testing::Values(VersionCase{4, true}, VersionCase{0x10004, true},
                                           VersionCase{3, false}, VersionCase{0x10003, false},
                                           VersionCase{5, false}, VersionCase{0, false},
                                           VersionCase{0x40000, false}));

// Version 3 suffices, as these operations carry no name to convert. Handles 5 and 78 and the seek
// from the start take the other branches, so both outcomes of close, read and seek are seen to
// pass through.
TEST(IoWrappers, HandleOperationsPassArgumentsAndResultsUnchanged) {
    const IoFunctionTable table = CaptureTable(3);
    char buffer[4] = {};
    EXPECT_EQ(IoClose(table, 77), -4507);
    EXPECT_EQ(IoClose(table, 5), 0);
    EXPECT_EQ(IoWrite(table, 77, "abc", 3), -4509);
    EXPECT_EQ(IoRead(table, 77, buffer, 4), 2);
    EXPECT_EQ(std::string(buffer, 2), "xy");
    EXPECT_EQ(IoRead(table, 78, buffer, 4), -1);
    EXPECT_EQ(IoSeek(table, 77, -10, IoSeekEnd), -11);
    EXPECT_EQ(IoSeek(table, 77, 10, IoSeekStart), -4517);
}

}  // namespace
