// Network sources: the open's network attempt, reads and http positioning
// through the system's internet service, and the release of its handles.
// The service is a library loaded for each object that needs it, and its
// functions are found by name, so a system without it still opens local
// files.
#include "fileio/network.h"

#include "fileio/ftpseek.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/internet.h"

namespace {

// Set once and never cleared; a thread that reads it just before another
// sets it merely makes one more load attempt.
std::atomic<bool> internetUnavailable{false};

constexpr char16_t Agent[] = u"KavFile";
constexpr uint32_t OpenFlagOffline = platform::InternetFlagOffline;
// No flag at all: in particular never INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP
// (0x8000), so the service goes on refusing to follow an https resource
// to plain http.
constexpr uint32_t OpenUrlFlags = 0;
// Larger reads would report a count that looks like an error.
constexpr uint32_t MaxReadCount = 0x7FFFFFFF;

template <typename Proc>
Proc ServiceFunction(const FileObject *object, const char *name) {
    return reinterpret_cast<Proc>(platform::FindInternetFunction(object->internetModule, name));
}

bool FitsObjectName(const char16_t *text) {
    for (int n = 0; n < FileObjectNameUnits; ++n) {
        if (text[n] == 0) return true;
    }
    return false;
}

// The meter of a new transfer under the user's limits. The service
// functions it needs are optional: without InternetQueryDataAvailable reads
// go as the service gives them, without InternetSetOptionW the service
// keeps its own receive time-out.
NetworkMeter NewMeter(const FileObject *object, const platform::TransferLimits &limits) {
    NetworkMeter meter{};
    meter.availableProc = platform::FindInternetFunction(object->internetModule, "InternetQueryDataAvailable");
    meter.maxBytes = limits.maxBytes;
    meter.stallBytes = limits.stallBytes;
    meter.stallMicros = int64_t{limits.stallSeconds} * 1000000;
    return meter;
}

// A server that sends nothing at all is given no longer than a stall
// window for each wait, the wait for its answer included.
void LimitSilence(const FileObject *object, platform::InternetHandle handle,
                  const platform::TransferLimits &limits) {
    const auto setOption = ServiceFunction<platform::InternetSetOptionProc>(object, "InternetSetOptionW");
    if (!setOption) return;
    uint32_t milliseconds = static_cast<uint32_t>(limits.stallSeconds) * 1000u;
    setOption(handle, platform::InternetOptionReceiveTimeout, &milliseconds, sizeof milliseconds);
}

// One read of `count` bytes (fewer only at the end) under the meter. The
// service is asked what has come before each piece, and only that is read,
// so no read waits for a full buffer from a trickle; the time spent
// waiting, not the caller's own pace, makes the stall windows. False when
// the service fails or a limit ends the transfer, which the meter then
// keeps.
bool MeteredRead(NetworkMeter &meter, platform::InternetReadFileProc read, platform::InternetHandle resource,
                 void *buffer, uint32_t count, uint32_t *done) {
    *done = 0;
    if (meter.cutOff) return false;
    const auto available = reinterpret_cast<platform::InternetQueryDataAvailableProc>(meter.availableProc);
    if (!available) return read(resource, buffer, count, done) != 0 && *done <= count;
    while (*done < count) {
        const auto start = std::chrono::steady_clock::now();
        uint32_t ready = 0;
        uint32_t got = 0;
        bool ok = available(resource, &ready, 0, 0) != 0;
        const uint32_t room =
            meter.position < meter.maxBytes ? static_cast<uint32_t>(meter.maxBytes - meter.position) : 0;
        if (ok && ready > 0 && room == 0) {
            meter.cutOff = 1;  // more than the size limit
            return false;
        }
        if (ok && ready > 0) {
            const uint32_t piece = std::min({ready, count - *done, room});
            ok = read(resource, static_cast<char *>(buffer) + *done, piece, &got) != 0 && got <= piece;
        }
        if (!ok) {
            // Failed or silent for a whole receive time-out.
            meter.cutOff = 1;
            return false;
        }
        meter.windowMicros +=
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        meter.windowBytes += static_cast<int32_t>(got);
        meter.position += static_cast<int32_t>(got);
        *done += got;
        if (meter.windowMicros >= meter.stallMicros) {
            if (meter.windowBytes < meter.stallBytes) {
                meter.cutOff = 1;
                return false;
            }
            meter.windowMicros = 0;
            meter.windowBytes = 0;
        }
        if (got == 0) break;  // the end
    }
    return true;
}

// A resource missing from the system's cache is read once, in full, through
// an ordinary connection, which leaves it in the cache. False when any step
// fails or a limit ends the transfer; no temporary handle is left open
// either way.
bool FetchIntoCache(const FileObject *object, const char16_t *url, platform::InternetOpenProc open,
                    platform::InternetOpenUrlProc openUrl, const platform::TransferLimits &limits) {
    const auto read = ServiceFunction<platform::InternetReadFileProc>(object, "InternetReadFile");
    const auto close = ServiceFunction<platform::InternetCloseHandleProc>(object, "InternetCloseHandle");
    if (!read || !close) return false;
    void *scratch = platform::LocalBlockAlloc(FetchChunk, false);
    if (!scratch) return false;
    bool fetched = false;
    if (platform::InternetHandle service = open(Agent, platform::InternetOpenTypePreconfig, nullptr, nullptr, 0)) {
        LimitSilence(object, service, limits);
        if (platform::InternetHandle resource = openUrl(service, url, nullptr, 0, OpenUrlFlags, 0)) {
            // The data is not kept: reading it to its end is what fills the cache.
            NetworkMeter meter = NewMeter(object, limits);
            for (;;) {
                uint32_t done = 0;
                if (!MeteredRead(meter, read, resource, scratch, FetchChunk, &done) || done == 0) break;
            }
            close(resource);
            fetched = meter.cutOff == 0;
        }
        close(service);
    }
    platform::LocalBlockFree(scratch);
    return fetched;
}

// A name that is a whole local path on its own (from the root, a drive or a
// share): no file of the working directory can stand in for it.
bool IsAbsoluteLocalName(const char16_t *name) {
    if (name[0] == u'/' || name[0] == u'\\') return true;
    const bool drive = (name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z');
    return drive && name[1] == u':' && (name[2] == u'/' || name[2] == u'\\');
}

}  // namespace

bool IsUrlName(const char16_t *name) {
    return NameBeginsWithNoCase(name, "http:") || NameBeginsWithNoCase(name, "https:") ||
           NameBeginsWithNoCase(name, "ftp:");
}

bool InternetUnavailable() { return internetUnavailable.load(std::memory_order_acquire); }

bool IsNetworkSource(const FileObject *object) { return object->resource || object->isFtp == 1; }

NetworkAttempt NetworkOpen(FileObject *object, const char16_t *name, const char16_t *baseLocation) {
    const char16_t *base = baseLocation ? baseLocation : u"";
    // A URL name, or a name relative to a URL base, is the network's: what
    // the network does not serve of it is not opened from the disk instead.
    // A whole local path keeps its local route whatever the base.
    const bool local = !IsUrlName(name) && (!IsUrlName(base) || IsAbsoluteLocalName(name));
    const NetworkAttempt unserved = local ? NetworkAttempt::LocalName : NetworkAttempt::Refused;
    if (!InternetUnavailable() && (base[0] != 0 || IsUrlName(name))) {
        object->internetModule = platform::LoadInternetLibrary();
        if (!object->internetModule) {
            internetUnavailable.store(true, std::memory_order_release);
            return unserved;
        }
    }
    if (!object->internetModule) return unserved;

    char16_t combined[CombinedUrlUnits] = {};
    uint32_t length = CombinedUrlLength;
    const auto combine = ServiceFunction<platform::InternetCombineUrlProc>(object, "InternetCombineUrlW");
    if (!combine || !combine(base, name, combined, &length, 0)) return unserved;
    combined[CombinedUrlUnits - 1] = 0;
    // A base location that is a local directory gives no URL: the local
    // route then opens the name itself, not the combined text.
    if (!IsUrlName(combined)) return IsUrlName(name) ? NetworkAttempt::Refused : NetworkAttempt::LocalName;
    // The URL is kept in the object to reopen ftp sources; one that does
    // not fit is refused before anything is fetched.
    if (!FitsObjectName(combined)) return unserved;

    const auto open = ServiceFunction<platform::InternetOpenProc>(object, "InternetOpenW");
    const auto openUrl = ServiceFunction<platform::InternetOpenUrlProc>(object, "InternetOpenUrlW");
    if (!open || !openUrl) return unserved;
    object->internetRoot = open(Agent, platform::InternetOpenTypePreconfig, nullptr, nullptr, OpenFlagOffline);
    if (!object->internetRoot) return unserved;
    // The limits hold for the reads of the source as well: a service that
    // serves the offline open from the network after all reads it there.
    const platform::TransferLimits limits = platform::ReadTransferLimits();
    LimitSilence(object, object->internetRoot, limits);
    object->meter = NewMeter(object, limits);
    platform::InternetHandle resource = openUrl(object->internetRoot, combined, nullptr, 0, OpenUrlFlags, 0);
    if (!resource) {
        if (!FetchIntoCache(object, combined, open, openUrl, limits)) return unserved;
        resource = openUrl(object->internetRoot, combined, nullptr, 0, OpenUrlFlags, 0);
        if (!resource) return unserved;
    }
    object->resource = resource;
    if (NameBeginsWithNoCase(combined, "ftp:")) {
        object->isFtp = 1;
        object->ftpPos = 0;
        object->ftpEnd = 0;
    }
    StoreObjectName(object, combined);
    return NetworkAttempt::Opened;
}

int32_t NetworkRead(FileObject *object, void *buffer, uint32_t count) {
    if (!object->readProc) object->readProc = platform::FindInternetFunction(object->internetModule, "InternetReadFile");
    // An ftp source whose reopen failed has nothing left to read.
    if (!object->readProc || !object->resource) return -1;
    const uint32_t asked = count < MaxReadCount ? count : MaxReadCount;
    uint32_t done = 0;
    const auto read = reinterpret_cast<platform::InternetReadFileProc>(object->readProc);
    if (!MeteredRead(object->meter, read, object->resource, buffer, asked, &done)) return -1;
    if (object->isFtp == 1) {
        // Positions are 32-bit: a resource longer than that cannot be followed.
        if (done > static_cast<uint32_t>(INT32_MAX - object->ftpPos)) return -1;
        object->ftpPos += static_cast<int32_t>(done);
    }
    return static_cast<int32_t>(done);
}

int32_t NetworkSeek(FileObject *object, IoHandle handle, int32_t distance, int32_t method) {
    if (object->isFtp == 1) return FtpSeek(handle, distance, method);
    if (!object->setPointerProc) {
        object->setPointerProc = platform::FindInternetFunction(object->internetModule, "InternetSetFilePointer");
    }
    if (!object->setPointerProc) return -1;
    const uint32_t moveMethod = method == IoSeekCurrent ? 1 : method == IoSeekEnd ? 2 : 0;
    const auto setPointer = reinterpret_cast<platform::InternetSetFilePointerProc>(object->setPointerProc);
    const auto position = static_cast<int32_t>(setPointer(object->resource, distance, nullptr, moveMethod, 0));
    if (position >= 0) object->meter.position = position;
    return position;
}

void NetworkRelease(FileObject *object) {
    if (object->internetRoot) {
        if (const auto close = ServiceFunction<platform::InternetCloseHandleProc>(object, "InternetCloseHandle")) {
            if (object->resource) close(object->resource);
            close(object->internetRoot);
        }
    }
    object->resource = nullptr;
    object->internetRoot = nullptr;
    platform::FreeInternetLibrary(object->internetModule);
    object->internetModule = nullptr;
}

bool FtpReopen(FileObject *object) {
    const auto close = ServiceFunction<platform::InternetCloseHandleProc>(object, "InternetCloseHandle");
    const auto openUrl = ServiceFunction<platform::InternetOpenUrlProc>(object, "InternetOpenUrlW");
    if (!close || !openUrl || !object->resource) return false;
    close(object->resource);
    object->resource = openUrl(object->internetRoot, object->name, nullptr, 0, OpenUrlFlags, 0);
    object->ftpPos = 0;
    object->meter.position = 0;
    return object->resource != nullptr;
}
