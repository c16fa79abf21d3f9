// One way to run the fault sessions over any I/O table the driver may sit
// on: a backend makes the session's document over its table and runs the
// session counting the calls, killed before one call, on a disk that dies
// from one call on, or with one call failing; then tells the bytes the file
// was left with and the handles still open. The typed suite in
// tests/faults runs the same cases over every backend; the one of the
// tool's own table lives beside it, as that table is the tool's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "abi/iotable.h"
#include "support/docfixture.h"
#include "support/faultsession.h"
#include "support/tempdir.h"

// The table a new document gets.
IoFunctionTable BuiltinIoTable();

// One call of a session as a backend saw it.
struct SessionCall {
    int kind = 0;                // the backend's own kind of call
    const char *name = "";       // "open", "write", ...
    bool transfers = false;      // a read or a write: it can move part of its bytes
};

// A session run to its end: each call it made, in order, and what it did.
struct CountedRun {
    std::vector<SessionCall> calls;
    SessionOutcome outcome;  // with finishedAfter counted in calls
};

// Something a backend can count that must be released, and how many are held.
struct OpenCount {
    const char *what;
    int count;
};

class FaultBackend {
public:
    virtual ~FaultBackend() = default;

    // The session's document, its table in it and its tags naming the file.
    virtual GifDocument *Doc() const = 0;
    // KavGifFree of the document, which is gone afterwards.
    virtual int Free() = 0;

    // The session undisturbed.
    virtual CountedRun CountCalls() = 0;
    // The process killed before call `call` (0: the first): false when the
    // session ended without asking for that call (it took another course).
    virtual bool KillBefore(int call) = 0;
    // That call and every later one fail, as on a disk that died.
    virtual SessionOutcome DieFrom(int call) = 0;
    // Only that call fails, or moves half its bytes (a read or a write).
    virtual CountedRun FailOnly(int call, const SessionCall &kind, bool shortTransfer) = 0;

    // The file the session left (the kill left), none when there is none.
    virtual std::optional<std::vector<uint8_t>> FileAfter() = 0;
    // That file read back whole through the driver.
    virtual ReadBack ReadBackAfter() = 0;
    // What is held now, each to be the same once the document is closed.
    virtual std::vector<OpenCount> OpenCounts() = 0;
    // Test assertions that the file is no longer held open, where the
    // backend can tell that past its counts.
    virtual void ExpectFileLetGo() {}
};

// The recording table: in-memory files, every call logged.
class RecordingBackend : public FaultBackend {
public:
    static constexpr const char *Name = "RecordingTable";
    explicit RecordingBackend(FaultSession session);

    GifDocument *Doc() const override { return rec_.doc; }
    int Free() override;
    CountedRun CountCalls() override;
    bool KillBefore(int call) override;
    SessionOutcome DieFrom(int call) override;
    CountedRun FailOnly(int call, const SessionCall &kind, bool shortTransfer) override;
    std::optional<std::vector<uint8_t>> FileAfter() override;
    ReadBack ReadBackAfter() override;
    std::vector<OpenCount> OpenCounts() override;

private:
    CountedRun Calls(SessionOutcome outcome) const;
    FaultSession session_;
    RecordedDocument rec_;
};

// Local files through the built-in table while the platform's system seam
// fails calls; a kill is a real kill of a child process where the system
// makes one.
class SystemBackend : public FaultBackend {
public:
    static constexpr const char *Name = "SystemSeam";
    explicit SystemBackend(FaultSession session);
    ~SystemBackend() override;

    GifDocument *Doc() const override { return doc_; }
    int Free() override;
    CountedRun CountCalls() override;
    bool KillBefore(int call) override;
    SessionOutcome DieFrom(int call) override;
    CountedRun FailOnly(int call, const SessionCall &kind, bool shortTransfer) override;
    std::optional<std::vector<uint8_t>> FileAfter() override;
    ReadBack ReadBackAfter() override;
    std::vector<OpenCount> OpenCounts() override;
    // Where open files cannot be counted, a file still open refuses to go.
    void ExpectFileLetGo() override;

private:
    // The file the session works on.
    std::u16string FileName() const;
    FaultSession session_;
    TempDir dir_;
    GifDocument *doc_ = nullptr;
};

// How a case disturbs its session.
enum class FaultMode { None, Fail, Short, Kill, Die };

struct FaultCase {
    FaultSession session;
    FaultMode mode;
    int call = -1;            // 0: the first call of the session
    const char *kind = "";    // Fail and Short: the kind of that call
};
// A case's name, the same in every build: "write3pages_fail_call_17_write".
std::string FaultCaseName(const FaultCase &c);
// Whether a case runs: all do, unless KAV_FAULT_CASE is set, for a look at
// those whose names hold its text.
bool FaultCaseWanted(const FaultCase &c);
