// The host libraries the tool calls itself (the tag library, the
// localisation library, the memory I/O library) are loaded by their paths
// rather than linked: a linked library is looked for along the program's
// run path, a failed open in each of its folders and their sub-folders per
// library, on every start, commands that never touch a page included. The
// tool's calls of their functions (hosttags.h, hostloc.h, vudorede_ext.h,
// vedorod_ext.h) go to forwarders defined in hostimports.cpp, bound to the
// loaded libraries.
#pragma once

#include <string>

// Loads the tag and localisation libraries from `folder` (with its trailing
// separator) and binds every function the tool calls of them, before the
// driver, which links them, is loaded: the driver then finds them loaded
// rather than searching for them. False with the reason (the library's
// path, the system's error or the function it lacks) in `failure`; the
// libraries already bound stay bound (loading again is a no-op).
bool LoadHostLibraries(const std::string &folder, std::string &failure);
// Where the memory I/O library is loaded from on the first call of one of
// its functions: only "mem:" documents need it. A call whose library
// cannot be loaded fails (KavErrNotAvailable, or no table).
void SetMemoryLibraryFolder(const std::string &folder);
// Loads the memory library now when the driver is to open `name`, a
// "mem:" name, for which it loads the library by its name: found loaded,
// it is not searched for. (Where it cannot be loaded, the driver tries
// itself and says so for the name.)
void LoadMemoryLibraryFor(const char *name);
