#include "os/wildcards.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

#include "os/nametext.h"

namespace {

// Names in the order a listing shows them: letters of either case together.
bool ListedBefore(const std::string &a, const std::string &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::vector<std::string> ExpandWildcards(const std::string &pattern) {
    const size_t slash = pattern.find_last_of("\\/:");
    const std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    const std::string leaf = pattern.substr(folder.size());
    if (leaf.find_first_of("*?") == std::string::npos) return {pattern};
    const std::u16string wide = WideName(pattern);
    if (wide.empty()) return {pattern};
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(reinterpret_cast<const wchar_t *>(wide.c_str()), &found);
    if (search == INVALID_HANDLE_VALUE) return {pattern};
    std::vector<std::string> names;
    do {
        const std::string name = NarrowName(reinterpret_cast<const char16_t *>(found.cFileName));
        // The system also matches the short 8.3 names ("*.gif" finds
        // "a.gifx" by its "A~1.GIF"): only the long name counts.
        if (name == "." || name == ".." || !MatchesWildcard(leaf, name)) continue;
        names.push_back(folder + name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    if (names.empty()) return {pattern};
    std::sort(names.begin(), names.end(), ListedBefore);
    return names;
}
