// The command-line host's own I/O table for local files (mapped or buffered
// reads, buffered writes): whole sessions on local files through it, while
// the system fails one call, each call in turn. Whatever fails, no file or
// handle is left open, nothing of the file that was there is lost, no
// failure is reported as success, and without a failure the file and the
// pages read are those of the driver's own table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "abi/hosttags.h"
#include "filetable.h"
#include "support/faultsession.h"
#include "support/system_faults.h"
#include "support/tempdir.h"
#include "tags/vudorede_ext.h"

namespace {

using platform::FileCall;

constexpr const char16_t *Leaf = u"session.gif";

// The table a new document gets.
IoFunctionTable BuiltinTable() {
    IoFunctionTable table;
    GifDocument *doc = nullptr;
    EXPECT_EQ(KavGifNew(&doc), 0);
    EXPECT_EQ(KavGifGetIOFnsW(doc, &table), 0);
    KavGifFree(doc);
    return table;
}

// A document naming the session's file, with the tool's table in front of
// the built-in one; files are read from a map or through the read buffer.
struct ToolTableSession {
    ToolTableSession(FaultSession session, bool mapped) {
        MapFilesForReading(mapped);
        if (session != FaultSession::NewFile) {
            EXPECT_TRUE(dir.Write(Leaf, SessionStartFile()));
        }
        EXPECT_EQ(KavGifNew(&doc), 0);
        const std::u16string name = dir.File(Leaf);
        TagList *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc));
        EXPECT_EQ(KavtTagSetUnicodeText(TagListFind(tags, 4104), name.data(), static_cast<int>(name.size())), 0);
        const IoFunctionTable table = FileTableOver(BuiltinTable());
        EXPECT_EQ(KavGifSetIOFns(doc, &table), 0);
    }
    ~ToolTableSession() {
        if (doc) KavGifFree(doc);
        MapFilesForReading(true);
    }
    TempDir dir;
    GifDocument *doc = nullptr;
};

struct ToolFaultCase {
    FaultSession session;
    bool mapped;
    int call;
    FileCall kind;
    bool partial;
};

std::string CaseName(const ToolFaultCase &c) {
    return std::string(FaultSessionName(c.session)) + (c.mapped ? "Mapped_" : "Buffered_") +
           (c.call < 0 ? std::string("NoFault") : std::to_string(c.call) + "_" + (c.partial ? "Short" : "") + FileCallName(c.kind));
}

std::vector<ToolFaultCase> AllCases() {
    std::vector<ToolFaultCase> cases;
    for (FaultSession session : FaultSessions) {
        for (bool mapped : {true, false}) {
            cases.push_back({session, mapped, -1, FileCall::Open, false});
            std::vector<FileCall> calls;
            {
                ToolTableSession s(session, mapped);
                SystemFaults faults;
                RunFaultSession(session, s.doc);
                calls = faults.Calls();
            }
            for (size_t i = 0; i < calls.size(); ++i) {
                cases.push_back({session, mapped, static_cast<int>(i), calls[i], false});
                if (calls[i] == FileCall::Read || calls[i] == FileCall::Write) {
                    cases.push_back({session, mapped, static_cast<int>(i), calls[i], true});
                }
            }
        }
    }
    return cases;
}

class ToolFileTable : public ::testing::TestWithParam<ToolFaultCase> {};

TEST_P(ToolFileTable, NothingIsLostOrLeftOpenAndNoFailureIsSuccess) {
    const ToolFaultCase &c = GetParam();
    ToolTableSession s(c.session, c.mapped);
    const int openBefore = OpenSystemFiles();
    const int handlesBefore = FileTableOpenHandles();
    SessionOutcome outcome;
    {
        SystemFaults faults;
        if (c.call >= 0) faults.FailCall(c.call, SystemErrorOf(c.kind), c.partial);
        outcome = RunFaultSession(c.session, s.doc);
        if (c.call >= 0) {
            ASSERT_GT(faults.Calls().size(), static_cast<size_t>(c.call));
            ASSERT_EQ(faults.Calls()[static_cast<size_t>(c.call)], c.kind) << "the session took another course";
        }
    }
    EXPECT_EQ(KavGifFree(s.doc), 0);
    s.doc = nullptr;
    EXPECT_EQ(FileTableOpenHandles(), handlesBefore) << "a handle of the table was left open";
    EXPECT_EQ(OpenSystemFiles(), openBefore) << "a system file was left open";

    const std::vector<uint8_t> after = s.dir.Read(Leaf);
    ReadBack back;
    back.result = ReadGifDocument(s.dir.File(Leaf), back.pages, &back.compressions);
    ExpectSoundFile(c.session, outcome, after, back);
    if (c.call < 0) {
        EXPECT_FALSE(outcome.failed);
    }
    if (s.dir.Exists(Leaf)) {
        EXPECT_TRUE(platform::DeleteLocalFile(s.dir.File(Leaf).c_str())) << "the file is still open";
    }
}

