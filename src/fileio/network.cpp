// Network sources: the open's network attempt, reads and http positioning
// through the system's internet service, and the release of its handles.
// The service is a library loaded for each object that needs it, and its
// functions are found by name, so a system without it still opens local
// files.
#include "fileio/network.h"

#include "fileio/ftpseek.h"

#include <atomic>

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

// A resource missing from the system's cache is read once, in full, through
// an ordinary connection, which leaves it in the cache. False when any step
// fails; no temporary handle is left open either way.
bool FetchIntoCache(const FileObject *object, const char16_t *url, platform::InternetOpenProc open,
                    platform::InternetOpenUrlProc openUrl) {
    const auto read = ServiceFunction<platform::InternetReadFileProc>(object, "InternetReadFile");
    const auto close = ServiceFunction<platform::InternetCloseHandleProc>(object, "InternetCloseHandle");
    if (!read || !close) return false;
    void *scratch = platform::LocalBlockAlloc(FetchChunk, false);
    if (!scratch) return false;
    bool fetched = false;
    if (platform::InternetHandle service = open(Agent, platform::InternetOpenTypePreconfig, nullptr, nullptr, 0)) {
        if (platform::InternetHandle resource = openUrl(service, url, nullptr, 0, OpenUrlFlags, 0)) {
            // The data is not kept: reading it to its end is what fills the cache.
            for (;;) {
                uint32_t done = 0;
                if (!read(resource, scratch, FetchChunk, &done) || done == 0) break;
            }
            close(resource);
            fetched = true;
        }
        close(service);
    }
    platform::LocalBlockFree(scratch);
    return fetched;
}

}  // namespace

bool IsUrlName(const char16_t *name) {
    return NameBeginsWithNoCase(name, "http:") || NameBeginsWithNoCase(name, "https:") ||
           NameBeginsWithNoCase(name, "ftp:");
}

bool InternetUnavailable() { return internetUnavailable.load(std::memory_order_acquire); }

bool IsNetworkSource(const FileObject *object) { return object->resource || object->isFtp == 1; }

bool NetworkOpen(FileObject *object, const char16_t *name, const char16_t *baseLocation) {
    const char16_t *base = baseLocation ? baseLocation : u"";
    if (!InternetUnavailable() && (base[0] != 0 || IsUrlName(name))) {
        object->internetModule = platform::LoadInternetLibrary();
        if (!object->internetModule) {
            internetUnavailable.store(true, std::memory_order_release);
            return false;
        }
    }
    if (!object->internetModule) return false;

    char16_t combined[CombinedUrlUnits] = {};
    uint32_t length = CombinedUrlLength;
    const auto combine = ServiceFunction<platform::InternetCombineUrlProc>(object, "InternetCombineUrlW");
    if (!combine || !combine(base, name, combined, &length, 0)) combined[0] = 0;
    combined[CombinedUrlUnits - 1] = 0;
    // A base location that is a local directory gives no URL: the local
    // route then opens the name itself, not the combined text.
    if (!IsUrlName(combined)) return false;
    // The URL is kept in the object to reopen ftp sources; one that does
    // not fit is refused before anything is fetched.
    if (!FitsObjectName(combined)) return false;

    const auto open = ServiceFunction<platform::InternetOpenProc>(object, "InternetOpenW");
    const auto openUrl = ServiceFunction<platform::InternetOpenUrlProc>(object, "InternetOpenUrlW");
    if (!open || !openUrl) return false;
    object->internetRoot = open(Agent, platform::InternetOpenTypePreconfig, nullptr, nullptr, OpenFlagOffline);
    if (!object->internetRoot) return false;
    platform::InternetHandle resource = openUrl(object->internetRoot, combined, nullptr, 0, OpenUrlFlags, 0);
    if (!resource) {
        if (!FetchIntoCache(object, combined, open, openUrl)) return false;
        resource = openUrl(object->internetRoot, combined, nullptr, 0, OpenUrlFlags, 0);
        if (!resource) return false;
    }
    object->resource = resource;
    if (NameBeginsWithNoCase(combined, "ftp:")) {
        object->isFtp = 1;
        object->ftpPos = 0;
        object->ftpEnd = 0;
    }
    StoreObjectName(object, combined);
    return true;
}

int32_t NetworkRead(FileObject *object, void *buffer, uint32_t count) {
    if (!object->readProc) object->readProc = platform::FindInternetFunction(object->internetModule, "InternetReadFile");
    // An ftp source whose reopen failed has nothing left to read.
    if (!object->readProc || !object->resource) return -1;
    const uint32_t asked = count < MaxReadCount ? count : MaxReadCount;
    uint32_t done = 0;
    const auto read = reinterpret_cast<platform::InternetReadFileProc>(object->readProc);
    if (!read(object->resource, buffer, asked, &done) || done > asked) return -1;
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
    return static_cast<int32_t>(setPointer(object->resource, distance, nullptr, moveMethod, 0));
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
    return object->resource != nullptr;
}
