/*
 * Serves the I/O table from files held in memory and logs the calls made, with failures a test can
 * arm. An operation fills in a call record, asks Hit whether this call is to fail, and otherwise
 * acts on the maps of files and handles; the record is logged last, with its result, for failed
 * calls too. Files are keyed by name, and a handle holds a name and a position. The operations are
 * plain functions, so they reach their object through `current`, which must be set while a table
 * is in use.
 */
#include "support/recording_io.h"

#include <algorithm>
#include <cstring>

RecordingIo *RecordingIo::current = nullptr;

namespace {

// Wide names become bytes, so that both table versions look files up by the same kind of key:
// U+00E9 gives C3 A9. Each 16-bit unit is converted alone, so a surrogate pair gives two
// three-byte groups. A null name gives an empty string.
std::string NameOf(const void *name, bool wide) {
    if (!name) return {};
    if (!wide) return static_cast<const char *>(name);
    std::string out;
    for (const char16_t *p = static_cast<const char16_t *>(name); *p; ++p) {
        const char16_t c = *p;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

RecordingIo &Io() { return *RecordingIo::current; }

int32_t Record(IoCall call) {
    Io().calls.push_back(call);
    return call.result;
}

template <bool Wide>
IoHandle KAV_CALL RecCreate(const void *name, int32_t format, int32_t code, const void *base, int32_t flags) {
    IoCall c{IoCall::Create, NameOf(name, Wide)};
    c.arg1 = format, c.arg2 = code, c.baseLocation = base, c.modeOrFlags = flags;
    c.baseText = NameOf(base, Wide);
    bool sr;
    // An armed failure returns before any file is touched, so an existing file keeps its contents.
    if (Io().Hit(IoCall::Create, c.result, sr)) return Record(c);
    if ((flags & IoCreateOnlyNew) && Io().files.count(c.name)) {
        c.result = KavErrCreate;  // as the built-in layer answers for a file that exists
    } else {
        // Makes the file or empties the one there. Handle numbers only count up, so a closed
        // handle's number does not come back for a new one.
        Io().files[c.name].clear();
        c.result = Io().nextHandle++;
        Io().handles[c.result] = {c.name, 0};
    }
    return Record(c);
}

template <bool Wide>
IoHandle KAV_CALL RecOpen(const void *name, int32_t format, int32_t code, const void *base, int32_t mode) {
    IoCall c{IoCall::Open, NameOf(name, Wide)};
    c.arg1 = format, c.arg2 = code, c.baseLocation = base, c.modeOrFlags = mode;
    c.baseText = NameOf(base, Wide);
    bool sr;
    if (!Io().Hit(IoCall::Open, c.result, sr)) {
        if (Io().files.count(c.name)) {
            c.result = Io().nextHandle++;
            Io().handles[c.result] = {c.name, 0};
        } else {
            // The answer for a missing file is a member, so a test can choose it.
            c.result = Io().openMissing;
        }
    }
    return Record(c);
}

template <bool Wide>
int32_t KAV_CALL RecRemove(const void *name, int32_t arg) {
    IoCall c{IoCall::Remove, NameOf(name, Wide)};
    c.arg1 = arg;
    bool sr;
    if (!Io().Hit(IoCall::Remove, c.result, sr)) {
        c.result = Io().files.erase(c.name) ? 0 : KavErrDelete;
    }
    return Record(c);
}

int32_t KAV_CALL RecClose(IoHandle h) {
    IoCall c{IoCall::Close, {}};
    c.handle = h;
    bool sr;
    if (!Io().Hit(IoCall::Close, c.result, sr)) {
        // The whole || is the condition: handle 0 closes with success though it has no entry, and
        // another handle must be in the map, so closing it twice gives the invalid handle code.
        c.result = h == 0 || Io().handles.erase(h) ? 0 : KavErrInvalidHandle;
    } else {
        Io().handles.erase(h);  // a failed close still ends the handle
    }
    return Record(c);
}

int32_t KAV_CALL RecWrite(IoHandle h, const void *buffer, uint32_t count) {
    IoCall c{IoCall::Write, {}};
    c.handle = h, c.arg1 = count;
    auto it = Io().handles.find(h);
    // Taken before the transfer, so the log shows where the write began; -1 marks an unknown
    // handle.
    c.position = it == Io().handles.end() ? -1 : it->second.pos;
    bool shortWrite = false;
    int32_t limit = 0;
    if (Io().Hit(IoCall::Write, limit, shortWrite, count) && !shortWrite) {
        c.result = limit;
    } else if (it == Io().handles.end()) {
        c.result = KavErrInvalidHandle;
    } else {
        // In a short write `limit` is a byte count, not a result. For 9 bytes asked it is 4: four
        // are stored, the position moves by four, and the call returns KavErrDiskFull.
        const uint32_t n = shortWrite ? static_cast<uint32_t>(limit) : count;
        std::vector<uint8_t> &f = Io().files[it->second.name];
        const size_t end = static_cast<size_t>(it->second.pos) + n;
        // Only grows the file; a gap left by a seek past the end is filled with zeros.
        if (f.size() < end) f.resize(end);
        if (n) std::memcpy(f.data() + it->second.pos, buffer, n);
        it->second.pos = static_cast<int64_t>(end);
        c.result = shortWrite ? KavErrDiskFull : 0;
    }
    return Record(c);
}

int32_t KAV_CALL RecRead(IoHandle h, void *buffer, uint32_t count) {
    IoCall c{IoCall::Read, {}};
    c.handle = h, c.arg1 = count;
    auto it = Io().handles.find(h);
    c.position = it == Io().handles.end() ? -1 : it->second.pos;
    bool shortRead = false;
    int32_t limit = 0;
    if (Io().Hit(IoCall::Read, limit, shortRead, count) && !shortRead) {
        c.result = limit;
    } else if (it == Io().handles.end()) {
        c.result = KavErrInvalidHandle;
    } else {
        const std::vector<uint8_t> &f = Io().files[it->second.name];
        // A position past the end would give a negative rest; clamped to 0, the read returns 0
        // like one at the end. With 3 bytes left, 8 asked and a limit of 4, it delivers 3.
        const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(f.size()) - it->second.pos);
        int64_t n = std::min<int64_t>(left, count);
        if (shortRead) n = std::min<int64_t>(n, limit);
        if (n) std::memcpy(buffer, f.data() + it->second.pos, static_cast<size_t>(n));
        it->second.pos += n;
        c.result = static_cast<int32_t>(n);
    }
    return Record(c);
}

int32_t KAV_CALL RecSeek(IoHandle h, int32_t distance, int32_t method) {
    IoCall c{IoCall::Seek, {}};
    c.handle = h, c.arg1 = distance, c.arg2 = method;
    auto it = Io().handles.find(h);
    c.position = it == Io().handles.end() ? -1 : it->second.pos;
    bool sr;
    if (!Io().Hit(IoCall::Seek, c.result, sr)) {
        if (it == Io().handles.end()) {
            c.result = KavErrInvalidHandle;
        } else {
            const int64_t size = static_cast<int64_t>(Io().files[it->second.name].size());
            const int64_t from = method == IoSeekStart ? 0 : method == IoSeekCurrent ? it->second.pos : size;
            // Summed in 64 bits, so the range test sees the true target; a refused seek leaves the
            // position alone.
            const int64_t to = from + distance;
            if (to < 0 || to > INT32_MAX) {
                c.result = KavErrSeek;
            } else {
                it->second.pos = to;
                c.result = static_cast<int32_t>(to);
            }
        }
    }
    return Record(c);
}

}  // namespace

// Objects can nest: the newest takes the calls, and its destruction hands them back to the one
// before. They should therefore end in reverse order of their making.
RecordingIo::RecordingIo() : previous(current) { current = this; }

RecordingIo::~RecordingIo() {
    if (current == this) current = previous;
}

// The table holds no pointer to this object; its calls go to whichever one is current when they
// are made. Only create, remove and open take names, so only they have two forms.
IoFunctionTable RecordingIo::Table(uint16_t version) const {
    IoFunctionTable t;
    t.version = version;
    const bool wide = version == IoVersionWide;
    t.create = wide ? RecCreate<true> : RecCreate<false>;
    t.remove = wide ? RecRemove<true> : RecRemove<false>;
    t.open = wide ? RecOpen<true> : RecOpen<false>;
    t.close = RecClose;
    t.write = RecWrite;
    t.read = RecRead;
    t.seek = RecSeek;
    return t;
}

// `skip` counts calls of this kind only: 2 lets two through and fails the third.
void RecordingIo::Fail(IoCall::Kind kind, int32_t result, int skip) {
    armed.push_back({kind, skip, result, false});
}

void RecordingIo::ShortRead(uint32_t limit, int skip) {
    armed.push_back({IoCall::Read, skip, static_cast<int32_t>(limit), true});
}

// The index counts calls of every kind. After 12 calls, index 0 means call number 12, the next
// one. DieFrom stores its result in the same `failing`, so the later of the two sets it for both.
void RecordingIo::FailCall(int index, int32_t result, bool shortTransfer) {
    failAt = totalCalls + index;
    failing = {IoCall::Read, 0, result, shortTransfer};
}

void RecordingIo::DieFrom(int index, int32_t result) {
    dieFrom = totalCalls + index;
    failing = {IoCall::Read, 0, result, false};
}

void RecordingIo::KillAt(int index) {
    killAt = totalCalls + index;
    killed = false;
}

// Must run exactly once for each operation, since it numbers the calls.
bool RecordingIo::Hit(IoCall::Kind kind, int32_t &result, bool &shortRead, uint32_t count) {
    const int call = totalCalls++;
    if (call == killAt) {
        // Copied before the call has acted. The call then goes on and may still be failed below.
        filesAtKill = files;
        killed = true;
    }
    // These failures come before the armed list, whose countdowns do not move on such a call.
    if (call == failAt || (dieFrom >= 0 && call >= dieFrom)) {
        const bool transfer = kind == IoCall::Read || kind == IoCall::Write;
        shortRead = failing.shortRead && transfer;
        result = shortRead ? static_cast<int32_t>(count / 2) : failing.result;
        return true;
    }
    bool hit = false;
    for (auto it = armed.begin(); it != armed.end();) {
        if (it->kind != kind) {
            ++it;
            continue;
        }
        // The countdown drops even when another entry has already hit, so entries with skips 0 and
        // 1 fail two calls in a row. Of two entries due on the same call the first wins, and the
        // other passes below zero without firing.
        if (it->countdown-- == 0 && !hit) {
            hit = true;
            result = it->result;
            shortRead = it->shortRead;
            it = armed.erase(it);
        } else {
            ++it;
        }
    }
    return hit;
}

int RecordingIo::Count(IoCall::Kind kind) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [kind](const IoCall &c) { return c.kind == kind; }));
}
