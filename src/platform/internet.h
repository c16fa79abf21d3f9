// The system's internet service, in the shape of the Windows one: a library
// loaded on demand whose functions are found by name and called with the
// Windows signatures below. On Windows it is WININET itself; on POSIX the
// six functions from InternetCombineUrlW to InternetCloseHandle are served
// by libcurl (loaded on demand, so a machine without it still reads local
// files) over a cache of downloaded copies, which applies the download
// limits itself. The POSIX service has no InternetQueryDataAvailable,
// InternetSetOptionW or HttpQueryInfoW: the driver uses those only where
// they are found. Where HttpQueryInfoW is missing the service itself
// follows redirects hop by hop under the driver's rule and fails an open
// whose answer is an HTTP error.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

#if defined(_WIN32)
#define KAV_SYSTEM_CALL __stdcall
#else
#define KAV_SYSTEM_CALL
#endif

namespace platform {

using InternetHandle = void *;

// InternetCombineUrlW(base, relative, buffer, length, flags): *length is the
// buffer's size in units on entry and the result's length without its NUL
// on success. Nonzero on success.
using InternetCombineUrlProc = int(KAV_SYSTEM_CALL *)(const char16_t *base, const char16_t *relative,
                                                      char16_t *buffer, uint32_t *length, uint32_t flags);
// InternetOpenW(agent, accessType, proxy, proxyBypass, flags).
using InternetOpenProc = InternetHandle(KAV_SYSTEM_CALL *)(const char16_t *agent, uint32_t accessType,
                                                           const char16_t *proxy, const char16_t *proxyBypass,
                                                           uint32_t flags);
// InternetOpenUrlW(root, url, headers, headersLength, flags, context).
using InternetOpenUrlProc = InternetHandle(KAV_SYSTEM_CALL *)(InternetHandle root, const char16_t *url,
                                                              const char16_t *headers, uint32_t headersLength,
                                                              uint32_t flags, uintptr_t context);
// InternetReadFile(resource, buffer, count, read): nonzero on success, with
// *read 0 at the end of the resource.
using InternetReadFileProc = int(KAV_SYSTEM_CALL *)(InternetHandle resource, void *buffer, uint32_t count,
                                                    uint32_t *read);
// InternetSetFilePointer(resource, distance, distanceHigh, moveMethod,
// context): the new position, or 0xFFFFFFFF on failure.
using InternetSetFilePointerProc = uint32_t(KAV_SYSTEM_CALL *)(InternetHandle resource, int32_t distance,
                                                               int32_t *distanceHigh, uint32_t moveMethod,
                                                               uintptr_t context);
using InternetCloseHandleProc = int(KAV_SYSTEM_CALL *)(InternetHandle handle);
// InternetQueryDataAvailable(resource, available, flags, context): waits
// until some data has come (or the receive time-out passes) and tells how
// many bytes a read takes without waiting; *available 0 at the end.
using InternetQueryDataAvailableProc = int(KAV_SYSTEM_CALL *)(InternetHandle resource, uint32_t *available,
                                                              uint32_t flags, uintptr_t context);
// HttpQueryInfoW(request, infoLevel, buffer, bufferLength, index): the
// length is in bytes, on entry and on success.
using HttpQueryInfoProc = int(KAV_SYSTEM_CALL *)(InternetHandle request, uint32_t infoLevel, void *buffer,
                                                 uint32_t *bufferLength, uint32_t *index);
// InternetGetLastResponseInfoW(error, buffer, length): the text of the
// thread's last server reply (an FTP server's "550 ..."); the length is in
// units, on entry and on success.
using InternetGetLastResponseInfoProc = int(KAV_SYSTEM_CALL *)(uint32_t *error, char16_t *buffer,
                                                               uint32_t *length);
// InternetSetOptionW(handle, option, buffer, length).
using InternetSetOptionProc = int(KAV_SYSTEM_CALL *)(InternetHandle handle, uint32_t option, void *buffer,
                                                     uint32_t length);

constexpr uint32_t InternetOpenTypePreconfig = 0;
constexpr uint32_t InternetFlagOffline = 0x01000000;
constexpr uint32_t InternetInvalidPosition = 0xFFFFFFFFu;
constexpr uint32_t InternetOptionReceiveTimeout = 6;  // milliseconds, 32-bit
// InternetOpenUrlW hands over a redirect response as it is, for the caller
// to check where it leads before it is followed.
constexpr uint32_t InternetFlagNoAutoRedirect = 0x00200000;
constexpr uint32_t HttpQueryStatusCode = 19;
constexpr uint32_t HttpQueryLocation = 33;
constexpr uint32_t HttpQueryFlagNumber = 0x20000000;
// Redirects followed for one open, on both services.
constexpr int MaxRedirectHops = 10;

// What a server may make a download do, as the user set it in the
// environment (doc/network.md): the largest resource taken, the bytes each window
// of stallSeconds must bring, and the seconds the whole transfer of an
// open may take, every hop of it. Read afresh at each call.
struct TransferLimits {
    int32_t maxBytes;
    int32_t stallBytes;
    int32_t stallSeconds;
    int32_t totalSeconds;
};

// Why a failed InternetOpenUrlW failed, as the thread's last system error
// holds it afterwards: WININET's own numbers where it has one, and on
// POSIX, where the service itself follows redirects, applies the limits
// and fails an HTTP error answer, InternetOwnError with the cause
// (abi/netfailure.h) for what WININET has no number for.
constexpr uint32_t InternetErrorTimeout = 12002;
// The server refused; InternetGetLastResponseInfoW has its reply.
constexpr uint32_t InternetErrorExtended = 12003;
constexpr uint32_t InternetErrorNameNotResolved = 12007;
constexpr uint32_t InternetErrorCannotConnect = 12029;
constexpr uint32_t InternetErrorConnectionAborted = 12030;
constexpr uint32_t InternetErrorConnectionReset = 12031;
constexpr uint32_t InternetErrorCertificateDate = 12037;
constexpr uint32_t InternetErrorCertificateName = 12038;
constexpr uint32_t InternetErrorHttpsToHttp = 12040;
constexpr uint32_t InternetErrorInvalidAuthority = 12045;
constexpr uint32_t InternetErrorCertificateErrors = 12055;
constexpr uint32_t InternetErrorRevocationFailed = 12057;
constexpr uint32_t InternetErrorRedirectFailed = 12156;
constexpr uint32_t InternetErrorInvalidCertificate = 12169;
constexpr uint32_t InternetErrorCertificateRevoked = 12170;
constexpr uint32_t InternetErrorSecureFailure = 12175;
// The range Windows leaves to applications.
constexpr uint32_t InternetOwnError = 0x20000000;
// Positions are 32-bit signed: no resource is taken beyond this.
constexpr int32_t MaxTransferBytes = MaxBytesVariable.most;
TransferLimits ReadTransferLimits();

namespace detail {
// A variable of the process's environment as the system holds it now;
// false when it is not set.
bool EnvironmentText(const char *name, std::string &value);
}  // namespace detail

// Loads the service with the system's file-open error box off, from the
// system's own directories only. Null when it cannot be loaded.
Library LoadInternetLibrary();
// A service function by its Windows name; null when the library lacks it.
void *FindInternetFunction(Library library, const char *name);
void FreeInternetLibrary(Library library);

// Tests: the library the next loads use instead of the system's, so that a
// missing service can be shown. The name is kept, not copied: a literal
// serves. "" or null restores the system's.
void InternetUseLibraryForTesting(const char *name);

}  // namespace platform
