// POSIX side of the internet service: the six WININET functions the driver
// uses, served by libcurl.
//
// libcurl is found with dlopen on first use, so a machine without it still
// reads local files; only its headers are needed to build. Once loaded it
// stays mapped for the life of the process (its global initialisation is
// once per process, and the TLS library under it does not survive being
// unmapped), while the handle given out is counted like a library handle.
//
// The cache. An online open (a root opened without the offline flag)
// downloads the whole resource into a private copy and files it under its
// URL; an offline open finds the copy or fails, as the system cache does on
// Windows. Each open resource reads and positions within its copy, which is
// what gives http sources their positioning. The copies are files in a
// directory of our own (copydir_posix.cpp) that are unlinked as soon as they
// are made, so no copy outlives the process; the cache lets go of them once
// no loaded handle of the service remains, and the directory goes with it.
// A directory that a killed process left behind is removed by the next one.
//
// A server cannot push a download past the size and stall limits the user
// may set through the environment (doc/network.md, ReadTransferLimits); they are
// read at each download and hold for every byte received, headers and the
// bodies of redirects included. A transfer ended by a limit fails the open,
// as any failed transfer does, and so does an HTTP error answer. The
// whole-transfer deadline holds across every hop of the chain, so that a
// server that trickles just enough for the stall check cannot hold the
// open for as long as it likes. A failed open leaves its cause as the
// thread's last system error (internet.h).
//
// Redirects are followed here one hop at a time, each checked against the
// chain so far before it is asked for: an https source follows https only,
// an http source may move to https and is https only from then on.
//
// TLS peers are verified as libcurl does by default. CURL_CA_BUNDLE, when
// set, names the certificate file to verify against instead of the built-in
// bundle, as it does for the curl program.
#if !defined(_WIN32)

#include <curl/curl.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "abi/netfailure.h"
#include "platform/internet.h"
#include "platform/internet_posix.h"
#include "platform/narrowtext.h"

namespace platform {
namespace {

constexpr char CurlLibrary[] = "libcurl.so.4";
constexpr long ConnectTimeoutSeconds = 60;

// The libcurl functions used, found by name once the library is loaded.
struct CurlApi {
    CURLcode (*globalInit)(long);
    CURL *(*easyInit)();
    CURLcode (*easySetopt)(CURL *, CURLoption, ...);
    CURLcode (*easyPerform)(CURL *);
    CURLcode (*easyGetinfo)(CURL *, CURLINFO, ...);
    void (*easyCleanup)(CURL *);
    CURLU *(*url)();
    CURLUcode (*urlSet)(CURLU *, CURLUPart, const char *, unsigned int);
    CURLUcode (*urlGet)(CURLU *, CURLUPart, char **, unsigned int);
    void (*urlCleanup)(CURLU *);
    void (*free)(void *);
};

template <typename Fn>
bool Resolve(void *dl, const char *name, Fn &fn) {
    fn = reinterpret_cast<Fn>(dlsym(dl, name));
    return fn != nullptr;
}

bool ResolveAll(void *dl, CurlApi &api) {
    return Resolve(dl, "curl_global_init", api.globalInit) && Resolve(dl, "curl_easy_init", api.easyInit) &&
           Resolve(dl, "curl_easy_setopt", api.easySetopt) && Resolve(dl, "curl_easy_perform", api.easyPerform) &&
           Resolve(dl, "curl_easy_getinfo", api.easyGetinfo) &&
           Resolve(dl, "curl_easy_cleanup", api.easyCleanup) && Resolve(dl, "curl_url", api.url) &&
           Resolve(dl, "curl_url_set", api.urlSet) && Resolve(dl, "curl_url_get", api.urlGet) &&
           Resolve(dl, "curl_url_cleanup", api.urlCleanup) && Resolve(dl, "curl_free", api.free);
}

// A downloaded resource: an unlinked file and its length.
struct Copy {
    int fd = -1;
    int64_t size = 0;
    Copy() = default;
    Copy(const Copy &) = delete;
    Copy &operator=(const Copy &) = delete;
    ~Copy() {
        if (fd >= 0) close(fd);
    }
};

enum class HandleKind { Root, Resource };

struct ServiceHandle {
    HandleKind kind;
    bool offline = false;                // root
    std::string agent;                   // root
    std::shared_ptr<const Copy> copy;    // resource
    int64_t position = 0;                // resource
};

// Everything process-wide, under one lock.
struct Service {
    std::mutex lock;
    CurlApi curl{};
    bool curlReady = false;
    int loaded = 0;  // library handles given out and not yet freed
    std::string directory;
    int directoryFd = -1;  // holds the directory's lock
    std::map<std::string, std::shared_ptr<const Copy>> cache;
    std::set<const ServiceHandle *> handles;

