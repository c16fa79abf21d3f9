// Whole sessions of a host on one document, for runs in which the disk
// under it fails one call: reading every page of an existing file, writing
// a new file of three pages, and appending two pages to an existing file of
// three; and what must hold of the file each leaves behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/namedgif.h"

struct GifDocument;

enum class FaultSession { Read, NewFile, Append, ReadDetails, NewFileDetails, AppendDetails };
// The three sessions, each also by a host that asks for the GIF details and
// writes some: a loop count and comment in a new file, a graphic control
// block on every page written.
constexpr FaultSession EveryFaultSession[] = {FaultSession::Read,           FaultSession::NewFile,
                                              FaultSession::Append,         FaultSession::ReadDetails,
                                              FaultSession::NewFileDetails, FaultSession::AppendDetails};
// For case names: "read3pages", "write3pages_details", ...
const char *FaultSessionName(FaultSession session);
// Read, NewFile or Append, whether or not the session asks for the details.
FaultSession FaultSessionKind(FaultSession session);
bool FaultSessionAsksForDetails(FaultSession session);

// The file the Read and Append sessions start from.
const std::vector<uint8_t> &SessionStartFile();
// The pages the NewFile and Append sessions write, in page order: LZW bytes
// the host's codec made of known pixels.
std::vector<PageData> SessionWrittenPages(FaultSession session);

struct SessionOutcome {
    bool failed = false;   // some entry point returned a negative code
    int pagesWritten = 0;  // write pages whose writes and close all returned success
    std::vector<PageData> pagesRead;  // Read: what the session read
    // For each of those pages, the I/O calls made when its close returned
    // (where the session was given a way to count them).
    std::vector<int> finishedAfter;
};

// Runs the session on `doc`, whose tags name the file (existing for Read and
// Append, missing for NewFile) and which holds the table to use, as a host
// does that stops at the first negative code and closes what it opened. The
// document is closed afterwards, not freed. `callsMade`, when given, counts
// the I/O calls so far.
SessionOutcome RunFaultSession(FaultSession session, GifDocument *doc, int (*callsMade)(void *) = nullptr,
                               void *context = nullptr);

// What must hold of a file whose process was killed before its I/O call
// `call` (0: the first) of a session that runs as `clean` ran undisturbed:
// every page whose close had returned is there; any later one may be.
SessionOutcome KilledOutcome(const SessionOutcome &clean, int call);

// The file read back whole through the driver: the open's (or the first
// failed read's) code, the pages and each page's compression tag.
struct ReadBack {
    int result = 0;
    std::vector<PageData> pages;
    std::vector<int32_t> compressions;
};

// Test assertions on the file the session left, `after`, and on how it reads
// back: nothing of the start file's pages is lost or changed and the file
// scans, every page the session finished is in it, and when no entry point
// returned a negative code, every page is. Each page there decodes with the
// host's codec, from the tags the driver reports, to the pixels it was made
// of; where the tests have giflib, giflib finds the same images in `after`
// and shows the same pixels.
void ExpectSoundFile(FaultSession session, const SessionOutcome &outcome, const std::vector<uint8_t> &after,
                     const ReadBack &readBack);
