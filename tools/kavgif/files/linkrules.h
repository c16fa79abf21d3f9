// What the Windows walk to an output file decides about a link (a symbolic
// link or a junction): whether its owner is one whose links are followed,
// and where its data says it leads. Kept apart from the system calls, on
// bytes and text alone, so that the decisions can be tried with made-up
// owners and link data: a program under wine runs as one user and cannot
// make a reparse point at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A SID in its binary form: revision 1, the count of sub-authorities, 6
// bytes of authority (big-endian), then each sub-authority as 4 bytes,
// least significant first.
using SidBytes = std::vector<uint8_t>;

inline bool WellFormedSid(const SidBytes &sid) {
    return sid.size() >= 8 && sid[0] == 1 && sid.size() == 8 + 4 * static_cast<size_t>(sid[1]);
}

// A SID from its text, "S-1-5-18"; empty where the text is no SID.
inline SidBytes SidFromText(const std::string &text) {
    std::vector<uint64_t> numbers;
    if (text.size() < 2 || text[0] != 'S' || text[1] != '-') return {};
    size_t at = 2;
    while (at <= text.size()) {
        const size_t dash = text.find('-', at) == std::string::npos ? text.size() : text.find('-', at);
        if (dash == at || dash - at > 15) return {};
        uint64_t value = 0;
        for (size_t k = at; k < dash; ++k) {
            if (text[k] < '0' || text[k] > '9') return {};
            value = value * 10 + static_cast<uint64_t>(text[k] - '0');
        }
        numbers.push_back(value);
        at = dash + 1;
    }
    // The revision, the authority, at most 15 sub-authorities of 32 bits.
    if (numbers.size() < 2 || numbers.size() > 17 || numbers[0] != 1 || numbers[1] >= (uint64_t(1) << 48)) return {};
    SidBytes sid{1, static_cast<uint8_t>(numbers.size() - 2)};
    for (int shift = 40; shift >= 0; shift -= 8) sid.push_back(static_cast<uint8_t>(numbers[1] >> shift));
    for (size_t k = 2; k < numbers.size(); ++k) {
        if (numbers[k] > 0xFFFFFFFFu) return {};
        for (int shift = 0; shift < 32; shift += 8) sid.push_back(static_cast<uint8_t>(numbers[k] >> shift));
    }
    return sid;
}

// The text of a SID, "S-1-5-18"; "an unreadable owner" where the bytes are
// no SID.
inline std::string SidText(const SidBytes &sid) {
    if (!WellFormedSid(sid)) return "an unreadable owner";
    uint64_t authority = 0;
    for (size_t k = 2; k < 8; ++k) authority = authority << 8 | sid[k];
    std::string text = "S-1-" + std::to_string(authority);
    for (size_t k = 8; k < sid.size(); k += 4) {
        const uint32_t sub = static_cast<uint32_t>(sid[k]) | static_cast<uint32_t>(sid[k + 1]) << 8 |
                             static_cast<uint32_t>(sid[k + 2]) << 16 | static_cast<uint32_t>(sid[k + 3]) << 24;
        text += "-" + std::to_string(sub);
    }
    return text;
}

// Whether a link owned by `owner` is followed by a process of `user`: the
// user's own links, and those of the owners that stand for root on
// Windows (LocalSystem, the Administrators group, which owns what an
// administrator makes, and TrustedInstaller, which owns the system's own
// files). An owner that cannot be read is nobody's.
inline bool LinkOwnerAllowed(const SidBytes &owner, const SidBytes &user) {
    if (!WellFormedSid(owner)) return false;
    if (owner == user) return true;
    static const char *const root[] = {
        "S-1-5-18",      // LocalSystem
        "S-1-5-32-544",  // BUILTIN\Administrators
        "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // NT SERVICE\TrustedInstaller
    };
    for (const char *text : root) {
        if (owner == SidFromText(text)) return true;
    }
    return false;
}

// Where a link leads, from its reparse data.
struct LinkTarget {
    enum Form {
        Relative,  // a path from the link's own folder
        Absolute,  // a path from a root: "C:\...", "\\server\share\...", "\\?\Volume{...}\..."
        Device,    // anything else the system's object names reach (a device, a pipe)
    };
    Form form = Relative;
    std::u16string path;  // in the form a program names files by
};

constexpr uint32_t ReparseTagMountPoint = 0xA0000003;  // a junction, or a volume mounted in a folder
constexpr uint32_t ReparseTagSymlink = 0xA000000C;

// Reads the reparse data of a symbolic link or a junction (as the system's
// FSCTL_GET_REPARSE_POINT gives it: tag, length, 2 reserved bytes, the
// offsets and lengths of the substitute and the shown name, for a symbolic
// link its flags, then the names' UTF-16 text). False for any other tag or
// data that does not hold together.
inline bool ReadLinkTarget(const uint8_t *data, size_t size, LinkTarget &target) {
    const auto u16 = [&](size_t at) { return static_cast<uint32_t>(data[at] | data[at + 1] << 8); };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (size < 16) return false;
    const uint32_t tag = u32(0);
    size_t names = 0;
    bool relative = false;
    if (tag == ReparseTagMountPoint) {
        names = 16;
    } else if (tag == ReparseTagSymlink && size >= 20) {
        names = 20;
        relative = (u32(16) & 1) != 0;  // SYMLINK_FLAG_RELATIVE
    } else {
        return false;
    }
    const size_t offset = u16(8), length = u16(10);
    if (8 + static_cast<size_t>(u16(4)) > size || length == 0 || length % 2 != 0 || offset % 2 != 0 ||
        names + offset + length > size) {
        return false;
    }
    std::u16string text;
    for (size_t k = 0; k < length; k += 2) text += static_cast<char16_t>(u16(names + offset + k));
    target = LinkTarget{};
    if (relative) {
        target.form = LinkTarget::Relative;
        target.path = text;
        return true;
    }
    // An absolute substitute name is an object name: "\??\" and a drive,
    // "\??\UNC\" and a share, "\??\Volume{...}"; anything else names an
    // object no file name of a program reaches as a file.
    const std::u16string objects = u"\\??\\";
    if (text.compare(0, objects.size(), objects) != 0) {
        target.form = LinkTarget::Device;
        target.path = text;
        return true;
    }
    const std::u16string rest = text.substr(objects.size());
    const auto drive = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    if (rest.size() >= 2 && drive(rest[0]) && rest[1] == u':' && (rest.size() == 2 || rest[2] == u'\\')) {
        target.form = LinkTarget::Absolute;
        target.path = rest;
    } else if (rest.compare(0, 4, u"UNC\\") == 0 && rest.size() > 4) {
        target.form = LinkTarget::Absolute;
        target.path = u"\\\\" + rest.substr(4);
    } else if (rest.compare(0, 7, u"Volume{") == 0) {
        target.form = LinkTarget::Absolute;
        target.path = u"\\\\?\\" + rest;
    } else {
        target.form = LinkTarget::Device;
        target.path = u"\\\\?\\" + rest;
    }
    return true;
}