    // Lets go of the copies and the directory; the lock is held.
    void Empty() {
        cache.clear();
        detail::RemoveCopyDirectory(directory, directoryFd);
        directory.clear();
        directoryFd = -1;
    }
    ~Service() { Empty(); }
};

Service &TheService() {
    static Service service;
    return service;
}

std::atomic<const char *> testLibrary{nullptr};

// What a library handle points at: the dlopen handle that keeps libcurl.
struct LoadedLibrary {
    void *dl;
};

bool BeginsWithNoCase(const std::string &text, const char *prefix) {
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool IsServedScheme(const std::string &url) {
    return BeginsWithNoCase(url, "http:") || BeginsWithNoCase(url, "https:") || BeginsWithNoCase(url, "ftp:");
}

ServiceHandle *Live(InternetHandle handle, HandleKind kind) {
    Service &s = TheService();
    std::lock_guard<std::mutex> hold(s.lock);
    auto *h = static_cast<ServiceHandle *>(handle);
    return s.handles.count(h) && h->kind == kind ? h : nullptr;
}

InternetHandle Register(std::unique_ptr<ServiceHandle> handle) {
    Service &s = TheService();
    std::lock_guard<std::mutex> hold(s.lock);
    try {
        s.handles.insert(handle.get());
    } catch (...) {
        return nullptr;
    }
    return handle.release();
}

// Where a download goes: the private directory, made on first use. A
// descriptor of it for the caller to close, -1 when there is none.
int CopyDirectory() {
    Service &s = TheService();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.directory.empty()) {
        std::string made;
        const int fd = detail::MakeCopyDirectory(made);
        if (fd < 0) return -1;
        s.directory = made;
        s.directoryFd = fd;
    }
    return fcntl(s.directoryFd, F_DUPFD_CLOEXEC, 0);
}

// An unlinked file in the private directory; -1 when none can be made. It
// is made through the descriptor of the directory we made and hold, never
// through its path, which another could have renamed or replaced since.
int NewCopyFile() {
    const int directory = CopyDirectory();
    if (directory < 0) return -1;
    int fd = -1;
    for (int attempt = 0; attempt < detail::CopyNameAttempts && fd < 0; ++attempt) {
        std::string name;
        if (!detail::NewCopyName(name)) break;
        fd = openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
        if (fd >= 0 && unlinkat(directory, name.c_str(), 0) != 0) {
            close(fd);
            fd = -1;
            break;
        }
    }
    close(directory);
    return fd;
}

struct Sink {
    int fd;
    // Every byte received, headers and the bodies of redirects included,
    // counts towards the size limit; `written` is what the current answer
    // put into the copy.
    int64_t received;
    int64_t written;
    int64_t maxBytes;
    // The stall check: at least stallBytes in each window of stallTime, the
    // current one begun at windowStart, when windowBytes had been received.
    int64_t stallBytes;
    std::chrono::steady_clock::duration stallTime;
    std::chrono::steady_clock::time_point windowStart;
    int64_t windowBytes;
    // When the whole transfer, every hop of it, must be over.
    std::chrono::steady_clock::time_point deadline;
    // The limit that ended the transfer (abi/netfailure.h), 0 while none did.
    int32_t cut;
};

// False, which ends the transfer, when `bytes` more would pass the limit.
bool Receive(Sink *sink, size_t bytes) {
    if (static_cast<int64_t>(bytes) > sink->maxBytes - sink->received) {
        sink->cut = NetFailureSizeLimit;
        return false;
    }
    sink->received += static_cast<int64_t>(bytes);
    return true;
}

size_t CountHeader(char *, size_t size, size_t count, void *context) {
    const size_t total = size * count;
    return Receive(static_cast<Sink *>(context), total) ? total : 0;
}

size_t WriteToCopy(char *data, size_t size, size_t count, void *context) {
    auto *sink = static_cast<Sink *>(context);
    const size_t total = size * count;
    if (!Receive(sink, total)) return 0;  // ends the transfer
    size_t done = 0;
    while (done < total) {
        const ssize_t n = write(sink->fd, data + done, total - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        done += static_cast<size_t>(n);
    }
    sink->written += static_cast<int64_t>(total);
    return total;
}

// Called by libcurl about once a second, and more often while data comes:
// each window of stallTime must bring stallBytes, or the transfer ends.
// Counting what was received keeps the count going across redirects.
int CheckStall(void *context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto *sink = static_cast<Sink *>(context);
    const auto now = std::chrono::steady_clock::now();
    if (now >= sink->deadline) {
        sink->cut = NetFailureDeadline;
        return 1;  // ends the transfer
    }
    if (now - sink->windowStart < sink->stallTime) return 0;
    if (sink->received - sink->windowBytes < sink->stallBytes) {
        sink->cut = NetFailureStall;
        return 1;
    }
    sink->windowStart = now;
    sink->windowBytes = sink->received;
    return 0;
}

// Where a redirect may lead: what came over TLS is never handed to plain
// http, which WININET refuses the same way. An http source may move to
// https, and is https only from then on; ftp has no redirects.
bool RedirectAllowed(const std::string &target, bool secure) {
    if (BeginsWithNoCase(target, "https:")) return true;
    return !secure && BeginsWithNoCase(target, "http:");
}

// Empties the copy for the next answer of a redirect chain.
bool RestartCopy(Sink &sink) {
    sink.written = 0;
    return ftruncate(sink.fd, 0) == 0 && lseek(sink.fd, 0, SEEK_SET) == 0;
}

// The options that stay the same for every hop.
bool SetUp(const CurlApi &curl, CURL *easy, const std::string &agent, Sink &sink) {
    const char *caBundle = std::getenv("CURL_CA_BUNDLE");
    const curl_write_callback write = WriteToCopy;
    const curl_write_callback header = CountHeader;
    const curl_xferinfo_callback progress = CheckStall;
    bool ok = curl.easySetopt(easy, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK &&
              curl.easySetopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl.easySetopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl.easySetopt(easy, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
              curl.easySetopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
              curl.easySetopt(easy, CURLOPT_XFERINFOFUNCTION, progress) == CURLE_OK &&
              curl.easySetopt(easy, CURLOPT_XFERINFODATA, &sink) == CURLE_OK &&
              curl.easySetopt(easy, CURLOPT_HEADERFUNCTION, header) == CURLE_OK &&
              curl.easySetopt(easy, CURLOPT_HEADERDATA, &sink) == CURLE_OK &&
              curl.easySetopt(easy, CURLOPT_WRITEFUNCTION, write) == CURLE_OK &&
              curl.easySetopt(easy, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    if (ok && caBundle && *caBundle) ok = curl.easySetopt(easy, CURLOPT_CAINFO, caBundle) == CURLE_OK;
    return ok;
}

// The server's reply code of the last answer, 0 when there is none.
long ReplyCode(const CurlApi &curl, CURL *easy) {
    long code = 0;
    return curl.easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK ? code : 0;
}

// Why a transfer that libcurl ended with `result` failed (abi/netfailure.h).
// A time-out is the deadline's unless the hop had more time than the wait
// for a connection and no connection was made.
int32_t FailureOf(const CurlApi &curl, CURL *easy, CURLcode result, const Sink &sink, bool ftp, long hopMillis) {
    if (sink.cut != 0) return sink.cut;
    curl_off_t connected = 0;
    switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
        if (hopMillis <= ConnectTimeoutSeconds * 1000) return NetFailureDeadline;
        return curl.easyGetinfo(easy, CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK && connected > 0
                   ? NetFailureDeadline
                   : NetFailureConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return NetFailureConnect;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS: return NetFailureCertificate;
    case CURLE_SSL_CONNECT_ERROR: return NetFailureSecureChannel;
    case CURLE_FILESIZE_EXCEEDED: return NetFailureSizeLimit;
    default: break;
    }
    const long code = ReplyCode(curl, easy);
    if (code >= 400 && code <= NetFailureCodeMask) {
        return (ftp ? NetFailureFtpReply : NetFailureHttpStatus) + static_cast<int32_t>(code);
    }
    return NetFailureTransfer;
}

// Milliseconds left until the deadline, at least 1 (0 would turn libcurl's
// own time-out off).
long MillisecondsLeft(const Sink &sink) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(sink.deadline - std::chrono::steady_clock::now()).count();
    return left > 1 ? static_cast<long>(left) : 1L;
}

// Follows the chain from `url` one answer at a time, each hop checked
// before it is asked for, into the sink. 0 when it ends in a resource, else
// why not (abi/netfailure.h).
int32_t Transfer(const CurlApi &curl, CURL *easy, const std::string &url, Sink &sink) {
    std::string current = url;
    bool secure = BeginsWithNoCase(current, "https:");
    for (int hop = 0; hop <= MaxRedirectHops; ++hop) {
        // The scheme of each request is the one its URL names and was
        // checked for: nothing else may be spoken on the way.
        const bool ftp = BeginsWithNoCase(current, "ftp:");
        const char *protocols = secure ? "https" : ftp ? "ftp" : "http";
        const curl_off_t room = static_cast<curl_off_t>(sink.maxBytes - sink.received);
        // (A size of 0 would turn libcurl's own check off.)
        if (room <= 0) return NetFailureSizeLimit;
        // Each hop has what is left of the whole transfer's time, and waits
        // for a connection no longer than that either.
        const long left = MillisecondsLeft(sink);
        if (!RestartCopy(sink) || curl.easySetopt(easy, CURLOPT_URL, current.c_str()) != CURLE_OK ||
            curl.easySetopt(easy, CURLOPT_PROTOCOLS_STR, protocols) != CURLE_OK ||
            curl.easySetopt(easy, CURLOPT_MAXFILESIZE_LARGE, room) != CURLE_OK ||
            curl.easySetopt(easy, CURLOPT_TIMEOUT_MS, left) != CURLE_OK ||
            curl.easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::min(left, ConnectTimeoutSeconds * 1000)) !=
                CURLE_OK) {
            return NetFailureTransfer;
        }
        const CURLcode result = curl.easyPerform(easy);
        if (result != CURLE_OK) return FailureOf(curl, easy, result, sink, ftp, left);
        if (ftp) return 0;
        const long status = ReplyCode(curl, easy);
        if (status >= 200 && status < 300) return 0;
        char *location = nullptr;
        if (status < 300 || status >= 400 || curl.easyGetinfo(easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
            !location) {
            // An answer that is neither a resource nor a redirect.
            return status > 0 && status <= NetFailureCodeMask ? NetFailureHttpStatus + static_cast<int32_t>(status)
                                                              : NetFailureTransfer;
        }
        current = location;
        if (!RedirectAllowed(current, secure)) {
            return secure && BeginsWithNoCase(current, "http:") ? NetFailureDowngrade : NetFailureRedirectRefused;
        }
        secure = secure || BeginsWithNoCase(current, "https:");
    }
    return NetFailureTooManyRedirects;
}

// The whole resource, or null when the transfer fails in any way, with
// why in `failure` (abi/netfailure.h).
std::shared_ptr<const Copy> Download(const CurlApi &curl, const std::string &url, const std::string &agent,
                                     int32_t &failure) {
    failure = NetFailureTransfer;
    const int fd = NewCopyFile();
    if (fd < 0) return nullptr;
    std::shared_ptr<Copy> copy;
    try {
        copy = std::make_shared<Copy>();
    } catch (...) {
        close(fd);
        return nullptr;
    }
    copy->fd = fd;
    CURL *easy = curl.easyInit();
    if (!easy) return nullptr;
    const TransferLimits limits = ReadTransferLimits();
    const auto now = std::chrono::steady_clock::now();
    Sink sink{fd, 0, 0, limits.maxBytes, limits.stallBytes, std::chrono::seconds(limits.stallSeconds), now, 0,
              now + std::chrono::seconds(limits.totalSeconds), 0};
    failure = SetUp(curl, easy, agent, sink) ? Transfer(curl, easy, url, sink) : NetFailureTransfer;
    curl.easyCleanup(easy);
    if (failure != 0) return nullptr;
    copy->size = sink.written;
    return copy;
}

bool CurlApiOf(CurlApi &curl) {
    Service &s = TheService();
    std::lock_guard<std::mutex> hold(s.lock);
    curl = s.curl;
    return s.curlReady;
}

// The service functions, with the Windows signatures.

int CombineUrl(const char16_t *base, const char16_t *relative, char16_t *buffer, uint32_t *length, uint32_t) {
    CurlApi curl;
    if (!relative || !buffer || !length || !CurlApiOf(curl)) return 0;
    CURLU *url = curl.url();
    if (!url) return 0;
    const std::string baseText = detail::EncodeUrlText(detail::NarrowText(base));
    // A base that is no URL leaves an absolute name to stand alone.
    if (!baseText.empty()) curl.urlSet(url, CURLUPART_URL, baseText.c_str(), 0);
    char *combined = nullptr;
    const std::string relativeText = detail::EncodeUrlText(detail::NarrowText(relative));
    const bool ok = curl.urlSet(url, CURLUPART_URL, relativeText.c_str(), 0) == CURLUE_OK &&
                    curl.urlGet(url, CURLUPART_URL, &combined, 0) == CURLUE_OK && combined;
    curl.urlCleanup(url);
    if (!ok) return 0;
    const size_t bytes = std::strlen(combined);
    const size_t units = NarrowToWide(combined, bytes, nullptr, 0);
    const bool fits = units < *length;
    if (fits) {
        NarrowToWide(combined, bytes, buffer, units);
        buffer[units] = 0;
    }
    curl.free(combined);
    *length = static_cast<uint32_t>(fits ? units : units + 1);
    return fits;
}

InternetHandle OpenService(const char16_t *agent, uint32_t accessType, const char16_t *, const char16_t *,
                           uint32_t flags) {
    CurlApi curl;
    // Proxies come from the environment, the preconfigured settings here.
    if (accessType != InternetOpenTypePreconfig || !CurlApiOf(curl)) return nullptr;
    try {
        auto root = std::make_unique<ServiceHandle>();
        root->kind = HandleKind::Root;
        root->offline = (flags & InternetFlagOffline) != 0;
        root->agent = detail::NarrowText(agent);
        return Register(std::move(root));
    } catch (...) {
        return nullptr;
    }
}

InternetHandle OpenUrl(InternetHandle rootHandle, const char16_t *urlText, const char16_t *, uint32_t, uint32_t,
                       uintptr_t) {
    const ServiceHandle *root = Live(rootHandle, HandleKind::Root);
    CurlApi curl;
    if (!root || !urlText || !CurlApiOf(curl)) return nullptr;
    try {
        const std::string url = detail::NarrowText(urlText);
        if (!IsServedScheme(url)) return nullptr;
        std::shared_ptr<const Copy> copy;
        Service &s = TheService();
        if (root->offline) {
            std::lock_guard<std::mutex> hold(s.lock);
            const auto found = s.cache.find(url);
            if (found == s.cache.end()) {
                SetLastSystemError(InternetOwnError | NetFailureTransfer);
                return nullptr;
            }
            copy = found->second;
        } else {
            int32_t failure = 0;
            copy = Download(curl, url, root->agent, failure);
            if (!copy) {
                SetLastSystemError(InternetOwnError | static_cast<uint32_t>(failure));
                return nullptr;
            }
            std::lock_guard<std::mutex> hold(s.lock);
            s.cache[url] = copy;
        }
        auto resource = std::make_unique<ServiceHandle>();
        resource->kind = HandleKind::Resource;
        resource->copy = std::move(copy);
        return Register(std::move(resource));
    } catch (...) {
        return nullptr;
    }
}

int ReadResource(InternetHandle handle, void *buffer, uint32_t count, uint32_t *read) {
    ServiceHandle *resource = Live(handle, HandleKind::Resource);
    if (!resource || !read || (!buffer && count > 0)) return 0;
    *read = 0;
    const int64_t left = resource->copy->size - resource->position;
    const size_t wanted = left <= 0 ? 0 : static_cast<size_t>(left < count ? left : count);
    size_t done = 0;
    while (done < wanted) {
        const ssize_t n = pread(resource->copy->fd, static_cast<char *>(buffer) + done, wanted - done,
                                static_cast<off_t>(resource->position + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    resource->position += static_cast<int64_t>(done);
    *read = static_cast<uint32_t>(done);
    return 1;
}

uint32_t SetResourcePointer(InternetHandle handle, int32_t distance, int32_t *distanceHigh, uint32_t moveMethod,
                            uintptr_t) {
    ServiceHandle *resource = Live(handle, HandleKind::Resource);
    // Only 32-bit distances are served, as the positions are.
    if (!resource || distanceHigh) return InternetInvalidPosition;
    int64_t from;
    switch (moveMethod) {
    case 0: from = 0; break;
    case 1: from = resource->position; break;
    case 2: from = resource->copy->size; break;
    default: return InternetInvalidPosition;
    }
    const int64_t target = from + distance;
    if (target < 0 || target > MaxTransferBytes) return InternetInvalidPosition;
    resource->position = target;
    return static_cast<uint32_t>(target);
}

int CloseServiceHandle(InternetHandle handle) {
    Service &s = TheService();
    std::unique_ptr<ServiceHandle> owned;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        auto *h = static_cast<ServiceHandle *>(handle);
        if (!s.handles.erase(h)) return 0;
        owned.reset(h);
    }
    return 1;
}

struct ServiceFunction {
    const char *name;
    void *function;
};

const ServiceFunction ServiceFunctions[] = {
    {"InternetCombineUrlW", reinterpret_cast<void *>(static_cast<InternetCombineUrlProc>(CombineUrl))},
    {"InternetOpenW", reinterpret_cast<void *>(static_cast<InternetOpenProc>(OpenService))},
    {"InternetOpenUrlW", reinterpret_cast<void *>(static_cast<InternetOpenUrlProc>(OpenUrl))},
    {"InternetReadFile", reinterpret_cast<void *>(static_cast<InternetReadFileProc>(ReadResource))},
    {"InternetSetFilePointer", reinterpret_cast<void *>(static_cast<InternetSetFilePointerProc>(SetResourcePointer))},
    {"InternetCloseHandle", reinterpret_cast<void *>(static_cast<InternetCloseHandleProc>(CloseServiceHandle))},
};

}  // namespace

bool detail::EnvironmentText(const char *name, std::string &value) {
    const char *text = std::getenv(name);
    if (!text) return false;
    try {
        value = text;
    } catch (...) {
        return false;
    }
    return true;
}

Library LoadInternetLibrary() {
    const char *replaced = testLibrary.load();
    void *dl = dlopen(replaced ? replaced : CurlLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!dl) return nullptr;
    CurlApi curl{};
    if (!ResolveAll(dl, curl)) {
        dlclose(dl);
        return nullptr;
    }
    auto *library = new (std::nothrow) LoadedLibrary{dl};
    if (!library) {
        dlclose(dl);
        return nullptr;
    }
    Service &s = TheService();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.curlReady) {
        // Once for the process: libcurl's global state is never torn down.
        if (curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            delete library;
            dlclose(dl);
            return nullptr;
        }
        s.curl = curl;
        s.curlReady = true;
    }
    ++s.loaded;
    return library;
}

void *FindInternetFunction(Library library, const char *name) {
    if (!library || !name) return nullptr;
    for (const ServiceFunction &f : ServiceFunctions) {
        if (std::strcmp(f.name, name) == 0) return f.function;
    }
    return nullptr;
}

void FreeInternetLibrary(Library library) {
    if (!library) return;
    auto *loaded = static_cast<LoadedLibrary *>(library);
    {
        Service &s = TheService();
        std::lock_guard<std::mutex> hold(s.lock);
        if (--s.loaded == 0) s.Empty();
    }
    dlclose(loaded->dl);
    delete loaded;
}

void InternetUseLibraryForTesting(const char *name) { testLibrary.store(name && *name ? name : nullptr); }

}  // namespace platform

#endif
