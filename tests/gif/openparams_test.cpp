// Open parameters from the document tags: names, flags, missing tags, host
// failures, and the base location.
#include <gtest/gtest.h>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "gif/openparams.h"
#include "support/docfixture.h"
#include "support/gifbuilder.h"
#include "support/taghelpers.h"
#include "tags/vudorede_ext.h"

namespace {

// The smallest file these tests need: one pixel and no global colour table.
std::vector<uint8_t> OneImageGif() {
    GifBuilder g;
    g.Header("GIF87a", 1, 1, 0).SimpleImage(1, 1, {1}).Trailer();
    return g.Get();
}

// Injected failures and call counts outlive a single document, so they are cleared on both sides
// of each test; a leftover failure would strike whichever test ran next.
class OpenParams : public ::testing::Test {
protected:
    void SetUp() override { KavtClearFailures(); }
    void TearDown() override { KavtClearFailures(); }
};

// One row gives the tag values, whether the file exists, and the number of open and create calls
// that must result. A row with opens and creates both 0 is refused before the table is touched.
struct FlagCase {
    const char *name;
    int32_t flags;
    int32_t format;
    bool exists;
    int32_t expected;  // 0: opened or created
    int opens;
    int creates;
};

void PrintTo(const FlagCase &c, std::ostream *os) { *os << c.name; }

constexpr int32_t Missing = KavErrNotFound;  // what the table's open says of a missing name

// With 0x10000 the file is opened first and created if that fails. With 0x20000 alone the document
// is refused without any call. With both, the open is skipped and the create comes at once. The
// format matters to the create alone: 0 still opens an existing file but stops a new one with
// KavErrNotGif.
const FlagCase FlagCases[] = {
    {"NoFlagsExisting", 0x00002, 0x80000, true, 0, 1, 0},
    {"NoFlagsMissing", 0x00002, 0x80000, false, Missing, 1, 0},
    {"CreateExisting", 0x10002, 0x80000, true, 0, 1, 0},
    {"CreateMissing", 0x10002, 0x80000, false, 0, 1, 1},
    {"NewOnly", 0x20000, 0x80000, true, KavErrOpen, 0, 0},
    {"NewOnlyMissing", 0x20002, 0x80000, false, KavErrOpen, 0, 0},
    {"CreateAndNewExisting", 0x30000, 0x80000, true, 0, 0, 1},
    {"CreateAndNewMissing", 0x30003, 0x80000, false, 0, 0, 1},
    {"CreateAndNewNotGif", 0x30000, 0x12345, false, KavErrNotGif, 0, 0},
    {"CreateMissingNotGif", 0x10002, 0, false, KavErrNotGif, 1, 0},
    {"FormatZeroStillOpens", 0x10002, 0, true, 0, 1, 0},
};

class OpenFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(OpenFlags, DecideBetweenOpenAndCreate) {
    const FlagCase &c = GetParam();
    RecordedDocument d;
    d.io.openMissing = Missing;
    if (c.exists) d.io.files["a.gif"] = OneImageGif();
    d.SetName("a.gif");
    d.SetValue(TagOpenFlags, c.flags);
    d.SetValue(TagFileFormat, c.format);
    d.doc->lastError = 0;

