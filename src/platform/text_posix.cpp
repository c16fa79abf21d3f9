// Text conversion on POSIX, where narrow text is UTF-8.
#if !defined(_WIN32)

#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i] (i < n); invalid or truncated
// sequences, overlong forms and encoded surrogates give one replacement for
// their first byte, or with `escape` that byte's escape (U+DC80 to U+DCFF).
char32_t DecodeUtf8(const unsigned char *s, size_t n, size_t &i, bool escape) {
    // The index moves past the first byte at once, so each invalid return consumes exactly that
    // byte and decoding resumes at the next. A text ending in E2 82 thus gives two replacements.
    const unsigned char b = s[i++];
    if (b < 0x80) return b;
    // Only bytes from 0x80 up get here, which keeps the escape within its range: 0xE9 becomes
    // U+DCE9.
    const char32_t invalid = escape ? 0xDC00 + b : Replacement;
    int extra;
    char32_t cp;
    char32_t min;
    // `min` is the smallest code point that needs this length. C0 80 decodes to 0, which is below
    // 0x80, and is refused as overlong.
    if ((b & 0xE0) == 0xC0) { extra = 1; cp = b & 0x1F; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { extra = 2; cp = b & 0x0F; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { extra = 3; cp = b & 0x07; min = 0x10000; }
    else return invalid;
    if (i + static_cast<size_t>(extra) > n) return invalid;
    for (int k = 0; k < extra; ++k) {
        if ((s[i + static_cast<size_t>(k)] & 0xC0) != 0x80) return invalid;
        cp = (cp << 6) | (s[i + static_cast<size_t>(k)] & 0x3F);
    }
    // Refusing surrogates also keeps escapes unambiguous: ED B3 A9 would decode to U+DCE9, the
    // very unit that stands for the single byte E9.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalid;
    i += static_cast<size_t>(extra);
    return cp;
}

// Decodes one UTF-16 unit or pair at s[i]; an unpaired surrogate gives a
// replacement.
char32_t DecodeUtf16(const char16_t *s, size_t n, size_t &i) {
    const char16_t u = s[i++];
    if (u < 0xD800 || u > 0xDFFF) return u;
    if (u <= 0xDBFF && i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i] - 0xDC00);
        ++i;
        return cp;
    }
    return Replacement;
}

// Returns the units written, or with a null destination the units needed, ignoring capacity. No
// terminator is added.
size_t ToWide(const char *source, size_t count, char16_t *destination, size_t capacity, bool escape) {
    const auto *s = reinterpret_cast<const unsigned char *>(source);
    size_t out = 0;
    for (size_t i = 0; i < count;) {
        const char32_t cp = DecodeUtf8(s, count, i, escape);
        const size_t units = cp >= 0x10000 ? 2 : 1;
        if (destination) {
            // Stops before a character that does not fit whole, so a surrogate pair is never split
            // at the end of the buffer.
            if (out + units > capacity) break;
            if (units == 2) {
                destination[out] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                destination[out + 1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                // Byte escapes take this branch too and are stored as lone low surrogates.
                destination[out] = static_cast<char16_t>(cp);
            }
        }
        out += units;
    }
    return out;
}

// A name's byte escaped by NameBytesToWide: a low surrogate where a
// character starts, which is an unpaired one.
bool IsByteEscape(char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; }

// Mirrors ToWide: a null destination only counts, and output ends at the last sequence that fits
// whole.
size_t ToNarrow(const char16_t *source, size_t count, char *destination, size_t capacity, bool escape) {
    size_t out = 0;
    for (size_t i = 0; i < count;) {
        // Tested only where a character starts. A low surrogate that completes a pair has already
        // been consumed by DecodeUtf16 and is not taken for an escape.
        const bool byte = escape && IsByteEscape(source[i]);
        const char32_t cp = byte ? source[i++] - 0xDC00 : DecodeUtf16(source, count, i);
        unsigned char bytes[4];
        size_t len;
        // An escaped byte must go out as it is: U+DCE9 yields the single byte E9, where the length
        // rules below would turn the value 0xE9 into C3 A9.
        if (cp < 0x80 || byte) { bytes[0] = static_cast<unsigned char>(cp); len = 1; }
        else if (cp < 0x800) {
            bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            len = 2;
        } else if (cp < 0x10000) {
            // Four, six and six bits: U+20AC becomes E2 82 AC.
            bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            len = 3;
        } else {
            bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            len = 4;
        }
        if (destination) {
            if (out + len > capacity) break;
            std::memcpy(destination + out, bytes, len);
        }
        out += len;
    }
    return out;
}

}  // namespace

// Lossy for malformed input: each refused byte turns into U+FFFD, and the original cannot be
// recovered.
size_t NarrowToWide(const char *source, size_t count, char16_t *destination, size_t capacity) {
    return ToWide(source, count, destination, capacity, false);
}

size_t WideToNarrow(const char16_t *source, size_t count, char *destination, size_t capacity) {
    return ToNarrow(source, count, destination, capacity, false);
}

// Keeps malformed bytes as escapes, so WideToNameBytes gives back the same bytes and a file whose
// name is not UTF-8 can still be reached.
size_t NameBytesToWide(const char *source, size_t count, char16_t *destination, size_t capacity) {
    return ToWide(source, count, destination, capacity, true);
}

size_t WideToNameBytes(const char16_t *source, size_t count, char *destination, size_t capacity) {
    return ToNarrow(source, count, destination, capacity, true);
}

}  // namespace platform

#endif
