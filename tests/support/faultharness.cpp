/*
 * Runs a fault session over two backends, the recording table and real files in a directory, and
 * shows what the fault left behind. CountCalls runs the session without a fault and lists its
 * calls; a position in that list and its entry then tell FailOnly where to fail and with which
 * code, while KillBefore and DieFrom need the position alone. Afterwards the file, its read-back
 * and the open counts can be looked at. The constructor sets up the document and the starting
 * file, and a run uses them up, so each run wants a new backend.
 */
#include "support/faultharness.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "fileio/fileobject.h"
#include "platform/testing.h"
#include "support/system_faults.h"
#include "tags/vudorede_ext.h"

namespace {

// The same name twice: the recording table's files are keyed by narrow strings, the directory
// takes UTF-16. Change both together.
constexpr const char *RecordedName = "session.gif";
constexpr const char16_t *Leaf = u"session.gif";

// What a failing call of each kind answers on the recording table: the
// codes the built-in layer gives for such failures.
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

// The names are indexed by the enumerator, so they must stay in the order of IoCall::Kind. The
// last field marks reads and writes, the calls that move data and so can come up short.
SessionCall TableCall(IoCall::Kind kind) {
    constexpr const char *names[] = {"create", "remove", "open", "close", "write", "read", "seek"};
    return {kind, names[kind], kind == IoCall::Read || kind == IoCall::Write};
}

// The kind stored here is a platform::FileCall, numbered differently from IoCall::Kind: "open" is
// 0 here and 2 in TableCall. An entry therefore has to go back to the backend that listed it.
SessionCall SystemCall(platform::FileCall call) {
    constexpr const char *names[] = {"open", "read", "write", "seek", "close"};
    const int kind = static_cast<int>(call);
    return {kind, names[kind], call == platform::FileCall::Read || call == platform::FileCall::Write};
}

std::vector<SessionCall> SystemCalls(const SystemFaults &faults) {
    std::vector<SessionCall> calls;
    for (const platform::FileCall call : faults.Calls()) calls.push_back(SystemCall(call));
    return calls;
}

// The pointer must be exactly the object handed to RunFaultSession beside this function, as the
// cast checks nothing.
int TableCalls(void *io) { return static_cast<RecordingIo *>(io)->TotalCalls(); }

int SystemCallsSeen(void *faults) { return static_cast<int>(static_cast<SystemFaults *>(faults)->Calls().size()); }

// The file read back whole through the driver, as a host that only reads.
ReadBack ReadBackOf(const std::vector<uint8_t> &file) {
    ReadBack back;
    RecordedDocument reader;
    reader.io.files[RecordedName] = file;
    reader.SetName(RecordedName);
    reader.SetValue(TagOpenFlags, 0);  // read only: nothing is created
    back.result = KavGifDocOpen(reader.doc);
    if (back.result == 0) back.result = ReadOpenedGifDocument(reader.doc, back.pages, &back.compressions);
    return back;
}

// What RunUntilKilled needs, passed through the one context pointer. The child follows the
// document pointer itself, so it has to start with the parent's memory.
struct KilledRun {
    FaultSession session;
    GifDocument *doc;
    int call;
};

// In the child: the session, ended by a kill at the call; 0 if it never came.
int RunUntilKilled(void *context) {
    const auto *run = static_cast<KilledRun *>(context);
    SystemFaults faults;
    faults.KillAt(run->call);
    RunFaultSession(run->session, run->doc);
    // Told apart from a kill by KilledExitCode, which KillBefore compares with.
    return 0;
}

// Names ending in an underscore are followed by the call number in FaultCaseName.
const char *ModeName(FaultMode mode) {
    switch (mode) {
    case FaultMode::None: return "no_fault";
    case FaultMode::Fail: return "fail_call_";
    case FaultMode::Short: return "short_call_";
    case FaultMode::Kill: return "kill_before_call_";
    case FaultMode::Die: return "die_from_call_";
    }
    return "?";
}

}  // namespace

// A new document still holds the built-in functions, as no KavGifSetIOFns has replaced them. The
// table is filled in by copy and outlives the document.
IoFunctionTable BuiltinIoTable() {
    IoFunctionTable table{};
    GifDocument *doc = nullptr;
    EXPECT_EQ(KavGifNew(&doc), 0);
    EXPECT_EQ(KavGifGetIOFnsW(doc, &table), 0);
    KavGifFree(doc);
    return table;
}

RecordingBackend::RecordingBackend(FaultSession session) : session_(session) {
    // A NewFile session starts with no file at all, so that creating it is part of the run.
    if (FaultSessionKind(session) != FaultSession::NewFile) rec_.io.files[RecordedName] = SessionStartFile();
    rec_.SetName(RecordedName);
}

int RecordingBackend::Free() {
    const int rc = KavGifFree(rec_.doc);
    // Keeps the fixture's destructor from freeing the document a second time.
    rec_.doc = nullptr;
    return rc;
}

// The session runs while the argument is evaluated, so its calls are already recorded when the
// loop reads them.
CountedRun RecordingBackend::Calls(SessionOutcome outcome) const {
    CountedRun run;
    run.outcome = std::move(outcome);
    for (const IoCall &call : rec_.io.calls) run.calls.push_back(TableCall(call.kind));
    return run;
}

CountedRun RecordingBackend::CountCalls() { return Calls(RunFaultSession(session_, rec_.doc, TableCalls, &rec_.io)); }

// Nothing really dies here: the session runs on to its end, and FileAfter takes the files as they
// stood at the kill. False means the session ended before reaching that call.
bool RecordingBackend::KillBefore(int call) {
    rec_.io.KillAt(call);
    RunFaultSession(session_, rec_.doc);
    return rec_.io.killed;
}

