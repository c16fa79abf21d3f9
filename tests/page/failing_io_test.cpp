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
        if (FaultSessionKind(session) != FaultSession::NewFile) rec.io.files[FileName] = SessionStartFile();
        rec.SetName(FileName);
    }
    RecordedDocument rec;
};

// Every call of each session as it runs with nothing failing, each once
// failing outright and, for reads and writes, once moving half its bytes.
std::vector<FaultCase> AllCases() {
    std::vector<FaultCase> cases;
    for (FaultSession session : EveryFaultSession) {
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

// The file read back whole through the driver, as a host that only reads.
ReadBack ReadBackOf(const std::vector<uint8_t> &file) {
    ReadBack back;
    RecordedDocument reader;
    reader.io.files[FileName] = file;
    reader.SetName(FileName);
    reader.SetValue(TagOpenFlags, 0);  // read only: nothing is created
    back.result = KavGifDocOpen(reader.doc);
    if (back.result == 0) back.result = ReadOpenedGifDocument(reader.doc, back.pages, &back.compressions);
    return back;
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
    ExpectSoundFile(c.session, outcome, after, ReadBackOf(after));
}

std::string CaseName(const FaultCase &c) {
    return std::string(FaultSessionName(c.session)) + "_" + std::to_string(c.call) + "_" +
           (c.shortTransfer ? "Short" : "") + KindName(c.kind);
}

void PrintTo(const FaultCase &c, std::ostream *os) { *os << CaseName(c); }

INSTANTIATE_TEST_SUITE_P(EachCall, FailingTable, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<FaultCase> &i) { return CaseName(i.param); });

// The two deaths no restore can follow, at each call of each session in
// turn: the process killed before the call (nothing from it on reaches the
// file) and a disk on which that call and every later one fail. Either way
// the pages the file held are there, byte for byte, and so is every page
// whose close had returned; a dying disk is reported.
int TableCalls(void *io) { return static_cast<RecordingIo *>(io)->TotalCalls(); }

// A session run undisturbed, with the calls it makes and when each page was
// finished.
struct CleanRun {
    int calls = 0;
    SessionOutcome outcome;
};

CleanRun CleanRunOf(FaultSession session) {
    SessionDocument d(session);
    CleanRun run;
    run.outcome = RunFaultSession(session, d.rec.doc, TableCalls, &d.rec.io);
    run.calls = d.rec.io.TotalCalls();
    return run;
}

int CallsOf(FaultSession session) { return CleanRunOf(session).calls; }

std::string DeathTestName(const ::testing::TestParamInfo<DeathCase> &i) { return DeathCaseName(i.param); }

class KilledTable : public ::testing::TestWithParam<DeathCase> {};

TEST_P(KilledTable, ThePagesTheFileHeldSurvive) {
    const DeathCase &c = GetParam();
    const CleanRun clean = CleanRunOf(c.session);
    SessionDocument d(c.session);
    d.rec.io.KillAt(c.call);
    RunFaultSession(c.session, d.rec.doc);
    ASSERT_TRUE(d.rec.io.killed) << "the session took another course";
    const auto left = d.rec.io.filesAtKill.find(FileName);
    // A new file killed before it was made: nothing to read.
    if (left == d.rec.io.filesAtKill.end()) {
        EXPECT_EQ(FaultSessionKind(c.session), FaultSession::NewFile);
        EXPECT_EQ(KilledOutcome(clean.outcome, c.call).pagesWritten, 0);
        return;
    }
    ExpectSoundFile(c.session, KilledOutcome(clean.outcome, c.call), left->second, ReadBackOf(left->second));
}

INSTANTIATE_TEST_SUITE_P(EachCall, KilledTable, ::testing::ValuesIn(DeathCasesFor(CallsOf)), DeathTestName);

class DyingTable : public ::testing::TestWithParam<DeathCase> {};

TEST_P(DyingTable, ThePagesTheFileHeldSurviveAndTheFailureIsReported) {
    const DeathCase &c = GetParam();
    SessionDocument d(c.session);
    RecordingIo &io = d.rec.io;
    io.DieFrom(c.call, KavErrWrite);
    const SessionOutcome outcome = RunFaultSession(c.session, d.rec.doc);
    EXPECT_TRUE(outcome.failed) << "a dying disk went unreported";
    EXPECT_EQ(io.OpenHandles(), 0u);
    EXPECT_EQ(KavGifFree(d.rec.doc), 0);
    d.rec.doc = nullptr;
    if (!io.files.count(FileName)) {
        EXPECT_EQ(FaultSessionKind(c.session), FaultSession::NewFile);
        return;
    }
    const std::vector<uint8_t> after = io.files[FileName];
    ExpectSoundFile(c.session, outcome, after, ReadBackOf(after));
}

INSTANTIATE_TEST_SUITE_P(EachCall, DyingTable, ::testing::ValuesIn(DeathCasesFor(CallsOf)), DeathTestName);

}  // namespace
