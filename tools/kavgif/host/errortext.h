// What the driver's result codes mean, for messages to the user.
#pragma once

#include <cstdint>
#include <string>

#include "io/filetable.h"

// The meaning of a negative result code; "unknown error" for a code the
// driver does not define.
const char *DriverErrorMeaning(int code);

// The words for a system error as the platform layer numbers it (the
// Windows number): "No such file or directory" for 2.
std::string SystemErrorText(uint32_t error);

// The functions below that take a FileTableNote take the one the file
// table of the file's document noted (HostDocument::FileNote): what the
// tool's table saw of the file, for the document that opened it.
//
// Why the tool's own open or create of a local file failed, as the system
// said it at that failure (the note's), or "a
// directory, not a file" for a directory, however it was opened; empty when
// none failed, or when the name is no local file (a URL, a "mem:" name,
// standard input) or a name the driver opened itself (with a base
// location, or --direct). The name is not opened again to find out.
std::string LocalOpenReason(const char *file, const FileTableNote &note);

// Keeps why the driver's network attempt for the user's `file` failed
// (abi/netfailure.h; 0: it did not), as the document's open reported it,
// for the messages about that file.
void NoteNetworkFailure(const char *file, int32_t cause);
// The words for a network failure's cause ("the server answered 404 Not
// Found"); empty for none.
std::string NetworkFailureText(int32_t cause);

// "the file changed while it was read" for a local file that the tool's
// table found shorter than it was when the document opened it (another
// program truncated it); empty otherwise.
std::string ReadChangeReason(const char *file, const FileTableNote &note);

// The code's meaning, followed by the system's reason in parentheses when a
// file is given and its network open failed (NoteNetworkFailure) or
// LocalOpenReason has one ("a directory, not a file" for
// a directory), or else ReadChangeReason; for a file too short or no GIF,
// what its first bytes say it is: "an empty file", "not a GIF file: it
// starts with \x89PNG\r\n\x1a\n, a PNG image".
std::string ErrorMessage(int code, const char *file, const FileTableNote &note);
std::string ErrorMessage(int code);
// The code's meaning, followed by the reason in parentheses unless empty.
std::string ErrorMessageWithReason(int code, const std::string &reason);

// Prints why `what` failed for `file` with ReadChangeReason; 1, the exit
// code.
int ReportFailure(const char *file, const char *what, int code, const FileTableNote &note);
// The same for a failed open, with ErrorMessage's reasons.
int ReportOpenFailure(const char *file, const char *what, int code, const FileTableNote &note);
