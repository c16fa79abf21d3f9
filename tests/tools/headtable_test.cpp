// The table info puts in front of a document's to keep the header bytes
// (and the global colour table after them) the driver reads: whatever the reads and seeks of the first file opened,
// it keeps exactly the bytes from the file's start that reads brought, in
// order and without a hole, and nothing of another handle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "abi/entrytable.h"
#include "abi/iotable.h"
#include "abi/tags.h"
#include "io/headtable.h"
#include "loader/hostdriver.h"
#include "support/tempdir.h"

namespace {

enum class Op { Read, SeekTo };
struct Step {
    Op op;
    int32_t value;  // bytes to read, or the position to seek to
};
struct HeadCase {
    const char *name;
    std::vector<Step> steps;
    size_t kept;  // bytes of the file's start the head then holds
};

void PrintTo(const HeadCase &c, std::ostream *os) { *os << c.name; }

const HeadCase HeadCases[] = {
    {"HeaderInTwoReads", {{Op::Read, 6}, {Op::Read, 7}}, GifHeaderSize},
    {"OneLongRead", {{Op::Read, 40}}, 40},
    {"NoMoreThanTheLargestTable", {{Op::Read, 500}, {Op::Read, 500}}, KeptHeadSize},
    {"ReadPastTheStartFirst", {{Op::SeekTo, 20}, {Op::Read, 5}, {Op::SeekTo, 0}, {Op::Read, 13}}, GifHeaderSize},
    {"ASkipLeavesNoHole", {{Op::Read, 4}, {Op::SeekTo, 10}, {Op::Read, 10}}, 4},
    {"RereadStartKeepsTheFirst", {{Op::Read, 8}, {Op::SeekTo, 2}, {Op::Read, 3}, {Op::Read, 10}}, 15},
    // Where a failed seek left the file is not known: reads are not kept
    // until a seek says where they land.
    {"AFailedSeekStopsIt", {{Op::Read, 3}, {Op::SeekTo, -5}, {Op::Read, 10}}, 3},
    {"ASeekAfterItGoesOn", {{Op::Read, 3}, {Op::SeekTo, -5}, {Op::SeekTo, 3}, {Op::Read, 10}}, GifHeaderSize},
    {"NothingRead", {}, 0},
};

class ToolHeadTable : public ::testing::TestWithParam<HeadCase> {
protected:
    void SetUp() override {
        int version = 0;
        ASSERT_EQ(KavIFSetupEx(&version, &driver.table, DriverEntrySlotCount), 0);
        ASSERT_EQ(KavGifNew(&doc), 0);
        for (size_t k = 0; k < KeptHeadSize + 40; ++k) bytes.push_back(static_cast<uint8_t>(k < 6 ? "GIF89a"[k] : 0x40 + k));
        ASSERT_TRUE(dir.Write(u"head.gif", bytes));
        name = dir.File(u"head.gif");
    }
    void TearDown() override {
        if (doc) KavGifFree(doc);
    }

    LoadedDriver driver;
    HeadTable head;  // the document's, let go after it
    GifDocument *doc = nullptr;
    TempDir dir;
    std::vector<uint8_t> bytes;
    std::u16string name;
};

TEST_P(ToolHeadTable, KeepsTheStartAsReadsBroughtIt) {
    const HeadCase &c = GetParam();
    ASSERT_EQ(head.Install(driver, doc), 0);
    IoFunctionTable io;
    ASSERT_EQ(KavGifGetIOFnsW(doc, &io), 0);
    const IoHandle h = io.open(name.c_str(), GifFileFormat, 0, nullptr, 0);
    ASSERT_GT(h, 0);
    std::vector<uint8_t> buffer(1024);
    for (const Step &s : c.steps) {
        if (s.op == Op::Read) {
            EXPECT_GE(io.read(h, buffer.data(), static_cast<uint32_t>(s.value)), 0);
        } else {
            io.seek(h, s.value, IoSeekStart);
        }
    }
    EXPECT_EQ(io.close(h), 0);
    const FileHead &kept = head.Kept();
    ASSERT_EQ(kept.length, c.kept);
    EXPECT_EQ(std::memcmp(kept.bytes, bytes.data(), c.kept), 0);
}

INSTANTIATE_TEST_SUITE_P(Sequences, ToolHeadTable, ::testing::ValuesIn(HeadCases),
                         [](const ::testing::TestParamInfo<HeadCase> &info) { return info.param.name; });

TEST_F(ToolHeadTable, OnlyTheFirstFileOpenedIsKeptAndAnInstallStartsAfresh) {
    ASSERT_EQ(head.Install(driver, doc), 0);
    IoFunctionTable io;
    ASSERT_EQ(KavGifGetIOFnsW(doc, &io), 0);
    const IoHandle first = io.open(name.c_str(), GifFileFormat, 0, nullptr, 0);
    const IoHandle second = io.open(name.c_str(), GifFileFormat, 0, nullptr, 0);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    uint8_t buffer[16];
    EXPECT_EQ(io.read(second, buffer, sizeof buffer), 16);
    EXPECT_EQ(head.Kept().length, 0u);
    EXPECT_EQ(io.read(first, buffer, 5), 5);
    EXPECT_EQ(head.Kept().length, 5u);
    EXPECT_EQ(io.close(first), 0);
    EXPECT_EQ(io.close(second), 0);

    // Installed again in front of itself: the table is not put behind
    // itself, and the head starts empty.
    ASSERT_EQ(head.Install(driver, doc), 0);
    EXPECT_EQ(head.Kept().length, 0u);
    ASSERT_EQ(KavGifGetIOFnsW(doc, &io), 0);
    const IoHandle again = io.open(name.c_str(), GifFileFormat, 0, nullptr, 0);
    ASSERT_GT(again, 0);
    EXPECT_EQ(io.read(again, buffer, sizeof buffer), 16);
    EXPECT_EQ(io.close(again), 0);
    ASSERT_EQ(head.Kept().length, sizeof buffer);
    EXPECT_EQ(std::memcmp(head.Kept().bytes, bytes.data(), sizeof buffer), 0);
}

}  // namespace