SessionOutcome RecordingBackend::DieFrom(int call) {
    rec_.io.DieFrom(call, KavErrWrite);
    return RunFaultSession(session_, rec_.doc);
}

CountedRun RecordingBackend::FailOnly(int call, const SessionCall &kind, bool shortTransfer) {
    // The code follows the kind of the call, so the entry must be the one CountCalls listed at
    // this position.
    rec_.io.FailCall(call, CodeOf(static_cast<IoCall::Kind>(kind.kind)), shortTransfer);
    return Calls(RunFaultSession(session_, rec_.doc));
}

std::optional<std::vector<uint8_t>> RecordingBackend::FileAfter() {
    const auto &files = rec_.io.killed ? rec_.io.filesAtKill : rec_.io.files;
    const auto file = files.find(RecordedName);
    if (file == files.end()) return std::nullopt;
    return file->second;
}

// A missing file is read back as an empty one, so the result is whatever opening zero bytes gives.
ReadBack RecordingBackend::ReadBackAfter() { return ReadBackOf(FileAfter().value_or(std::vector<uint8_t>{})); }

std::vector<OpenCount> RecordingBackend::OpenCounts() {
    return {{"handle of the recording table", static_cast<int>(rec_.io.OpenHandles())}};
}

// No table is installed, so the document keeps its built-in functions and the session works on
// real files.
SystemBackend::SystemBackend(FaultSession session) : session_(session) {
    if (FaultSessionKind(session) != FaultSession::NewFile) {
        EXPECT_TRUE(dir_.Write(Leaf, SessionStartFile()));
    }
    EXPECT_EQ(KavGifNew(&doc_), 0);
    const std::u16string name = FileName();
    TagList *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc_));
    EXPECT_EQ(KavtTagSetUnicodeText(TagListFind(tags, TagFileName), name.data(), static_cast<int>(name.size())), 0);
}

SystemBackend::~SystemBackend() {
    if (doc_) KavGifFree(doc_);
}

std::u16string SystemBackend::FileName() const { return dir_.File(Leaf); }

int SystemBackend::Free() {
    const int rc = KavGifFree(doc_);
    doc_ = nullptr;
    return rc;
}

CountedRun SystemBackend::CountCalls() {
    // Set up after the document was made, so the list holds the session's calls alone.
    SystemFaults faults;
    CountedRun run;
    run.outcome = RunFaultSession(session_, doc_, SystemCallsSeen, &faults);
    run.calls = SystemCalls(faults);
    return run;
}

// A real kill of a child process that runs the session, where the system
// makes one; else every call from `call` on fails, so that nothing from it
// on reaches the file.
bool SystemBackend::KillBefore(int call) {
    KilledRun run{session_, doc_, call};
    const int exit = platform::RunInChildProcess(RunUntilKilled, &run);
    // A negative result means that no child could be made. Otherwise the child ran the session,
    // and an exit code such as 0 says that it finished before the call came.
    if (exit >= 0) return exit == KilledExitCode;
    DieFrom(call);
    return true;
}

SessionOutcome SystemBackend::DieFrom(int call) {
    SystemFaults faults;
    faults.DieFrom(call, SystemErrorOf(platform::FileCall::Write));
    return RunFaultSession(session_, doc_);
}

CountedRun SystemBackend::FailOnly(int call, const SessionCall &kind, bool shortTransfer) {
    SystemFaults faults;
    // The fault sits below the built-in layer, so it is given as a system error and not as a
    // KavErr code.
    faults.FailCall(call, SystemErrorOf(static_cast<platform::FileCall>(kind.kind)), shortTransfer);
    CountedRun run;
    run.outcome = RunFaultSession(session_, doc_);
    run.calls = SystemCalls(faults);
    return run;
}

// No value means that the file does not exist, which is different from an empty file.
std::optional<std::vector<uint8_t>> SystemBackend::FileAfter() {
    if (!dir_.Exists(Leaf)) return std::nullopt;
    return dir_.Read(Leaf);
}

ReadBack SystemBackend::ReadBackAfter() {
    ReadBack back;
    back.result = ReadGifDocument(FileName(), back.pages, &back.compressions);
    return back;
}

std::vector<OpenCount> SystemBackend::OpenCounts() {
    // Neither count is tied to this backend, so another document left open would show up here too.
    return {{"system file", OpenSystemFiles()}, {"file record", LiveFileObjects()}};
}

// Deleting serves as the check, since Windows refuses it while a handle without delete sharing is
// open. The file is gone afterwards, so call this after Free and after any look at the file.
void SystemBackend::ExpectFileLetGo() {
    if (dir_.Exists(Leaf)) {
        EXPECT_TRUE(platform::DeleteLocalFile(FileName().c_str())) << "the file is still open";
    }
}

// A failing third call of kind "write" gives the session's name followed by "_fail_call_3_write";
// a kill or die case ends at the number.
std::string FaultCaseName(const FaultCase &c) {
    std::string name = std::string(FaultSessionName(c.session)) + "_" + ModeName(c.mode);
    if (c.mode == FaultMode::None) return name;
    name += std::to_string(c.call);
    if (c.mode == FaultMode::Fail || c.mode == FaultMode::Short) name += std::string("_") + c.kind;
    return name;
}

// Matches any part of the name, so "fail_call_1" also picks fail_call_12. Unset or empty, the
// variable lets all cases run.
bool FaultCaseWanted(const FaultCase &c) {
    const char *wanted = std::getenv("KAV_FAULT_CASE");
    return !wanted || !*wanted || FaultCaseName(c).find(wanted) != std::string::npos;
}
