// Network sources: http:, https: and ftp: URLs and names relative to a base
// location, read through the system's internet service.
#pragma once

#include <cstdint>

#include "fileio/fileobject.h"

// Units of the buffer a combined URL is built in, and the length the
// service is told it has (one unit is kept for the terminator).
constexpr int CombinedUrlUnits = 1024;
constexpr uint32_t CombinedUrlLength = 1023;
// Chunks of the one-time fetch into the system's cache.
constexpr uint32_t FetchChunk = 32000;

// True when name begins with "http:", "https:" or "ftp:", in any case. Such
// a name is the network's alone: when the network cannot serve it, no local
// file stands in for it (on POSIX "http:/host/x.gif" is a relative path,
// where a planted file would replace what the server refused).
bool IsUrlName(const char16_t *name);

// What the network attempt of the built-in open came to.
enum class NetworkAttempt {
    // The object is an open network source (resource set, name holding the
    // combined URL).
    Opened,
    // The name is not the network's: the open goes on as a local file with
    // the same object, which keeps whatever the attempt left in it.
    LocalName,
    // The name is a URL, or a name relative to a URL base, that the network
    // did not serve: no local file stands in for it (a relative name against
    // an http base would otherwise open a planted file of that name in the
    // working directory). A whole local path is never refused for its base.
    Refused,
};
NetworkAttempt NetworkOpen(FileObject *object, const char16_t *name, const char16_t *baseLocation);
// True for an object that the network attempt made a source, including an
// ftp source whose reopen failed and that holds no resource any more.
bool IsNetworkSource(const FileObject *object);
// Reads and seeks of a network source; an ftp source's seeks are
// ftpseek.h's, built on these reads.
int32_t NetworkRead(FileObject *object, void *buffer, uint32_t count);
int32_t NetworkSeek(FileObject *object, int32_t distance, int32_t method);
// Closes the service handles of an object whose internetModule is set and
// frees that library.
void NetworkRelease(FileObject *object);

// Reopens an ftp source at position 0; false when it holds no resource
// afterwards (or the service lacks what a reopen takes).
bool FtpReopen(FileObject *object);

// Set once, the first time the system's internet library fails to load;
// while it is set no open tries the network.
bool InternetUnavailable();

// Why the calling thread's last network attempt was refused, or a read of
// a source ended (abi/netfailure.h); NetFailureNone when neither happened
// since the last attempt or ClearNetworkFailure. The open's result stays -4515 whatever the cause.
int32_t LastNetworkFailure();
void ClearNetworkFailure();
