// UTF-8 and UTF-16 both ways, for names on Windows. A Windows name is any
// sequence of 16-bit units, unpaired surrogates included, so the UTF-8 here
// is generalised as WTF-8 does it: an unpaired surrogate is the 3-byte
// sequence of its value, and a name comes back from its narrow form
// unchanged. Bytes that are no UTF-8 decode to U+FFFD, one for each byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wtf8 {

inline bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

inline std::string FromWide(const char16_t *text, size_t count) {
    std::string out;
    out.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        uint32_t c = text[k];
        if (IsHighSurrogate(text[k]) && k + 1 < count && IsLowSurrogate(text[k + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[k + 1] - 0xDC00u);
            ++k;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The bytes of the sequence `lead` begins (1 for a byte that begins
// none), and the range its second byte must be in.
inline size_t SequenceLength(uint8_t lead, uint8_t &low, uint8_t &high) {
    low = 0x80;
    high = 0xBF;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (lead == 0xE0) low = 0xA0;  // no overlong forms; ED's surrogates are allowed
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
        return 4;
    }
    return 1;
}

// Appends the UTF-16 of `count` bytes to `out`. Where `final` is false a
// sequence cut short by the end of the bytes is left for the next call:
// the bytes decoded are returned (all of them when `final`).
inline size_t ToWide(const char *text, size_t count, std::u16string &out, bool final = true) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(text);
    size_t k = 0;
    while (k < count) {
        const uint8_t lead = bytes[k];
        uint8_t low = 0, high = 0;
        const size_t length = SequenceLength(lead, low, high);
        if (length == 1) {
            out += lead < 0x80 ? char16_t(lead) : u'\uFFFD';
            ++k;
            continue;
        }
        size_t got = 1;
        while (got < length && k + got < count) {
            const uint8_t b = bytes[k + got];
            if (got == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) break;
            ++got;
        }
        if (got < length) {
            if (k + got == count && !final) return k;  // the rest comes with the next bytes
            out += u'\uFFFD';
            ++k;
            continue;
        }
        uint32_t c = lead & (0xFF >> (length + 1));
        for (size_t i = 1; i < length; ++i) c = (c << 6) | (bytes[k + i] & 0x3Fu);
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
        k += length;
    }
    return k;
}

}  // namespace wtf8
