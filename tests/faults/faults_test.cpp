// Whole sessions (reading every page of a file, writing a new file,
// appending to one) on each I/O table the driver may sit on, disturbed at
// each call in turn: the call fails outright, a read or write moves only
// part of its bytes, the process is killed before the call, the disk dies
// from the call on. Whatever happens, nothing is left open, nothing of the
// file that was there is lost, every page whose close had returned is there,
// and no failure is reported as success. A failing case names itself in
// its trace, e.g. "write3pages_fail_call_17_write"; KAV_FAULT_CASE set to
// a part of such names runs only the cases they name.
#include <gtest/gtest.h>

#include "doc/document.h"
#include "faults/tooltable_backend.h"
#include "support/faultharness.h"

namespace {

template <class Backend>
class Faults : public ::testing::Test {};

using Backends = ::testing::Types<RecordingBackend, SystemBackend, ToolTableBackend>;

struct BackendName {
    template <class Backend>
    static std::string GetName(int) {
        return Backend::Name;
    }
};

TYPED_TEST_SUITE(Faults, Backends, BackendName);

void ExpectSameCounts(const std::vector<OpenCount> &before, const std::vector<OpenCount> &now, const char *when) {
    ASSERT_EQ(now.size(), before.size());
    for (size_t i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i].count, before[i].count) << "a " << now[i].what << " was left open " << when;
    }
}

// The session ended with its document closed: the document holds no
// handle, and neither it nor its freeing leaves anything open.
void ExpectReleased(FaultBackend &b, const std::vector<OpenCount> &before) {
    EXPECT_LT(b.Doc()->fileHandle, 0);
    ExpectSameCounts(before, b.OpenCounts(), "by the session");
    EXPECT_EQ(b.Free(), 0);
    ExpectSameCounts(before, b.OpenCounts(), "by the document");
}

// The file the session left, against what must hold of it; a missing one
// reads as an empty one.
void ExpectSoundFileOf(FaultBackend &b, FaultSession session, const SessionOutcome &outcome) {
    ExpectSoundFile(session, outcome, b.FileAfter().value_or(std::vector<uint8_t>{}), b.ReadBackAfter());
    b.ExpectFileLetGo();
}

// A new file the session never made: fine as long as no page of it was
// reported finished.
void ExpectNoFileMeantNoPage(FaultSession session, const SessionOutcome &outcome) {
    EXPECT_EQ(FaultSessionKind(session), FaultSession::NewFile) << "the file is gone";
    EXPECT_EQ(outcome.pagesWritten, 0) << "a page reported finished is not there";
}

template <class Backend>
CountedRun CleanRunOf(FaultSession session) {
    Backend b(session);
    return b.CountCalls();
}

template <class Backend>
void ExpectUndisturbed(FaultSession session) {
    Backend b(session);
    const std::vector<OpenCount> before = b.OpenCounts();
    const CountedRun run = b.CountCalls();
    EXPECT_FALSE(run.outcome.failed) << "an undisturbed session failed";
    ExpectReleased(b, before);
    ExpectSoundFileOf(b, session, run.outcome);
}

template <class Backend>
void ExpectFailingCall(FaultSession session, int call, const SessionCall &kind, bool shortTransfer) {
    Backend b(session);
    const std::vector<OpenCount> before = b.OpenCounts();
    const CountedRun run = b.FailOnly(call, kind, shortTransfer);
    ASSERT_GT(run.calls.size(), static_cast<size_t>(call));
    ASSERT_EQ(run.calls[static_cast<size_t>(call)].kind, kind.kind) << "the session took another course";
    ExpectReleased(b, before);
    ExpectSoundFileOf(b, session, run.outcome);
}

template <class Backend>
void ExpectKilled(FaultSession session, int call, const SessionOutcome &clean) {
    Backend b(session);
    ASSERT_TRUE(b.KillBefore(call)) << "the session took another course";
    const SessionOutcome outcome = KilledOutcome(clean, call);
    if (!b.FileAfter()) {
        ExpectNoFileMeantNoPage(session, outcome);
        return;
    }
    ExpectSoundFileOf(b, session, outcome);
}

template <class Backend>
void ExpectDying(FaultSession session, int call) {
    Backend b(session);
    const std::vector<OpenCount> before = b.OpenCounts();
    const SessionOutcome outcome = b.DieFrom(call);
    EXPECT_TRUE(outcome.failed) << "a dying disk went unreported";
    ExpectReleased(b, before);
    if (!b.FileAfter()) {
        ExpectNoFileMeantNoPage(session, outcome);
        return;
    }
    ExpectSoundFileOf(b, session, outcome);
}

TYPED_TEST(Faults, AnUndisturbedSessionSucceedsAndLeavesEveryPage) {
    for (FaultSession session : EveryFaultSession) {
        const FaultCase c{session, FaultMode::None};
        if (!FaultCaseWanted(c)) continue;
        SCOPED_TRACE(FaultCaseName(c));
        ExpectUndisturbed<TypeParam>(session);
    }
}

// Each call once failing outright and, for reads and writes, once moving
// half its bytes.
TYPED_TEST(Faults, AFailingCallLosesNothingLeavesNothingOpenAndIsNoSuccess) {
    for (FaultSession session : EveryFaultSession) {
        const CountedRun clean = CleanRunOf<TypeParam>(session);
        ASSERT_FALSE(clean.calls.empty()) << FaultSessionName(session) << " made no call";
        for (size_t i = 0; i < clean.calls.size(); ++i) {
            const SessionCall &kind = clean.calls[i];
            const int call = static_cast<int>(i);
            for (const FaultMode mode : {FaultMode::Fail, FaultMode::Short}) {
                if (mode == FaultMode::Short && !kind.transfers) continue;
                const FaultCase c{session, mode, call, kind.name};
                if (!FaultCaseWanted(c)) continue;
                SCOPED_TRACE(FaultCaseName(c));
                ExpectFailingCall<TypeParam>(session, call, kind, mode == FaultMode::Short);
            }
        }
    }
}

// The two deaths no restore can follow. Killed, nothing from the call on
// reaches the file.
TYPED_TEST(Faults, AKilledSessionKeepsThePagesTheFileHeld) {
    for (FaultSession session : EveryFaultSession) {
        const CountedRun clean = CleanRunOf<TypeParam>(session);
        ASSERT_FALSE(clean.calls.empty()) << FaultSessionName(session) << " made no call";
        for (int call = 0; call < static_cast<int>(clean.calls.size()); ++call) {
            const FaultCase c{session, FaultMode::Kill, call};
            if (!FaultCaseWanted(c)) continue;
            SCOPED_TRACE(FaultCaseName(c));
            ExpectKilled<TypeParam>(session, call, clean.outcome);
        }
    }
}

TYPED_TEST(Faults, ADyingDiskKeepsThePagesTheFileHeldAndIsReported) {
    for (FaultSession session : EveryFaultSession) {
        const size_t calls = CleanRunOf<TypeParam>(session).calls.size();
        ASSERT_GT(calls, 0u) << FaultSessionName(session) << " made no call";
        for (int call = 0; call < static_cast<int>(calls); ++call) {
            const FaultCase c{session, FaultMode::Die, call};
            if (!FaultCaseWanted(c)) continue;
            SCOPED_TRACE(FaultCaseName(c));
            ExpectDying<TypeParam>(session, call);
        }
    }
}

}  // namespace