INSTANTIATE_TEST_SUITE_P(EachCall, ToolFileTable, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<ToolFaultCase> &i) { return CaseName(i.param); });

// What the table does not serve itself goes to the table behind it: names
// with a prefix or a base location, opens for writing, a missing file (with
// the built-in table's own code).
TEST(ToolFileTableRoutes, OtherNamesAndFailedOpensGoToTheTableBehind) {
    TempDir dir;
    ASSERT_TRUE(dir.Write(Leaf, SessionStartFile()));
    const IoFunctionTable builtin = BuiltinTable();
    const IoFunctionTable table = FileTableOver(builtin);
    const int handles = FileTableOpenHandles();

    const std::u16string missing = dir.File(u"missing.gif");
    EXPECT_EQ(table.open(missing.c_str(), 0x80000, 0, nullptr, 0), builtin.open(missing.c_str(), 0x80000, 0, nullptr, 0));
    EXPECT_EQ(table.open(u"mem:nothing-here.gif", 0x80000, 0, nullptr, 0),
              builtin.open(u"mem:nothing-here.gif", 0x80000, 0, nullptr, 0));

    // Served or passed on, every handle reads the same bytes.
    const std::u16string name = dir.File(Leaf);
    const std::vector<uint8_t> &start = SessionStartFile();
    for (const int32_t mode : {0, 2}) {
        const IoHandle h = table.open(name.c_str(), 0x80000, 0, nullptr, mode);
        ASSERT_GT(h, 0);
        std::vector<uint8_t> got(start.size() + 10);
        EXPECT_EQ(table.seek(h, 6, IoSeekStart), 6);
        EXPECT_EQ(table.read(h, got.data(), 4), 4);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 4, start.begin() + 6));
        EXPECT_EQ(table.seek(h, 0, IoSeekStart), 0);
        EXPECT_EQ(table.read(h, got.data(), static_cast<uint32_t>(got.size())), static_cast<int32_t>(start.size()));
        EXPECT_TRUE(std::equal(start.begin(), start.end(), got.begin()));
        EXPECT_EQ(table.seek(h, -3, IoSeekEnd), static_cast<int32_t>(start.size()) - 3);
        EXPECT_LT(table.seek(h, -1, IoSeekStart), 0);
        EXPECT_EQ(table.close(h), 0);
    }
    EXPECT_EQ(FileTableOpenHandles(), handles);
}

// A write failure found only when the buffer is written is returned by the
// call that wrote it; the bytes of it are not in the file, and the handle
// works on. A block terminator and the trailer, one byte each, end a page:
// the trailer's write goes through at once.
TEST(ToolFileTableWrites, AFailedFlushIsReportedByTheCallThatWritesTheBuffer) {
    TempDir dir;
    const IoFunctionTable builtin = BuiltinTable();
    const IoFunctionTable table = FileTableOver(builtin);
    const std::u16string name = dir.File(u"out.gif");
    const IoHandle h = table.create(name.c_str(), 0x80000, 0, nullptr, 0);
    ASSERT_GT(h, 0);
    const uint8_t lost[3] = {1, 2, 3};
    const uint8_t kept[2] = {4, 5};
    const uint8_t terminator = 0x00, trailer = 0x3B;
    {
        SystemFaults faults;
        EXPECT_EQ(table.write(h, lost, sizeof lost), 0);  // held in the buffer
        faults.FailCall(0, 112);
        EXPECT_EQ(table.seek(h, 0, IoSeekStart), KavErrDiskFull);
        EXPECT_EQ(faults.Calls().size(), 1u);
        EXPECT_EQ(table.seek(h, 0, IoSeekStart), 0);  // the file stands there: no call
        EXPECT_EQ(table.write(h, kept, sizeof kept), 0);
        EXPECT_EQ(table.write(h, &trailer, 1), 0);  // a data byte: held
        EXPECT_EQ(table.write(h, &terminator, 1), 0);
        EXPECT_EQ(faults.Calls().size(), 1u);
        EXPECT_EQ(table.write(h, &trailer, 1), 0);  // a page's end: written through
        EXPECT_EQ(faults.Calls().size(), 2u);
        faults.FailCall(0, 1117);
        EXPECT_EQ(table.close(h), KavErrClose);
    }
    EXPECT_EQ(dir.Read(u"out.gif"), (std::vector<uint8_t>{4, 5, 0x3B, 0x00, 0x3B}));
    EXPECT_EQ(table.close(h), KavErrInvalidHandle);
}

}  // namespace
