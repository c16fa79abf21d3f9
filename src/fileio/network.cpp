// Network sources: the open's network attempt, reads and http positioning
// through the system's internet service, and the release of its handles.
// The service is a library loaded for each object that needs it, and its
// functions are found by name, so a system without it still opens local
// files.
#include "fileio/network.h"


#include <algorithm>
#include <atomic>
#include <chrono>

#include "abi/netfailure.h"
#include "platform/internet.h"

namespace {

// Set once and never cleared; a thread that reads it just before another
// sets it merely makes one more load attempt.
std::atomic<bool> internetUnavailable{false};

// Why the calling thread's last network attempt failed: the open that
// failed knows it, and its document is on the same thread.
thread_local int32_t lastFailure = NetFailureNone;

using Clock = std::chrono::steady_clock;

int64_t MicrosSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// The cause a failed service call left as the thread's last error: the
// service's own number, or on POSIX the cause itself. A time-out is the
// deadline once the whole transfer's time is spent, the stall limit's
// silence before.
int32_t ServiceFailure(uint32_t error, bool deadlinePassed) {
    if ((error & 0xE0000000u) == platform::InternetOwnError) {
        const auto cause = static_cast<int32_t>(error & ~platform::InternetOwnError);
        return cause != NetFailureNone ? cause : NetFailureTransfer;
    }
    switch (error) {
    case platform::InternetErrorTimeout: return deadlinePassed ? NetFailureDeadline : NetFailureStall;
    case platform::InternetErrorNameNotResolved:
    case platform::InternetErrorCannotConnect:
    case platform::InternetErrorConnectionAborted:
    case platform::InternetErrorConnectionReset: return NetFailureConnect;
    case platform::InternetErrorCertificateDate:
    case platform::InternetErrorCertificateName:
    case platform::InternetErrorInvalidAuthority:
    case platform::InternetErrorCertificateErrors:
    case platform::InternetErrorRevocationFailed:
    case platform::InternetErrorInvalidCertificate:
    case platform::InternetErrorCertificateRevoked: return NetFailureCertificate;
    case platform::InternetErrorSecureFailure: return NetFailureSecureChannel;
    case platform::InternetErrorHttpsToHttp: return NetFailureDowngrade;
    case platform::InternetErrorRedirectFailed: return NetFailureTooManyRedirects;
    default: return NetFailureTransfer;
    }
}

// Ends the network attempt with its cause.
NetworkAttempt Refuse(int32_t cause) {
    lastFailure = cause;
    return NetworkAttempt::Refused;
}

constexpr char16_t Agent[] = u"KavFile";
constexpr uint32_t OpenFlagOffline = platform::InternetFlagOffline;
// Redirects are followed here, one hop at a time, so that each hop is
// checked against where the chain has been (the service's own check looks
// at one hop only, and an https -> http -> https chain passes it). Never
// INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP (0x8000) either.
constexpr uint32_t OpenUrlFlags = platform::InternetFlagNoAutoRedirect;
// Larger reads would report a count that looks like an error.
constexpr uint32_t MaxReadCount = 0x7FFFFFFF;

template <typename Proc>
Proc ServiceFunction(const FileObject *object, const char *name) {
    return reinterpret_cast<Proc>(platform::FindInternetFunction(object->internetModule, name));
}

// The cause of a refusal the service has only the server's reply text
// for (an FTP server's): its reply code where the text begins with one.
int32_t ReplyFailure(const FileObject *object, int32_t fallback) {
    const auto lastReply =
        ServiceFunction<platform::InternetGetLastResponseInfoProc>(object, "InternetGetLastResponseInfoW");
    if (!lastReply) return fallback;
    char16_t text[64] = {};
    uint32_t error = 0;
    uint32_t length = 63;
    // A reply longer than the buffer fails the call; its code is all that is wanted.
    if (!lastReply(&error, text, &length) && length <= 63) return fallback;
    int32_t code = 0;
    for (int n = 0; n < 3; ++n) {
        if (text[n] < u'0' || text[n] > u'9') return fallback;
        code = code * 10 + (text[n] - u'0');
    }
    return code >= 400 ? NetFailureFtpReply + code : fallback;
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
    meter.totalMicros = int64_t{limits.totalSeconds} * 1000000;
    return meter;
}

// A server that sends nothing at all is given no longer than a stall
// window for each wait, the wait for its answer included, and no wait
// outlasts the whole transfer's time.
void LimitSilence(const FileObject *object, platform::InternetHandle handle,
                  const platform::TransferLimits &limits) {
    const auto setOption = ServiceFunction<platform::InternetSetOptionProc>(object, "InternetSetOptionW");
    if (!setOption) return;
    const int32_t seconds = std::min(limits.stallSeconds, limits.totalSeconds);
    uint32_t milliseconds = static_cast<uint32_t>(seconds) * 1000u;
    setOption(handle, platform::InternetOptionReceiveTimeout, &milliseconds, sizeof milliseconds);
}

// One read of `count` bytes (fewer only at the end) under the meter. The
// service is asked what has come before each piece, and only that is read,
// so no read waits for a full buffer from a trickle; the time spent
// waiting, not the caller's own pace, makes the stall windows and counts
// against the whole transfer's time. False when the service fails or a
// limit ends the transfer, whose cause the meter then keeps.
bool MeteredRead(NetworkMeter &meter, platform::InternetReadFileProc read, platform::InternetHandle resource,
                 void *buffer, uint32_t count, uint32_t *done) {
    *done = 0;
    if (meter.cutOff) return false;
    const auto available = reinterpret_cast<platform::InternetQueryDataAvailableProc>(meter.availableProc);
    // (The POSIX service reads its downloaded copy: no wait to meter.)
    if (!available) return read(resource, buffer, count, done) != 0 && *done <= count;
    while (*done < count) {
        const auto start = Clock::now();
        uint32_t ready = 0;
        uint32_t got = 0;
        bool ok = available(resource, &ready, 0, 0) != 0;
        const uint32_t room =
            meter.position < meter.maxBytes ? static_cast<uint32_t>(meter.maxBytes - meter.position) : 0;
        if (ok && ready > 0 && room == 0) {
            meter.cutOff = NetFailureSizeLimit;
            return false;
        }
        if (ok && ready > 0) {
            const uint32_t piece = std::min({ready, count - *done, room});
            ok = read(resource, static_cast<char *>(buffer) + *done, piece, &got) != 0 && got <= piece;
        }
        const int64_t waited = MicrosSince(start);
        meter.spentMicros += waited;
        const bool late = meter.spentMicros >= meter.totalMicros;
        if (!ok) {
            // Failed or silent for a whole receive time-out; once the whole
            // transfer's time is spent, that is the cause, whatever the
            // service says of the wait it gave up (wine's ftp: "pending").
            meter.cutOff = late ? NetFailureDeadline : ServiceFailure(platform::LastSystemError(), late);
            return false;
        }
        if (late) {
            meter.cutOff = NetFailureDeadline;
            return false;
        }
        meter.windowMicros += waited;
        meter.windowBytes += static_cast<int32_t>(got);
        meter.position += static_cast<int32_t>(got);
        *done += got;
        if (meter.windowMicros >= meter.stallMicros) {
            if (meter.windowBytes < meter.stallBytes) {
                meter.cutOff = NetFailureStall;
                return false;
            }
            meter.windowMicros = 0;
            meter.windowBytes = 0;
        }
        if (got == 0) break;  // the end
    }
    return true;
}

// Where a redirect may lead: what came over TLS is never handed to plain
// http. An http source may move to https, and is https only from then on;
// ftp has no redirects.
bool RedirectAllowed(const char16_t *target, bool secure) {
    if (NameBeginsWithNoCase(target, "https:")) return true;
    return !secure && NameBeginsWithNoCase(target, "http:");
}

bool IsHttpUrl(const char16_t *url) {
    return NameBeginsWithNoCase(url, "http:") || NameBeginsWithNoCase(url, "https:");
}

// Closes a resource handle of the service.
void CloseResource(const FileObject *object, platform::InternetHandle resource) {
    if (!resource) return;
    if (const auto close = ServiceFunction<platform::InternetCloseHandleProc>(object, "InternetCloseHandle")) {
        close(resource);
    }
}

// Opens `url` on `root` and follows its redirects one hop at a time, each
// checked by RedirectAllowed, at most MaxRedirectHops of them. The handle
// of a successful (2xx) answer, with the URL it came from in `reached`;
// null, with nothing left open, for an HTTP error, a refused or endless
// chain, or any failure. `answered` tells whether a server's answer was
// the reason, which asking again would not change, and `failure` why it
// failed. No hop is asked for once `deadline` has passed. A service without
// HttpQueryInfoW follows and checks redirects itself and opens no error
// answer (the POSIX one).
platform::InternetHandle OpenFollowing(const FileObject *object, platform::InternetHandle root,
                                       const char16_t *url, char16_t (&reached)[CombinedUrlUnits],
                                       Clock::time_point deadline, int32_t &failure, bool *answered = nullptr) {
    if (answered) *answered = false;
    failure = NetFailureTransfer;
    const auto openUrl = ServiceFunction<platform::InternetOpenUrlProc>(object, "InternetOpenUrlW");
    const auto query = ServiceFunction<platform::HttpQueryInfoProc>(object, "HttpQueryInfoW");
    const auto combine = ServiceFunction<platform::InternetCombineUrlProc>(object, "InternetCombineUrlW");
    if (!openUrl) return nullptr;
    char16_t current[CombinedUrlUnits] = {};
    for (int n = 0; n < CombinedUrlUnits - 1 && url[n]; ++n) current[n] = url[n];
    bool secure = NameBeginsWithNoCase(current, "https:");
    for (int hop = 0; hop <= platform::MaxRedirectHops; ++hop) {
        if (Clock::now() >= deadline) {
            failure = NetFailureDeadline;
            return nullptr;
        }
        platform::InternetHandle resource = openUrl(root, current, nullptr, 0, OpenUrlFlags, 0);
        if (!resource) {
            const uint32_t error = platform::LastSystemError();
            failure = ServiceFailure(error, Clock::now() >= deadline);
            if (error == platform::InternetErrorExtended) failure = ReplyFailure(object, failure);
            if (answered) *answered = false;  // no answer to this hop
            return nullptr;
        }
        if (!query || !IsHttpUrl(current)) {
            for (int n = 0; n < CombinedUrlUnits; ++n) reached[n] = current[n];
            return resource;
        }
        uint32_t status = 0;
        uint32_t size = sizeof status;
        if (!query(resource, platform::HttpQueryStatusCode | platform::HttpQueryFlagNumber, &status, &size,
                   nullptr)) {
            status = 0;
        }
        if (status >= 200 && status < 300) {
            for (int n = 0; n < CombinedUrlUnits; ++n) reached[n] = current[n];
            return resource;
        }
        // Only a redirect goes on; an error answer is no resource.
        if (answered) *answered = true;
        failure = status > 0 && status <= NetFailureCodeMask ? NetFailureHttpStatus + static_cast<int32_t>(status)
                                                             : NetFailureTransfer;
        char16_t location[CombinedUrlUnits] = {};
        uint32_t bytes = (CombinedUrlUnits - 1) * sizeof(char16_t);
        const bool redirect = status >= 300 && status < 400 && combine &&
                              query(resource, platform::HttpQueryLocation, location, &bytes, nullptr);
        CloseResource(object, resource);
        if (!redirect) return nullptr;
        location[CombinedUrlUnits - 1] = 0;
        char16_t next[CombinedUrlUnits] = {};
        uint32_t length = CombinedUrlLength;
        failure = NetFailureRedirectRefused;
        if (!combine(current, location, next, &length, 0)) return nullptr;
        next[CombinedUrlUnits - 1] = 0;
        if (!RedirectAllowed(next, secure)) {
            if (secure && NameBeginsWithNoCase(next, "http:")) failure = NetFailureDowngrade;
            return nullptr;
        }
        secure = secure || NameBeginsWithNoCase(next, "https:");
        for (int n = 0; n < CombinedUrlUnits; ++n) current[n] = next[n];
    }
    failure = NetFailureTooManyRedirects;
    return nullptr;
}

// A resource missing from the system's cache is read once, in full, through
// an ordinary connection, which leaves it in the cache; `reached` is the URL
// the redirects led to, which the cache holds it under. False when any step
// fails or a limit ends the transfer, with why in `failure`; no temporary
// handle is left open either way. The open's time so far, from `start`,
// counts against the whole transfer's.
bool FetchIntoCache(const FileObject *object, const char16_t *url, platform::InternetOpenProc open,
                    const platform::TransferLimits &limits, Clock::time_point start,
                    char16_t (&reached)[CombinedUrlUnits], int32_t &failure) {
    failure = NetFailureNoService;
    const auto read = ServiceFunction<platform::InternetReadFileProc>(object, "InternetReadFile");
    const auto close = ServiceFunction<platform::InternetCloseHandleProc>(object, "InternetCloseHandle");
    if (!read || !close) return false;
    void *scratch = platform::LocalBlockAlloc(FetchChunk, false);
    if (!scratch) return false;
    bool fetched = false;
    if (platform::InternetHandle service = open(Agent, platform::InternetOpenTypePreconfig, nullptr, nullptr, 0)) {
        LimitSilence(object, service, limits);
        NetworkMeter meter = NewMeter(object, limits);
        const auto deadline = start + std::chrono::microseconds(meter.totalMicros);
        if (platform::InternetHandle resource = OpenFollowing(object, service, url, reached, deadline, failure)) {
            // The data is not kept: reading it to its end is what fills the cache.
            meter.spentMicros = MicrosSince(start);
            for (;;) {
                uint32_t done = 0;
                if (!MeteredRead(meter, read, resource, scratch, FetchChunk, &done) || done == 0) break;
            }
            CloseResource(object, resource);
            fetched = meter.cutOff == 0;
            failure = meter.cutOff;
        }
        close(service);
    }
    platform::LocalBlockFree(scratch);
    return fetched;
}

// What the open takes a name for.
enum class NameKind {
    // A local name, whatever the base: the local route, with no request.
    Local,
    // A URL of its own.
    Url,
    // A name relative to a URL base.
    RelativeToBase,
    // Two separators first, against a URL base, would name another host
    // than the base's (a network-path reference): refused.
    OtherHost,
};

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

NameKind KindOfName(const char16_t *name, const char16_t *base) {
    if (IsUrlName(name)) return NameKind::Url;
    // A name of the file scheme says it is local, as a URL says it is not,
    // in every form ("file:", "file:/", "file://", "file:///"), and a whole
    // path of this system is local whatever the base: a local path is never
    // sent to a server as a path of the base's ("file:/x" against an http
    // base would otherwise ask for ".../file:/x").
    if (NameBeginsWithNoCase(name, "file:") || platform::IsWholeLocalPath(name)) return NameKind::Local;
    // A base that is no URL (a local directory) has no effect.
    if (!IsUrlName(base)) return NameKind::Local;
    if (IsSeparator(name[0]) && IsSeparator(name[1])) return NameKind::OtherHost;
    return NameKind::RelativeToBase;
}

// `name` as a relative reference to the base: a first segment holding a
// colon ("c:/x.gif") would read as a scheme of its own, so it is put
// behind "./" and stays a path of the base's host; a backslash before the
// query is a '/', so "\x.gif" is the same path on the base's host with
// either service. False when it does not fit the buffer.
bool RelativeReference(const char16_t *name, char16_t (&relative)[CombinedUrlUnits]) {
    bool colon = false;
    for (const char16_t *c = name; *c && !IsSeparator(*c) && *c != u'?' && *c != u'#'; ++c) {
        if (*c == u':') colon = true;
    }
    int at = 0;
    if (colon) {
        relative[at++] = u'.';
        relative[at++] = u'/';
    }
    bool query = false;
    for (const char16_t *c = name; *c; ++c) {
        if (at >= CombinedUrlUnits - 1) return false;
        query = query || *c == u'?' || *c == u'#';
        relative[at++] = *c == u'\\' && !query ? u'/' : *c;
    }
    relative[at] = 0;
    return true;
}

// Length of the scheme and authority that begin a URL ("http://h:1"); 0
// when it has no authority.
int OriginLength(const char16_t *url) {
    int at = 0;
    while (url[at] && url[at] != u':') ++at;
    if (url[at] != u':' || url[at + 1] != u'/' || url[at + 2] != u'/') return 0;
    at += 3;
    while (url[at] && !IsSeparator(url[at]) && url[at] != u'?' && url[at] != u'#') ++at;
    return at;
}

// True when both URLs have the same scheme and authority.
bool SameOrigin(const char16_t *a, const char16_t *b) {
    const int length = OriginLength(a);
    if (length == 0 || length != OriginLength(b)) return false;
    for (int n = 0; n < length; ++n) {
        char16_t x = a[n], y = b[n];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

// The URL `name` leads to, into `combined`: the name itself for a URL, the
// name against the base otherwise, which must stay on the base's scheme
// and host (the base as the service writes it, combined with "/", is what
// the result is compared with). False when there is none.
bool CombineName(const FileObject *object, NameKind kind, const char16_t *name, const char16_t *base,
                 char16_t (&combined)[CombinedUrlUnits]) {
    const auto combine = ServiceFunction<platform::InternetCombineUrlProc>(object, "InternetCombineUrlW");
    if (!combine) return false;
    uint32_t length = CombinedUrlLength;
    if (kind == NameKind::Url) {
        // A URL stands on its own, never against the base: "http:x.gif"
        // has no host, and a service that took it as relative to an http
        // base (WININET does) would ask the base's server for it.
        if (OriginLength(name) == 0 || !combine(u"", name, combined, &length, 0)) return false;
        combined[CombinedUrlUnits - 1] = 0;
        return IsUrlName(combined);
    }
    char16_t relative[CombinedUrlUnits] = {};
    char16_t root[CombinedUrlUnits] = {};
    if (!RelativeReference(name, relative) || !combine(base, relative, combined, &length, 0)) return false;
    combined[CombinedUrlUnits - 1] = 0;
    length = CombinedUrlLength;
    if (!combine(base, u"/", root, &length, 0)) return false;
    root[CombinedUrlUnits - 1] = 0;
    return IsUrlName(combined) && SameOrigin(combined, root);
}

}  // namespace

bool IsUrlName(const char16_t *name) {
    return NameBeginsWithNoCase(name, "http:") || NameBeginsWithNoCase(name, "https:") ||
           NameBeginsWithNoCase(name, "ftp:");
}

bool InternetUnavailable() { return internetUnavailable.load(std::memory_order_acquire); }

int32_t LastNetworkFailure() { return lastFailure; }

void ClearNetworkFailure() { lastFailure = NetFailureNone; }

bool IsNetworkSource(const FileObject *object) { return object->resource || object->isFtp == 1; }

NetworkAttempt NetworkOpen(FileObject *object, const char16_t *name, const char16_t *baseLocation) {
    const auto start = Clock::now();
    lastFailure = NetFailureNone;
    const char16_t *base = baseLocation ? baseLocation : u"";
    const NameKind kind = KindOfName(name, base);
    if (kind == NameKind::Local) return NetworkAttempt::LocalName;
    // From here on the name is the network's: what the network does not
    // serve of it is not opened from the disk instead.
    if (kind == NameKind::OtherHost) return Refuse(NetFailureBadName);
    if (InternetUnavailable()) return Refuse(NetFailureNoService);
    object->internetModule = platform::LoadInternetLibrary();
    if (!object->internetModule) {
        internetUnavailable.store(true, std::memory_order_release);
        return Refuse(NetFailureNoService);
    }

    char16_t combined[CombinedUrlUnits] = {};
    if (!CombineName(object, kind, name, base, combined)) return Refuse(NetFailureBadName);
    // The URL is kept in the object to reopen ftp sources; one that does
    // not fit is refused before anything is fetched.
    if (!FitsObjectName(combined)) return Refuse(NetFailureBadName);

    const auto open = ServiceFunction<platform::InternetOpenProc>(object, "InternetOpenW");
    if (!open) return Refuse(NetFailureNoService);
    object->internetRoot = open(Agent, platform::InternetOpenTypePreconfig, nullptr, nullptr, OpenFlagOffline);
    if (!object->internetRoot) return Refuse(NetFailureNoService);
    // The limits hold for the reads of the source as well: a service that
    // serves the offline open from the network after all reads it there.
    const platform::TransferLimits limits = platform::ReadTransferLimits();
    LimitSilence(object, object->internetRoot, limits);
    object->meter = NewMeter(object, limits);
    const auto deadline = start + std::chrono::microseconds(object->meter.totalMicros);
    char16_t reached[CombinedUrlUnits] = {};
    bool answered = false;
    int32_t failure = NetFailureNone;
    platform::InternetHandle resource =
        OpenFollowing(object, object->internetRoot, combined, reached, deadline, failure, &answered);
    // A service that served the offline open from the network after all
    // (wine's) has had the server's answer already.
    if (!resource && (answered || failure == NetFailureDeadline)) return Refuse(failure);
    if (!resource) {
        char16_t fetched[CombinedUrlUnits] = {};
        if (!FetchIntoCache(object, combined, open, limits, start, fetched, failure)) return Refuse(failure);
        resource = OpenFollowing(object, object->internetRoot, fetched, reached, deadline, failure);
        if (!resource) return Refuse(failure);
    }
    object->meter.spentMicros = MicrosSince(start);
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
    if (!MeteredRead(object->meter, read, object->resource, buffer, asked, &done)) {
        // Where the service reads from the network only as the source is
        // read (wine's), a limit ends a read, not the open.
        lastFailure = object->meter.cutOff != 0 ? object->meter.cutOff : NetFailureTransfer;
        return -1;
    }
    if (object->isFtp == 1) {
        // Positions are 32-bit: a resource longer than that cannot be followed.
        if (done > static_cast<uint32_t>(INT32_MAX - object->ftpPos)) return -1;
        object->ftpPos += static_cast<int32_t>(done);
    }
    return static_cast<int32_t>(done);
}

int32_t NetworkSeek(FileObject *object, int32_t distance, int32_t method) {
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
            CloseResource(object, object->resource);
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
    CloseResource(object, object->resource);
    object->resource = openUrl(object->internetRoot, object->name, nullptr, 0, OpenUrlFlags, 0);
    object->ftpPos = 0;
    object->meter.position = 0;
    return object->resource != nullptr;
}
