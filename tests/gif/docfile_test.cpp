// Documents on real files through the built-in table: narrow, UTF-16 and
// "file://" names, a name that does not exist, and a file that is no GIF.
#include <gtest/gtest.h>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "doc/document.h"
#include "support/gifbuilder.h"
#include "support/taghelpers.h"
#include "support/tempdir.h"
#include "tags/vudorede_ext.h"

namespace {

// The first colour table byte 0x80 announces a table of 2 entries, which is what ColorTable(2)
// then supplies. The page test calls this once to write the file and again to compare it, so two
// calls must return identical bytes.
std::vector<uint8_t> ThreeImages() {
    GifBuilder g;
    g.Header("GIF89a", 6, 5, 0x80).ColorTable(2).Application();
    for (int i = 0; i < 3; ++i) g.GraphicControl().SimpleImage(6, 5, PatternBytes(12));
    g.Trailer();
    return g.Get();
}

// A document made by KavGifNew with the built-in table, freed at the end.
class FileDocument {
public:
    FileDocument() { EXPECT_EQ(KavGifNew(&doc), 0); }
    ~FileDocument() {
        if (doc) KavGifFree(doc);
    }
    TagList *Tags() const { return reinterpret_cast<TagList *>(KavGifDocTags(doc)); }
    void Name(const std::string &narrow) { AddTextTagValue(TagListFind(Tags(), TagFileName), narrow); }
    void WideName(const std::u16string &wide) {
        Tag *name = TagListFind(Tags(), TagFileName);
        ASSERT_EQ(KavtTagSetUnicodeText(name, wide.data(), static_cast<int>(wide.size())), 0);
    }
    GifDocument *doc = nullptr;

private:
    static void AddTextTagValue(Tag *tag, const std::string &text) {
        // The count takes in the terminating NUL, so "a.gif" gives 6. The tag is sized to it
        // before the values are stored.
        const int count = static_cast<int>(text.size() + 1);
        ASSERT_EQ(TagSetCount(tag, count), 0);
        ASSERT_EQ(TagSetValues(tag, 0, TagTypeAscii, count, text.c_str()), 0);
    }
};

enum class NameForm { Narrow, Wide, FilePrefix, NarrowTable };

void PrintTo(NameForm form, std::ostream *os) {
    static const char *const names[] = {"Narrow", "Wide", "FilePrefix", "NarrowTable"};
    *os << names[static_cast<int>(form)];
}

class ExistingGif : public ::testing::TestWithParam<NameForm> {};

// A missing name would be created under the default flags, so a successful open alone proves
// little. Three pages with creating at 0 show that the existing file was found under each form of
// its name.
TEST_P(ExistingGif, OpensWithItsPageCountAndStaysUnchanged) {
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    const std::u16string leaf = u"dr\u00E9i.gif";
    ASSERT_TRUE(dir.Write(leaf, ThreeImages()));
    FileDocument d;
    switch (GetParam()) {
        case NameForm::Narrow: d.Name(dir.NarrowFile(leaf)); break;
        case NameForm::Wide: d.WideName(dir.File(leaf)); break;
        // The prefix is in capitals, so this case passes only if its letter case does not matter.
        case NameForm::FilePrefix: d.WideName(u"FILE://" + dir.File(leaf)); break;
        case NameForm::NarrowTable: {
            IoFunctionTable narrow;
            // The table goes out to the caller and back in before the name is set and the file
            // opened, so the open runs through the table that made the round trip.
            KavGifGetIOFns(d.doc, &narrow);
            KavGifSetIOFns(d.doc, &narrow);
            d.Name(dir.NarrowFile(leaf));
            break;
        }
    }
    ASSERT_EQ(KavGifDocOpen(d.doc), 0);
    EXPECT_EQ(KavGifDocPageCount(d.doc), 3);
    EXPECT_EQ(d.doc->creating, 0);
    EXPECT_EQ(KavGifDocClose(d.doc), 0);
    EXPECT_EQ(d.doc->fileHandle, -1);
    EXPECT_EQ(dir.Read(leaf), ThreeImages());
}

INSTANTIATE_TEST_SUITE_P(Names, ExistingGif,
                         ::testing::Values(NameForm::Narrow, NameForm::Wide, NameForm::FilePrefix,
                                           NameForm::NarrowTable));

TEST(FileDocuments, AMissingNameIsCreatedOnlyWhenTheFlagsAllowIt) {
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    {
        FileDocument d;
        d.Name(dir.NarrowFile(u"kept-out.gif"));
        TagSetValue(TagListFind(d.Tags(), TagOpenFlags), 0);
        EXPECT_EQ(KavGifDocOpen(d.doc), KavErrOpen);
        EXPECT_EQ(KavGifError(d.doc), KavErrOpen);
    }
    EXPECT_FALSE(dir.Exists(u"kept-out.gif"));
    {
        FileDocument d;
        d.Name(dir.NarrowFile(u"new.gif"));
        ASSERT_EQ(KavGifDocOpen(d.doc), 0);
        EXPECT_EQ(d.doc->creating, 1);
        EXPECT_EQ(KavGifDocPageCount(d.doc), 0);
    }
    EXPECT_TRUE(dir.Exists(u"new.gif"));
    EXPECT_TRUE(dir.Read(u"new.gif").empty());  // nothing is written before a page is
}

TEST(FileDocuments, AFileThatIsNoGifIsRefusedAndLeftAsItWas) {
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    // Sixteen bytes are more than the 13 of a GIF header, so the refusal comes from the signature
    // and not from a short read.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    ASSERT_TRUE(dir.Write(u"p.png", png));
    FileDocument d;
    d.Name(dir.NarrowFile(u"p.png"));
    EXPECT_EQ(KavGifDocOpen(d.doc), KavErrNotGif);
    EXPECT_EQ(d.doc->fileHandle, -1);
    EXPECT_EQ(dir.Read(u"p.png"), png);
}

}  // namespace
