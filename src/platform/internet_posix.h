// Pieces of the POSIX internet service (internet_posix.cpp) that live in
// files of their own.
#pragma once

#include <string>

namespace platform::detail {

// URL text in the form the service's combine gives it: bytes that no URL
// may hold percent-encoded (UTF-8 bytes of non-ASCII characters one by
// one), a backslash before the query turned into '/', trailing white space
// dropped. Encoding encoded text changes nothing.
std::string EncodeUrlText(const std::string &text);

// The private directory downloads are copied into: made (mode 0700) under
// $TMPDIR, or /tmp, and locked for as long as this process holds it, so
// that another process can tell it from one a dead process left behind.
// Those are removed first. The directory's descriptor, -1 when none could
// be made; its path goes to `path`.
int MakeCopyDirectory(std::string &path);
// A name for a new copy in that directory: "copy-" and random letters and
// digits. False when the system gives no random bytes.
bool NewCopyName(std::string &name);
// Names tried for one copy before giving up: another file of the same
// name is all but impossible, so a few are plenty.
constexpr int CopyNameAttempts = 8;
// Lets go of a directory from MakeCopyDirectory and removes it.
void RemoveCopyDirectory(const std::string &path, int descriptor);

}  // namespace platform::detail
