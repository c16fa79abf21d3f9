#include "catalog/localize.h"

#include <cstdint>
#include <cstring>

#include "abi/hostloc.h"

namespace {

// The texts end up in a 260-byte message; a library that claims more than
// this for one of them gets its text cut here rather than a huge buffer.
constexpr int MaxLocalizedSize = 4096;

int ClampSize(int64_t size) {
    return size < 1 ? 1 : (size > MaxLocalizedSize ? MaxLocalizedSize : static_cast<int>(size));
}

// The text the library handed back, read no further than `limit` bytes: the
// callers use the address they get, which need not be their buffer.
std::string Result(const char *text, size_t limit, const char *builtin) {
    if (!text) return builtin ? builtin : "";
    return std::string(text, strnlen(text, limit));
}

struct Conversion {
    char kind[8];
    size_t length;
    bool overlong;  // more than kind holds: equal to nothing
};

// Finds the next conversion from p on and moves p past it; false at the end.
// A conversion that the text ends inside of is kept with the kind "!".
bool NextConversion(const char *&p, Conversion &c) {
    for (; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        c = {};
        auto add = [&c](char k) {
            if (c.length < sizeof c.kind) c.kind[c.length++] = k;
            else c.overlong = true;
        };
        // Flags, widths and precisions take no argument; "*" and positions do.
        for (; *p && std::strchr("-+ #0123456789.'*$hlLqjztIw", *p); ++p) {
            if (!std::strchr("-+ #0123456789.'", *p)) add(*p);
        }
        if (!*p) {
            add('!');
            return true;
        }
        add(*p == 'i' ? 'd' : *p);
        ++p;
        return true;
    }
    return false;
}

}  // namespace

std::string LocalizeString(const char *text) {
    const int length = ClampSize(int64_t{LocStringLength(text)} + 1) - 1;
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    return Result(LocStringCopy(buffer.data(), text, length + 1), static_cast<size_t>(length), text);
}

std::string LocalizeMessage(const char *message) {
    int32_t reported = 0;
    const void *ref = LocMessageLookup(message, &reported);
    const int size = ClampSize(reported);
    std::string buffer(static_cast<size_t>(size), '\0');
    if (ref) {
        return Result(LocMessageCopy(buffer.data(), ref, size), static_cast<size_t>(size) - 1, message);
    }
    // Never more than the built-in text holds, whatever size was reported;
    // a size that cuts the text keeps what fits.
    const char *builtin = message ? message : "";
    const size_t count = strnlen(builtin, static_cast<size_t>(size) - 1);
    std::memcpy(buffer.data(), builtin, count);
    return std::string(buffer.data(), count);
}

bool SameConversions(const char *a, const char *b) {
    Conversion ca, cb;
    for (;;) {
        const bool moreA = NextConversion(a, ca);
        const bool moreB = NextConversion(b, cb);
        if (moreA != moreB) return false;
        if (!moreA) return true;
        if (ca.overlong || cb.overlong || ca.length != cb.length ||
            std::memcmp(ca.kind, cb.kind, ca.length) != 0) {
            return false;
        }
    }
}

const char *CheckedFormat(const std::string &localized, const char *builtin) {
    return SameConversions(localized.c_str(), builtin) ? localized.c_str() : builtin;
}
