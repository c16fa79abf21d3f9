// URL text as the Windows service combines it by default: bytes that no URL
// may hold are percent-encoded, so that "sp ace.gif" reaches the same
// resource on both platforms instead of being refused by the URL parser.
#if !defined(_WIN32)

#include <cstring>

#include "platform/internet_posix.h"

namespace platform::detail {
namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// Controls, space, DEL, every byte of a non-ASCII character, and the
// printable characters the URL syntax has no place for. '%' is not among
// them: text that is already encoded stays as it is.
bool NeverInUrl(unsigned char c) { return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr; }

// Brackets belong to a host literal ("[::1]") and nowhere after it.
bool NeverInPath(unsigned char c) { return c == '[' || c == ']'; }

// Where the path begins: after "scheme://authority" or "//authority", at 0
// in a text that has neither.
size_t PathStart(const std::string &text) {
    size_t at = 0;
    const size_t scheme = text.find_first_of(":/?#");
    if (scheme != std::string::npos && scheme > 0 && text[scheme] == ':') at = scheme + 1;
    if (text.compare(at, 2, "//") != 0 && text.compare(at, 2, "\\\\") != 0) return at;
    const size_t end = text.find_first_of("/\\?#", at + 2);
    return end == std::string::npos ? text.size() : end;
}

void AppendEncoded(std::string &out, unsigned char c) {
    out += '%';
    out += HexDigits[c >> 4];
    out += HexDigits[c & 0xF];
}

}  // namespace

std::string EncodeUrlText(const std::string &text) {
    // Trailing white space is dropped, as the service drops it.
    size_t length = text.size();
    while (length > 0 && static_cast<unsigned char>(text[length - 1]) <= 0x20) --length;
    const size_t pathStart = PathStart(text);
    std::string out;
    out.reserve(length);
    bool inPath = false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (i == pathStart) inPath = true;
        if (c == '?' || c == '#') inPath = false;
        // Before the query a backslash separates, as it does on Windows.
        if (c == '\\' && (inPath || i < pathStart)) {
            out += '/';
        } else if (NeverInUrl(c) || (inPath && NeverInPath(c))) {
            AppendEncoded(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace platform::detail

#endif
