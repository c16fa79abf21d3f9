// Whole sessions on local files through the built-in operations while the
// system fails one call, each call in turn: an open refused, a read or a
// write that fails or moves only part of its bytes, a failing seek, a close
// that reports a failure. Whatever fails, no file or record is left open,
// nothing of the file that was there is lost, and no failure is reported as
// success.
#include <gtest/gtest.h>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "abi/hosttags.h"
#include "doc/document.h"
#include "fileio/fileobject.h"
#include "fileio/localfile.h"
#include "platform/testing.h"
#include "support/faultsession.h"
#include "support/system_faults.h"
#include "support/tempdir.h"
#include "tags/vudorede_ext.h"

namespace {

using platform::FileCall;

constexpr const char16_t *Leaf = u"session.gif";

// A document of the built-in table, with its default tags, naming the
// session's file in a directory of its own, which holds the start file
// unless the session makes a new one.
struct LocalSession {
    explicit LocalSession(FaultSession session) {
        if (FaultSessionKind(session) != FaultSession::NewFile) {
            EXPECT_TRUE(dir.Write(Leaf, SessionStartFile()));
        }
        EXPECT_EQ(KavGifNew(&doc), 0);
        const std::u16string name = dir.File(Leaf);
        TagList *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc));
        EXPECT_EQ(KavtTagSetUnicodeText(TagListFind(tags, TagFileName), name.data(), static_cast<int>(name.size())), 0);
    }
    ~LocalSession() {
        if (doc) KavGifFree(doc);
    }
    TempDir dir;
    GifDocument *doc = nullptr;
};

// The session's file as it was left, read back whole through the driver,
// against what must hold of it. Where open handles cannot be counted, a
// file still open refuses to go.
void ExpectSoundLocalFile(LocalSession &s, FaultSession session, const SessionOutcome &outcome) {
    const std::vector<uint8_t> after = s.dir.Read(Leaf);
    ReadBack back;
    back.result = ReadGifDocument(s.dir.File(Leaf), back.pages, &back.compressions);
    ExpectSoundFile(session, outcome, after, back);
    if (s.dir.Exists(Leaf)) {
        EXPECT_TRUE(platform::DeleteLocalFile(s.dir.File(Leaf).c_str())) << "the file is still open";
    }
}

struct SystemFaultCase {
    FaultSession session;
    int call;
    FileCall kind;
    bool partial;
};

std::vector<SystemFaultCase> AllCases() {
    std::vector<SystemFaultCase> cases;
    for (FaultSession session : EveryFaultSession) {
        LocalSession s(session);
        for (const FaultCall &f : EachFaultCall(session, s.doc)) cases.push_back({session, f.index, f.call, f.partial});
    }
    return cases;
}

class FailingSystem : public ::testing::TestWithParam<SystemFaultCase> {};

TEST_P(FailingSystem, NothingIsLostOrLeftOpenAndNoFailureIsSuccess) {
    const SystemFaultCase &c = GetParam();
    LocalSession s(c.session);
    const int openBefore = OpenSystemFiles();
    const int recordsBefore = LiveFileObjects();
    SessionOutcome outcome;
    {
        SystemFaults faults;
        faults.FailCall(c.call, SystemErrorOf(c.kind), c.partial);
        outcome = RunFaultSession(c.session, s.doc);
        ASSERT_GT(faults.Calls().size(), static_cast<size_t>(c.call));
        ASSERT_EQ(faults.Calls()[static_cast<size_t>(c.call)], c.kind) << "the session took another course";
    }
    EXPECT_LT(s.doc->fileHandle, 0);
    EXPECT_EQ(KavGifFree(s.doc), 0);
    s.doc = nullptr;
    EXPECT_EQ(OpenSystemFiles(), openBefore) << "a system file was left open";
    EXPECT_EQ(LiveFileObjects(), recordsBefore) << "a file record was not released";

    ExpectSoundLocalFile(s, c.session, outcome);
}

std::string CaseName(const SystemFaultCase &c) {
    return std::string(FaultSessionName(c.session)) + "_" + std::to_string(c.call) + "_" +
           (c.partial ? "Short" : "") + FileCallName(c.kind);
}

void PrintTo(const SystemFaultCase &c, std::ostream *os) { *os << CaseName(c); }

