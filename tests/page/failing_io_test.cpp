// Whole sessions on a table that fails one call, each call in turn: to read
// every page of a file, to write a new file and to append to one, with a
// call that fails outright or a read or write that moves only part of its
// bytes. Whatever fails, nothing is left open, nothing of the file that was
// there is lost, and no failure is reported as success.
#include <gtest/gtest.h>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "support/docfixture.h"
#include "support/faultsession.h"

namespace {

constexpr const char *FileName = "session.gif";

struct FaultCase {
    FaultSession session;
    int call;  // 0: the first call of the session
    IoCall::Kind kind;
    bool shortTransfer;
};

// What a failing call of each kind answers: the codes the built-in layer
// gives for such failures.
int32_t CodeOf(IoCall::Kind kind) {
    switch (kind) {
    case IoCall::Create: return KavErrNoResources;
    case IoCall::Remove: return KavErrDelete;
    case IoCall::Open: return KavErrAccessDenied;
    case IoCall::Close: return KavErrClose;
    case IoCall::Write: return KavErrWrite;
    case IoCall::Read: return KavErrRead;
    case IoCall::Seek: return KavErrSeek;
    }
    return KavErrWrite;
}

const char *KindName(IoCall::Kind kind) {
    constexpr const char *names[] = {"Create", "Remove", "Open", "Close", "Write", "Read", "Seek"};
    return names[kind];
}

// A document over the recording table named for the session's file, which
// holds the start file unless the session makes a new one.
struct SessionDocument {
    explicit SessionDocument(FaultSession session) {
        if (session != FaultSession::NewFile) rec.io.files[FileName] = SessionStartFile();
        rec.SetName(FileName);
    }
    RecordedDocument rec;
};

// Every call of each session as it runs with nothing failing, each once
// failing outright and, for reads and writes, once moving half its bytes.
std::vector<FaultCase> AllCases() {
    std::vector<FaultCase> cases;
    for (FaultSession session : FaultSessions) {
        SessionDocument d(session);
        RunFaultSession(session, d.rec.doc);
        for (size_t i = 0; i < d.rec.io.calls.size(); ++i) {
            const IoCall::Kind kind = d.rec.io.calls[i].kind;
            cases.push_back({session, static_cast<int>(i), kind, false});
            if (kind == IoCall::Read || kind == IoCall::Write) {
                cases.push_back({session, static_cast<int>(i), kind, true});
            }
        }
    }
    return cases;
}

class FailingTable : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FailingTable, NothingIsLostOrLeftOpenAndNoFailureIsSuccess) {
    const FaultCase &c = GetParam();
    SessionDocument d(c.session);
    RecordingIo &io = d.rec.io;
    io.FailCall(c.call, CodeOf(c.kind), c.shortTransfer);
    const SessionOutcome outcome = RunFaultSession(c.session, d.rec.doc);
    ASSERT_GT(static_cast<int>(io.calls.size()), c.call);
    ASSERT_EQ(io.calls[static_cast<size_t>(c.call)].kind, c.kind) << "the session took another course";
    EXPECT_EQ(io.OpenHandles(), 0u);
    EXPECT_LT(d.rec.doc->fileHandle, 0);
    EXPECT_EQ(KavGifFree(d.rec.doc), 0);
    d.rec.doc = nullptr;
    EXPECT_EQ(io.OpenHandles(), 0u);

    const std::vector<uint8_t> after = io.files[FileName];
    ReadBack back;
    {
        RecordedDocument reader;
        reader.io.files[FileName] = after;
        reader.SetName(FileName);
        reader.SetValue(2314, 0);  // read only: nothing is created
        back.result = KavGifDocOpen(reader.doc);
        if (back.result == 0) back.result = ReadOpenedGifDocument(reader.doc, back.pages, &back.compressions);
    }
    ExpectSoundFile(c.session, outcome, after, back);
}

INSTANTIATE_TEST_SUITE_P(EachCall, FailingTable, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<FaultCase> &i) {
                             return std::string(FaultSessionName(i.param.session)) + "_" +
                                    std::to_string(i.param.call) + "_" + (i.param.shortTransfer ? "Short" : "") +
                                    KindName(i.param.kind);
                         });

}  // namespace
