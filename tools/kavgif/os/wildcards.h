// Wildcards in the names a user gives. A POSIX shell expands them before
// the tool starts; the Windows shells hand them on as typed, so the
// Windows tool expands them itself, as a user of the tools of both systems
// expects. wildcards_posix.cpp and wildcards_win32.cpp.
#pragma once

#include <string>
#include <vector>

// The names `pattern` stands for: on Windows, where its last component
// holds * or ?, the entries of its folder that match it (case as the
// system's names ignore it, "." and ".." never), sorted, each with the
// pattern's folder before it; else, or where nothing matches, the pattern
// itself. On POSIX always the pattern itself.
std::vector<std::string> ExpandWildcards(const std::string &pattern);

// Whether `name` matches `pattern`: * any run of characters, ? one
// character; ASCII letters of either case match each other.
bool MatchesWildcard(const std::string &pattern, const std::string &name);