    EXPECT_EQ(KavGifDocOpen(d.doc), c.expected);
    EXPECT_EQ(KavGifError(d.doc), c.expected);
    EXPECT_EQ(d.io.Count(IoCall::Open), c.opens);
    EXPECT_EQ(d.io.Count(IoCall::Create), c.creates);
    for (const IoCall &call : d.io.calls) {
        if (call.kind == IoCall::Open) {
            EXPECT_EQ(call.name, "a.gif");
            EXPECT_EQ(call.arg1, c.format);
            EXPECT_EQ(call.arg2, 0x4B415656);
            EXPECT_EQ(call.modeOrFlags, c.flags & ~0x30000);
        }
        if (call.kind == IoCall::Create) {
            EXPECT_EQ(call.name, "a.gif");
            EXPECT_EQ(call.arg1, 0x80000);
            EXPECT_EQ(call.arg2, 0x4B415656);
            // Only a document asked to be new replaces a file.
            EXPECT_EQ(call.modeOrFlags, (c.flags & 0x20000) ? 0 : 0x8000);
        }
    }
    if (c.expected == 0) {
        EXPECT_GT(d.doc->fileHandle, 0);
        EXPECT_EQ(d.doc->creating, c.creates);
    } else {
        EXPECT_EQ(d.doc->fileHandle, c.expected);
        EXPECT_EQ(d.io.OpenHandles(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OpenFlags, ::testing::ValuesIn(FlagCases),
                         [](const ::testing::TestParamInfo<FlagCase> &i) { return std::string(i.param.name); });

class MissingTag : public OpenParams, public ::testing::WithParamInterface<int> {};

TEST_P(MissingTag, EndsTheReadingWithNoLaterTagRead) {
    const int order[] = {TagFileName, TagFileFormat, TagIoCode, TagBaseLocation, TagOpenFlags};
    const int k = GetParam();
    TagListPtr tags(MakeDefaultDocTags(order[k]));
    RecordedDocument d(tags.get());
    if (k != 0) d.SetName("a.gif");
    KavtClearFailures();

    EXPECT_EQ(KavGifDocOpen(d.doc), KavErrTagMissing);
    EXPECT_EQ(KavGifError(d.doc), KavErrTagMissing);
    EXPECT_TRUE(d.io.calls.empty());
    // Tag 2329 once, then the open's reading and the create's reading, each
    // ending at the missing tag.
    EXPECT_EQ(KavtCallCount("TagListFind"), 1 + 2 * (k + 1));
    EXPECT_EQ(KavtCallCount("TagGetValue"), 1 + 2 * (k > 0 ? k - 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(EachTag, MissingTag, ::testing::Range(0, 5));

TEST_F(OpenParams, NarrowNamesWithAndWithoutTheCountedNulAreTheSame) {
    for (bool countNul : {true, false}) {
        // A new document for each of the four combinations, so calls[0] is that combination's own
        // open.
        for (uint16_t version : {IoVersionWide, IoVersionNarrow}) {
            RecordedDocument d(version);
            d.io.files["pic.gif"] = OneImageGif();
            d.SetName("pic.gif", countNul);
            EXPECT_EQ(KavGifDocOpen(d.doc), 0) << countNul << version;
            ASSERT_EQ(d.io.Count(IoCall::Open), 1);
            EXPECT_EQ(d.io.calls[0].name, "pic.gif");
        }
    }
}

TEST_F(OpenParams, NamesEndAtTheirFirstNul) {
    RecordedDocument d;
    const std::string withJunk("a.gif\0junk", 10);
    d.SetName(withJunk, false);
    EXPECT_EQ(ReadFileNameTag(d.Tags()), u"a.gif");
    d.SetWideName(std::u16string(u"w.gif\0junk", 10));
    EXPECT_EQ(ReadFileNameTag(d.Tags()), u"w.gif");
    EXPECT_EQ(ReadWideTagText(TagListFind(d.Tags(), TagFileName)).size(), 10u);
}

TEST_F(OpenParams, UnicodeNameReachesAWideTableUnchanged) {
    RecordedDocument d;
    d.io.files["\xC3\xA9t\xC3\xA9.gif"] = OneImageGif();  // "été.gif" as the recording table names it
    d.SetWideName(u"\u00E9t\u00E9.gif");
    EXPECT_EQ(KavGifDocOpen(d.doc), 0);
    // SetUp cleared the counter, so 1 means the name's length was asked for once during the whole
    // open.
    EXPECT_EQ(KavtCallCount("KavtTagUnicodeGetCount"), 1);
    ASSERT_EQ(d.io.Count(IoCall::Open), 1);
    EXPECT_EQ(d.io.calls[0].name, "\xC3\xA9t\xC3\xA9.gif");
}

TEST_F(OpenParams, UnicodeNameReachesANarrowTableConverted) {
    RecordedDocument d(IoVersionNarrow);
    d.io.files["plain.gif"] = OneImageGif();
    // Plain ASCII, so the converted name is the same in the usual narrow code pages and the test
    // does not depend on the machine's settings.
    d.SetWideName(u"plain.gif");
    EXPECT_EQ(KavGifDocOpen(d.doc), 0);
    ASSERT_EQ(d.io.Count(IoCall::Open), 1);
    EXPECT_EQ(d.io.calls[0].name, "plain.gif");
}

// The skip is the number of calls to the operation that still succeed before one fails.
struct HostFailure {
    const char *operation;
    int skip;
    bool unicodeName;
};

void PrintTo(const HostFailure &c, std::ostream *os) {
    *os << c.operation << ", after " << c.skip << (c.unicodeName ? ", unicode name" : "");
}

class HostFailures : public OpenParams, public ::testing::WithParamInterface<HostFailure> {};

TEST_P(HostFailures, AreReturnedUnchanged) {
    const HostFailure &f = GetParam();
    RecordedDocument d;
    d.io.files["a.gif"] = OneImageGif();
    if (f.unicodeName) d.SetWideName(u"a.gif");
    else d.SetName("a.gif");
    // Set after the name, so that storing it cannot use up the failure. With TagGetValue and a
    // skip of 3, tags 2311, 2323 and 2324 are read and the failure falls on 2314, the last tag.
    KavtFailOperation(f.operation, f.skip, -321);
    // Called directly because KavGifDocOpen would go on to the create, whose second reading
    // succeeds once the single failure is spent and would hide the -321.
    EXPECT_EQ(OpenDocumentFile(d.doc->io, d.Tags()), -321);
    EXPECT_TRUE(d.io.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, HostFailures,
                         ::testing::Values(HostFailure{"TagGetFlags", 0, false},
                                           HostFailure{"TagGetCount", 0, false},
                                           HostFailure{"TagGetValues", 0, false},
                                           HostFailure{"KavtTagUnicodeGetCount", 0, true},
                                           HostFailure{"TagGetValues", 0, true},
                                           HostFailure{"TagGetValue", 0, false},
                                           HostFailure{"TagGetValue", 3, false}),
                         [](const ::testing::TestParamInfo<HostFailure> &i) {
                             return std::string(i.param.operation) + "_" + std::to_string(i.param.skip) +
                                    (i.param.unicodeName ? "_unicode" : "");
                         });

TEST_F(OpenParams, CreateReadsTheTagsAgainAndReturnsTheOpenResultWithoutCreateFlag) {
    RecordedDocument d;
    d.SetName("a.gif");
    d.SetValue(TagOpenFlags, 2);
    EXPECT_EQ(CreateDocumentFile(d.doc->io, d.Tags(), -4514), -4514);
    EXPECT_TRUE(d.io.calls.empty());
    // One failure during the open's reading does not stop the create's own.
    d.SetValue(TagOpenFlags, 0x10002);
    KavtFailOperation("TagGetFlags", 0, -5);
    EXPECT_EQ(KavGifDocOpen(d.doc), 0);
    EXPECT_EQ(d.io.Count(IoCall::Open), 0);
    EXPECT_EQ(d.io.Count(IoCall::Create), 1);
    EXPECT_EQ(d.doc->creating, 1);
}

// An existing file whose open fails for any reason is never replaced by the
// create that follows: the open's own code comes back. A document asked to
// be new still replaces it.
struct FailedOpenCase {
    const char *name;
    int32_t flags;
    int32_t openResult;  // of the failing open
    int32_t createResult;  // 0: the table's own answer
    int32_t expected;
    bool replaced;
};

void PrintTo(const FailedOpenCase &c, std::ostream *os) { *os << c.name; }

class FailedOpenOfAnExistingFile : public ::testing::TestWithParam<FailedOpenCase> {};

TEST_P(FailedOpenOfAnExistingFile, LeavesItAsItWas) {
    const FailedOpenCase &c = GetParam();
    RecordedDocument d;
    const std::vector<uint8_t> gif = OneImageGif();
    d.io.files["a.gif"] = gif;
    d.SetName("a.gif");
    d.SetValue(TagOpenFlags, c.flags);
    d.io.Fail(IoCall::Open, c.openResult);
    if (c.createResult != 0) d.io.Fail(IoCall::Create, c.createResult);

    EXPECT_EQ(KavGifDocOpen(d.doc), c.expected);
    EXPECT_EQ(KavGifError(d.doc), c.expected);
    EXPECT_EQ(d.io.files["a.gif"], c.replaced ? std::vector<uint8_t>{} : gif);
    if (c.expected < 0) {
        EXPECT_EQ(d.io.OpenHandles(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedOpenOfAnExistingFile,
    ::testing::Values(FailedOpenCase{"AccessDenied", 0x10002, KavErrAccessDenied, 0, KavErrAccessDenied, false},
                      FailedOpenCase{"TooManyFiles", 0x10002, KavErrNoResources, 0, KavErrNoResources, false},
                      FailedOpenCase{"ReadError", 0x10000, KavErrRead, 0, KavErrRead, false},
                      // A create that fails for a reason of its own says so.
                      FailedOpenCase{"CreateRefusedOtherwise", 0x10002, KavErrOpen, KavErrNotFound, KavErrNotFound,
                                     false},
                      FailedOpenCase{"NewReplaces", 0x30002, KavErrOpen, 0, 0, true}),
    [](const ::testing::TestParamInfo<FailedOpenCase> &i) { return std::string(i.param.name); });

// Tag 2324 as an address where one fits in the host's 32-bit value, as the
// text itself where it does not.
TEST_F(OpenParams, BaseLocationReachesTheTable) {
    static const char16_t wideBase[] = u"http://host/dir/";
    static const char narrowBase[] = "http://host/dir/";
    for (uint16_t version : {IoVersionWide, IoVersionNarrow}) {
        RecordedDocument d(version);
        d.io.files["a.gif"] = OneImageGif();
        d.SetName("a.gif");
        Tag *base = TagListFind(d.Tags(), TagBaseLocation);
        if constexpr (BaseLocationIsAddress) {
            const void *address = version == IoVersionWide ? static_cast<const void *>(wideBase) : narrowBase;
            TagSetValue(base, static_cast<int32_t>(reinterpret_cast<uintptr_t>(address)));
            EXPECT_EQ(KavGifDocOpen(d.doc), 0);
            ASSERT_EQ(d.io.Count(IoCall::Open), 1);
            EXPECT_EQ(d.io.calls[0].baseLocation, address);
        } else {
            ASSERT_EQ(TagSetValues(base, 0, TagTypeAscii, sizeof narrowBase, narrowBase), 0);
            EXPECT_EQ(KavGifDocOpen(d.doc), 0);
            ASSERT_EQ(d.io.Count(IoCall::Open), 1);
            EXPECT_EQ(d.io.calls[0].baseText, narrowBase);
        }
    }
}

// Tag 2324 keeps the value the default list gave it, and the table must then see a null pointer,
// not the address of an empty text.
TEST_F(OpenParams, BaseLocationZeroIsNone) {
    RecordedDocument d;
    d.io.files["a.gif"] = OneImageGif();
    d.SetName("a.gif");
    EXPECT_EQ(KavGifDocOpen(d.doc), 0);
    ASSERT_EQ(d.io.Count(IoCall::Open), 1);
    EXPECT_EQ(d.io.calls[0].baseLocation, nullptr);
}

TEST_F(OpenParams, WideBaseLocationTextAndRefusedSingleValues) {
    if constexpr (BaseLocationIsAddress) GTEST_SKIP() << "tag 2324 holds an address in this build";
    {
        RecordedDocument d(IoVersionNarrow);
        d.io.openMissing = KavErrNotFound;
        d.SetName("rel.gif");
        const std::u16string base(u"ftp://h/d/\0x", 12);
        ASSERT_EQ(KavtTagSetUnicodeText(TagListFind(d.Tags(), TagBaseLocation), base.data(), 12), 0);
        EXPECT_EQ(KavGifDocOpen(d.doc), 0);  // not found, then created
        ASSERT_EQ(d.io.calls.size(), 2u);
        EXPECT_EQ(d.io.calls[0].baseText, "ftp://h/d/");
        EXPECT_EQ(d.io.calls[1].kind, IoCall::Create);
        EXPECT_EQ(d.io.calls[1].baseText, "ftp://h/d/");
    }
    {
        RecordedDocument d;
        d.SetName("a.gif");
        d.SetValue(TagBaseLocation, 0x1000);  // no address fits here
        EXPECT_EQ(KavGifDocOpen(d.doc), KavErrInvalidParameter);
        EXPECT_TRUE(d.io.calls.empty());
    }
}

}  // namespace
