// Version information of the stand-in host library on ELF systems, which
// have no version resources: the note "KavVersion" (type 1) that the
// platform layer reads, holding the values a VERSIONINFO resource would
// answer for (see src/platform/version_posix.cpp). The build describes the
// version in hostversion.h, as it does for the Windows resource.
#if !defined(_WIN32)
#include "hostversion.h"
#endif
#if !defined(_WIN32) && !defined(HOST_NO_VERSION_INFO)

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

struct VersionRecord {
    std::string_view path;
    std::string_view value;
};

// English (United States), UTF-16: the translation of the text block below.
constexpr char Translation[] = {0x09, 0x04, static_cast<char>(0xB0), 0x04};

constexpr VersionRecord Records[] = {
#if !defined(HOST_NO_TRANSLATION)
#if defined(HOST_EMPTY_TRANSLATION)
    {"\\VarFileInfo\\Translation", {}},
#else
    {"\\VarFileInfo\\Translation", {Translation, sizeof Translation}},
#endif
#endif
    {"\\StringFileInfo\\040904b0\\FileDescription", "RAVARUZ tag library (stand-in)"},
    // Texts keep their NUL, as the system service hands them out.
    {"\\StringFileInfo\\040904b0\\FileVersion", {HOST_VERSION_TEXT, sizeof HOST_VERSION_TEXT}},
};

#if defined(HOST_VERSION_UNREADABLE)
// A record head whose path runs past the end: the block cannot be read.
constexpr std::string_view Tail{"\xFF\0\0\0", 4};
#else
constexpr std::string_view Tail{};
#endif

constexpr size_t DescriptorSize() {
    size_t n = Tail.size();
    for (const VersionRecord &r : Records) n += 4 + r.path.size() + r.value.size();
    return n;
}

constexpr size_t Padded(size_t n) { return (n + 3) & ~size_t{3}; }

constexpr std::array<unsigned char, Padded(DescriptorSize())> Descriptor() {
    std::array<unsigned char, Padded(DescriptorSize())> out{};
    size_t at = 0;
    auto put16 = [&](size_t v) {
        out[at++] = static_cast<unsigned char>(v & 0xFF);
        out[at++] = static_cast<unsigned char>(v >> 8);
    };
    for (const VersionRecord &r : Records) {
        put16(r.path.size());
        put16(r.value.size());
        for (char c : r.path) out[at++] = static_cast<unsigned char>(c);
        for (char c : r.value) out[at++] = static_cast<unsigned char>(c);
    }
    for (char c : Tail) out[at++] = static_cast<unsigned char>(c);
    return out;
}

struct VersionNote {
    uint32_t nameSize;
    uint32_t descriptorSize;
    uint32_t type;
    char name[12];  // "KavVersion" and its NUL, padded to four bytes
    std::array<unsigned char, Padded(DescriptorSize())> descriptor;
};

// Notes are laid out in four-byte steps; nothing may widen that.
alignas(4) [[gnu::used, gnu::section(".note.kavgif.version")]] constexpr VersionNote Note = {
    sizeof "KavVersion", static_cast<uint32_t>(DescriptorSize()), 1, "KavVersion", Descriptor()};

}  // namespace

#endif
