// Whose links the Windows walk to OUT follows, and where it takes a link
// to lead, tried with made-up owners and link data: under wine every
// program runs as the one user and no reparse point can be made, so this
// is where another user's link is seen at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/linkrules.h"

namespace {

const SidBytes User = SidFromText("S-1-5-21-1004336348-1177238915-682003330-1001");

TEST(LinkOwner, SidsReadAndWrittenAsText) {
    for (const char *text : {"S-1-5-18", "S-1-5-32-544", "S-1-5-21-1004336348-1177238915-682003330-1001",
                             "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", "S-1-0",
                             "S-1-5-21-4294967295"}) {
        const SidBytes sid = SidFromText(text);
        ASSERT_TRUE(WellFormedSid(sid)) << text;
        EXPECT_EQ(SidText(sid), text);
    }
    EXPECT_EQ(SidFromText("S-1-5-18"), (SidBytes{1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}));
    for (const char *bad : {"", "S-", "S-1", "S-2-5-18", "S-1-5-", "S-1--5", "S-1-5-x", "s-1-5-18", "S-1-5-4294967296",
                            "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"}) {
        EXPECT_TRUE(SidFromText(bad).empty()) << bad;
    }
    EXPECT_EQ(SidText(SidBytes{1, 2, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}), "an unreadable owner");
    EXPECT_EQ(SidText(SidBytes{}), "an unreadable owner");
}

TEST(LinkOwner, TheUsersOwnAndRootsLinksAreFollowed) {
    const struct {
        const char *owner;
        bool followed;
    } cases[] = {
        {"S-1-5-21-1004336348-1177238915-682003330-1001", true},   // the user
        {"S-1-5-18", true},                                        // LocalSystem
        {"S-1-5-32-544", true},                                    // Administrators
        {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true},  // TrustedInstaller
        {"S-1-5-21-1004336348-1177238915-682003330-1002", false},  // another user of the same machine
        {"S-1-5-21-1004336348-1177238915-682003331-1001", false},  // the same number on another machine
        {"S-1-5-32-545", false},                                   // Users
        {"S-1-1-0", false},                                        // Everyone
        {"S-1-5-19", false},                                       // LocalService
        {"S-1-5-20", false},                                       // NetworkService
        {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478465", false},  // another service
        {"S-1-5-32", false},                                       // BUILTIN itself
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LinkOwnerAllowed(SidFromText(c.owner), User), c.followed) << c.owner;
    }
    // The owners of root are followed whoever the user is, and nothing but
    // them for a user that cannot be read.
    EXPECT_TRUE(LinkOwnerAllowed(SidFromText("S-1-5-18"), SidBytes{}));
    EXPECT_FALSE(LinkOwnerAllowed(User, SidBytes{}));
    // An owner that cannot be read is nobody's, even beside a user who
    // cannot be read either.
    EXPECT_FALSE(LinkOwnerAllowed(SidBytes{}, SidBytes{}));
    EXPECT_FALSE(LinkOwnerAllowed(SidBytes{1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0}, User));
}

// Reparse data as the system gives it for a link to `substitute`.
std::vector<uint8_t> LinkData(uint32_t tag, const std::u16string &substitute, uint32_t flags = 0) {
    const std::u16string shown = u"shown";
    std::vector<uint8_t> data;
    const auto put16 = [&](uint32_t v) {
        data.push_back(static_cast<uint8_t>(v));
        data.push_back(static_cast<uint8_t>(v >> 8));
    };
    const size_t names = tag == ReparseTagSymlink ? 12 : 8;
    put16(tag & 0xFFFF);
    put16(tag >> 16);
    put16(static_cast<uint32_t>(names + 2 * (substitute.size() + shown.size())));
    put16(0);
    put16(0);
    put16(static_cast<uint32_t>(2 * substitute.size()));
    put16(static_cast<uint32_t>(2 * substitute.size()));
    put16(static_cast<uint32_t>(2 * shown.size()));
    if (tag == ReparseTagSymlink) {
        put16(flags & 0xFFFF);
        put16(flags >> 16);
    }
    for (char16_t c : substitute + shown) put16(c);
    return data;
}

TEST(LinkTargets, WhereALinkLeads) {
    const struct {
        uint32_t tag;
        std::u16string substitute;
        uint32_t flags;
        LinkTarget::Form form;
        std::u16string path;
    } cases[] = {
        {ReparseTagSymlink, u"\\??\\C:\\Users\\me\\out", 0, LinkTarget::Absolute, u"C:\\Users\\me\\out"},
        {ReparseTagSymlink, u"..\\pages\\one.gif", 1, LinkTarget::Relative, u"..\\pages\\one.gif"},
        {ReparseTagSymlink, u"\\??\\UNC\\server\\share\\x.gif", 0, LinkTarget::Absolute, u"\\\\server\\share\\x.gif"},
        {ReparseTagMountPoint, u"\\??\\D:\\", 0, LinkTarget::Absolute, u"D:\\"},
        {ReparseTagMountPoint, u"\\??\\Volume{0b2f7a3e-0000-0000-0000-100000000000}\\", 0, LinkTarget::Absolute,
         u"\\\\?\\Volume{0b2f7a3e-0000-0000-0000-100000000000}\\"},
        // Objects that are no files of a disk.
        {ReparseTagSymlink, u"\\??\\NUL", 0, LinkTarget::Device, u"\\\\?\\NUL"},
        {ReparseTagSymlink, u"\\??\\pipe\\feed", 0, LinkTarget::Device, u"\\\\?\\pipe\\feed"},
        {ReparseTagSymlink, u"\\??\\GLOBALROOT\\Device\\HarddiskVolume1", 0, LinkTarget::Device,
         u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1"},
        {ReparseTagSymlink, u"\\Device\\Serial0", 0, LinkTarget::Device, u"\\Device\\Serial0"},
        {ReparseTagSymlink, u"\\??\\C:x", 0, LinkTarget::Device, u"\\\\?\\C:x"},
    };
    for (const auto &c : cases) {
        const std::vector<uint8_t> data = LinkData(c.tag, c.substitute, c.flags);
        LinkTarget target;
        ASSERT_TRUE(ReadLinkTarget(data.data(), data.size(), target)) << std::string(c.path.begin(), c.path.end());
        EXPECT_EQ(target.form, c.form) << std::string(c.path.begin(), c.path.end());
        EXPECT_EQ(target.path, c.path);
    }
}

TEST(LinkTargets, DataThatDoesNotHoldTogetherIsNoLink) {
    const std::vector<uint8_t> good = LinkData(ReparseTagSymlink, u"\\??\\C:\\x");
    LinkTarget target;
    // Every shorter piece of it.
    for (size_t size = 0; size < good.size(); ++size) {
        EXPECT_FALSE(ReadLinkTarget(good.data(), size, target)) << size;
    }
    // Another tag (a file kept elsewhere by a sync service, say).
    std::vector<uint8_t> other = good;
    other[0] = 0x1A;
    other[3] = 0x90;
    EXPECT_FALSE(ReadLinkTarget(other.data(), other.size(), target));
    // A name that points past the data, and an empty one.
    std::vector<uint8_t> past = good;
    past[8] = 0xF0;
    EXPECT_FALSE(ReadLinkTarget(past.data(), past.size(), target));
    const std::vector<uint8_t> empty = LinkData(ReparseTagMountPoint, u"");
    EXPECT_FALSE(ReadLinkTarget(empty.data(), empty.size(), target));
}

}  // namespace
