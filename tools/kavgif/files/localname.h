// The one rule of the tool for which names the driver takes as local
// files, in narrow and in wide text: every name but those that begin with
// a prefix the driver routes to another library ("mem:", case as given)
// or with a URL scheme it knows (http:, https:, ftp:, file:, in any case).
// A colon elsewhere ("ab:c.gif", "12:00.png", a drive's "C:") is part of
// a file's name or path.
#pragma once

#include <cstddef>

#include "abi/iotable.h"

namespace localname {

template <class Char>
bool BeginsWith(const Char *name, const char *prefix, bool anyCase) {
    for (size_t k = 0; prefix[k]; ++k) {
        Char c = name[k];
        if (anyCase && c >= Char('A') && c <= Char('Z')) c = static_cast<Char>(c - Char('A') + Char('a'));
        if (c != Char(static_cast<unsigned char>(prefix[k]))) return false;
    }
    return true;
}

}  // namespace localname

// Whether the name is one the driver routes to the memory I/O library
// ("mem:"), or to the network (a URL of http:, https: or ftp:).
template <class Char>
bool NamesMemoryObject(const Char *name) {
    return name && localname::BeginsWith(name, MemoryNamePrefix<char>, false);
}
template <class Char>
bool NamesNetworkSource(const Char *name) {
    constexpr const char *Schemes[] = {"http:", "https:", "ftp:"};
    if (!name) return false;
    for (const char *scheme : Schemes) {
        if (localname::BeginsWith(name, scheme, true)) return true;
    }
    return false;
}

// Whether the driver takes `name` for a local file (see above); false for
// null and for the empty name.
template <class Char>
bool NamesLocalFile(const Char *name) {
    if (!name || !name[0]) return false;
    return !NamesMemoryObject(name) && !NamesNetworkSource(name) && !localname::BeginsWith(name, "file:", true);
}