INSTANTIATE_TEST_SUITE_P(EachCall, FailingSystem, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<SystemFaultCase> &i) { return CaseName(i.param); });

// The two deaths no restore can follow, at each system call of each session
// in turn: the process killed when it asks for the call (a real kill of a
// child process that runs the session, where the system makes one; else
// every call from it on fails, so that nothing from it on reaches the file)
// and a disk on which that call and every later one fail. The pages the
// file held are there, byte for byte, and so is every page whose close had
// returned; a dying disk is reported and leaves nothing open.
CleanSystemRun CleanRunOf(FaultSession session) {
    LocalSession s(session);
    return RunCountingSystemCalls(session, s.doc);
}

int CallsOf(FaultSession session) { return CleanRunOf(session).calls; }

std::string DeathTestName(const ::testing::TestParamInfo<DeathCase> &i) { return DeathCaseName(i.param); }

class KilledSystem : public ::testing::TestWithParam<DeathCase> {};

TEST_P(KilledSystem, ThePagesTheFileHeldSurvive) {
    const DeathCase &c = GetParam();
    const CleanSystemRun clean = CleanRunOf(c.session);
    LocalSession s(c.session);
    ASSERT_TRUE(RunKilledAt(c.session, s.doc, c.call)) << "the session took another course";
    if (!s.dir.Exists(Leaf)) {
        EXPECT_EQ(FaultSessionKind(c.session), FaultSession::NewFile);
        EXPECT_EQ(KilledOutcome(clean.outcome, c.call).pagesWritten, 0);
        return;
    }
    ExpectSoundLocalFile(s, c.session, KilledOutcome(clean.outcome, c.call));
}

INSTANTIATE_TEST_SUITE_P(EachCall, KilledSystem, ::testing::ValuesIn(DeathCasesFor(CallsOf)), DeathTestName);

class DyingSystem : public ::testing::TestWithParam<DeathCase> {};

TEST_P(DyingSystem, ThePagesTheFileHeldSurviveAndTheFailureIsReported) {
    const DeathCase &c = GetParam();
    LocalSession s(c.session);
    const int openBefore = OpenSystemFiles();
    const int recordsBefore = LiveFileObjects();
    SessionOutcome outcome;
    {
        SystemFaults faults;
        faults.DieFrom(c.call, SystemErrorOf(FileCall::Write));
        outcome = RunFaultSession(c.session, s.doc);
    }
    EXPECT_TRUE(outcome.failed) << "a dying disk went unreported";
    EXPECT_EQ(KavGifFree(s.doc), 0);
    s.doc = nullptr;
    EXPECT_EQ(OpenSystemFiles(), openBefore) << "a system file was left open";
    EXPECT_EQ(LiveFileObjects(), recordsBefore) << "a file record was not released";
    if (!s.dir.Exists(Leaf)) {
        EXPECT_EQ(FaultSessionKind(c.session), FaultSession::NewFile);
        return;
    }
    ExpectSoundLocalFile(s, c.session, outcome);
}

INSTANTIATE_TEST_SUITE_P(EachCall, DyingSystem, ::testing::ValuesIn(DeathCasesFor(CallsOf)), DeathTestName);

// A close the system reports as failed still ends the file and its record:
// the document drops the handle, so no later close would come.
TEST(FailingSystemClose, ReleasesTheRecordAndReportsTheFailure) {
    TempDir dir;
    ASSERT_TRUE(dir.Write(Leaf, SessionStartFile()));
    const int openBefore = OpenSystemFiles();
    const int recordsBefore = LiveFileObjects();
    const IoHandle h = FileOpenW(dir.File(Leaf).c_str(), 0x80000, 0, nullptr, 0);
    ASSERT_GT(h, 0);
    {
        SystemFaults faults;
        faults.FailCall(0, 1117);
        EXPECT_EQ(FileClose(h), KavErrClose);
    }
    EXPECT_EQ(OpenSystemFiles(), openBefore);
    EXPECT_EQ(LiveFileObjects(), recordsBefore);
#if UINTPTR_MAX > 0xFFFFFFFFu
    // Handles that name their record can tell that it is gone.
    EXPECT_EQ(FileObjectFromHandle(h), nullptr);
    EXPECT_EQ(FileClose(h), KavErrInvalidHandle);
#endif
}

}  // namespace
