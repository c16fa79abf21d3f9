/*
 * Turns text into a form fit for one line of output, in a single walk over its bytes. Bytes below
 * 0x80 are judged singly; from 0x80 on, Utf8Length decides whether a whole character starts there,
 * to be copied as it stands, or AppendHex spells the byte out. ShownName is the same walk with no
 * further characters to escape.
 */
#include "os/showntext.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The length of the UTF-8 sequence at text[at], 0 when none starts there
// (overlong forms, surrogates and values past U+10FFFF are none).
size_t Utf8Length(const std::string &text, size_t at) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[at + k]); };
    const uint8_t lead = byte(0);
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte alone tells these forms apart: E0 9F BF would be U+07FF in three bytes,
        // ED A0 80 would be U+D800.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    // Tested before byte(1) is read: a sequence cut short by the end of the text counts as none.
    if (length == 0 || at + length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
    }
    return length;
}

void AppendHex(std::string &out, uint8_t byte) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
    out += hex;
}

}  // namespace

std::string ShownText(const std::string &text, const char *alsoEscaped) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x80) {
            const size_t length = Utf8Length(text, at);
            // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
            const bool control = length == 2 && byte == 0xC2 && static_cast<uint8_t>(text[at + 1]) <= 0x9F;
            if (length == 0 || control) {
                // Where no sequence starts, one byte is spelled out and the walk tries again at
                // the next: E2 82 41 becomes \xE2\x82A.
                for (size_t k = 0; k < (control ? 2 : 1); ++k) AppendHex(out, static_cast<uint8_t>(text[at + k]));
                at += control ? 2 : 1;
            } else {
                out.append(text, at, length);
                at += length;
            }
            continue;
        }
        ++at;
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (byte < 0x20 || byte == 0x7F) AppendHex(out, byte);
        else if (c != '\0' && std::strchr(alsoEscaped, c)) out += std::string("\\") + c;
        else out += c;
    }
    return out;
}

std::string ShownName(const std::string &name) { return ShownText(name, ""); }
