// An IoFunctionTable over in-memory files that logs every call and can make
// any call fail. One RecordingIo is active at a time (the table's operations
// are plain functions): the newest, until it goes and the one before it is
// active again. It is single-threaded, as a document is.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "abi/errors.h"
#include "abi/iotable.h"

struct IoCall {
    enum Kind { Create, Remove, Open, Close, Write, Read, Seek };
    Kind kind;
    std::string name;              // create, remove, open: the name as received, as UTF-8
    int32_t handle = 0;            // close, write, read, seek
    int64_t arg1 = 0;              // fileFormat | count | distance
    int64_t arg2 = 0;              // ioCode | method
    const void *baseLocation = nullptr;
    std::string baseText = {};     // create, open: the text baseLocation points at, as UTF-8
    int32_t modeOrFlags = 0;       // openMode or createFlags
    int64_t position = 0;          // read, write, seek: the position before the call
    int32_t result = 0;
};

class RecordingIo {
public:
    RecordingIo();
    ~RecordingIo();
    RecordingIo(const RecordingIo &) = delete;
    RecordingIo &operator=(const RecordingIo &) = delete;

    // The table over these files: version 4 (UTF-16 names) or 3 (narrow).
    IoFunctionTable Table(uint16_t version = IoVersionWide) const;

    // Files by name (UTF-8). An open of a missing name returns openMissing;
    // a create with IoCreateOnlyNew of an existing one returns -4508.
    std::map<std::string, std::vector<uint8_t>> files;
    int32_t openMissing = KavErrOpen;

    // The (skip + 1)-th call of `kind` from now on returns `result` and does
    // nothing else. Several may be armed.
    void Fail(IoCall::Kind kind, int32_t result, int skip = 0);
    // Reads of the (skip + 1)-th read call deliver at most `limit` bytes.
    void ShortRead(uint32_t limit, int skip = 0);
    // The call `index` calls from now on (0: the next one), of whatever
    // kind, returns `result` and does nothing else; with `shortTransfer`, a
    // read instead delivers and a write writes half the bytes asked for
    // (rounded down), and the write returns -4509, as the built-in layer
    // answers a disk that filled up. Other calls fail plainly.
    void FailCall(int index, int32_t result, bool shortTransfer = false);
    // A disk that dies: every call from the call `index` calls from now on
    // returns `result` and does nothing else (a close still ends its handle).
    void DieFrom(int index, int32_t result);
    // A process killed before the call `index` calls from now on: the files
    // as they stood then are kept in filesAtKill, which is all a kill
    // leaves; the calls themselves go on as usual.
    void KillAt(int index);
    std::map<std::string, std::vector<uint8_t>> filesAtKill;
    bool killed = false;
    // Every call made through the table so far, failed ones included.
    int TotalCalls() const { return totalCalls; }

    std::vector<IoCall> calls;
    int Count(IoCall::Kind kind) const;
    void ClearCalls() { calls.clear(); }
    // Handles still open.
    size_t OpenHandles() const { return handles.size(); }

    // Used by the table's operations.
    static RecordingIo *current;
    RecordingIo *previous;
    struct OpenFile {
        std::string name;
        int64_t pos = 0;
    };
    std::map<int32_t, OpenFile> handles;
    int32_t nextHandle = 1;
    struct Armed {
        IoCall::Kind kind;
        int countdown;
        int32_t result;
        bool shortRead;
    };
    std::vector<Armed> armed;
    int totalCalls = 0;
    int failAt = -1;  // of totalCalls
    int dieFrom = -1;
    int killAt = -1;
    Armed failing{};
    // Returns true and sets result when an armed failure hits this call of
    // `count` bytes; for a short transfer, result is the bytes it moves.
    bool Hit(IoCall::Kind kind, int32_t &result, bool &shortRead, uint32_t count = 0);
};
