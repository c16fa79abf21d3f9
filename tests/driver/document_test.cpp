// Making, exchanging and destroying document contexts.
#include <gtest/gtest.h>

#include <cstring>

#include "abi/entrytable.h"
#include "fileio/builtin.h"
#include "support/docfixture.h"
#include "support/taghelpers.h"
#include "tags/vudorede_ext.h"

namespace {

class Documents : public ::testing::Test {
protected:
    void SetUp() override { KavtClearFailures(); }
    void TearDown() override { KavtClearFailures(); }
};

// An address that is compared but never followed. It lets the failure tests tell an output pointer
// left alone from one set to null.
GifDocument *const Untouched = reinterpret_cast<GifDocument *>(static_cast<uintptr_t>(0x1234));

TEST_F(Documents, NewCreatesTheFiveDefaultTagsInOrderWithTheirValues) {
    GifDocument *doc = nullptr;
    ASSERT_EQ(KavGifNew(&doc), 0);
    TagList *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc));
    ASSERT_EQ(TagListCount(tags), 5);
    const int order[] = {TagFileName, TagFileFormat, TagIoCode, TagBaseLocation, TagOpenFlags};
    for (int i = 0; i < 5; ++i) {
        // The tag at a position must be the very object the lookup by number returns, which proves
        // the order without reading a number out of the tag.
        EXPECT_EQ(TagListAt(tags, i), TagListFind(tags, order[i])) << "position " << i;
    }
    // Starts at -1 so that the expected 0 must have been written by the call. The file name tag
    // exists from the start but stays empty until the host fills it.
    int32_t count = -1;
    ASSERT_EQ(TagGetCount(TagListFind(tags, TagFileName), &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(TagValue(tags, TagFileFormat), 0x80000);
    EXPECT_EQ(TagValue(tags, TagIoCode), 0x4B415656);  // 'KAVV'
    EXPECT_EQ(TagValue(tags, TagBaseLocation), 0);
    EXPECT_EQ(TagValue(tags, TagOpenFlags), 0x10002);
    // This flag decides whether KavGifFree also frees the tag list; it is 0 for a list the host
    // passed to KavGifNew2.
    EXPECT_EQ(doc->ownsDocTags, 1);
    EXPECT_EQ(doc->fileFormatTag, TagListFind(tags, TagFileFormat));
    KavGifFree(doc);
}

TEST_F(Documents, NewMakesExactlyTheHostCallsItNeeds) {
    GifDocument *doc = nullptr;
    ASSERT_EQ(KavGifNew(&doc), 0);
    EXPECT_EQ(KavtCallCount("TagListNew"), 1);
    EXPECT_EQ(KavtCallCount("TagNew"), 5);
    EXPECT_EQ(KavtCallCount("TagListAdd"), 5);
    EXPECT_EQ(KavtCallCount("TagSetValue"), 4);
    EXPECT_EQ(KavtCallCount("TagListFind"), 5);  // four values set, then tag 2311 kept
    EXPECT_EQ(KavtCallCount("TagListFree"), 0);
    KavGifFree(doc);
    EXPECT_EQ(KavtCallCount("TagListFree"), 1);
}

// The parameter is the zero-based number of the TagListAdd call that fails.
class NewFailures : public Documents, public ::testing::WithParamInterface<int> {};

TEST_P(NewFailures, AFailedAddReturnsItsStatusAndFreesTheList) {
    KavtFailOperation("TagListAdd", GetParam(), -77);
    GifDocument *doc = Untouched;
    EXPECT_EQ(KavGifNew(&doc), -77);
    EXPECT_EQ(doc, Untouched);
    // With parameter 2, two adds succeed and the third returns -77, so three calls are counted.
    // The values are set only after all five adds, so TagSetValue is not reached in any of the
    // cases.
    EXPECT_EQ(KavtCallCount("TagListAdd"), GetParam() + 1);
    EXPECT_EQ(KavtCallCount("TagListFree"), 1);
    EXPECT_EQ(KavtCallCount("TagSetValue"), 0);
}

INSTANTIATE_TEST_SUITE_P(EachTag, NewFailures, ::testing::Range(0, 5));

TEST_F(Documents, NewReturnsTheStatusOfAFailedListNew) {
    KavtFailOperation("TagListNew", 0, -55);
    GifDocument *doc = Untouched;
    EXPECT_EQ(KavGifNew(&doc), -55);
    EXPECT_EQ(doc, Untouched);
    EXPECT_EQ(KavtCallCount("TagNew"), 0);
    EXPECT_EQ(KavtCallCount("TagListFree"), 0);
}

TEST_F(Documents, New2WrapsTheHostListWithTheBuiltInTable) {
    TagListPtr tags(MakeDefaultDocTags());
    GifDocument *doc = nullptr;
    ASSERT_EQ(KavGifNew2(&doc, tags.get()), 0);
    EXPECT_EQ(reinterpret_cast<TagList *>(KavGifDocTags(doc)), tags.get());
    EXPECT_EQ(doc->ownsDocTags, 0);
    EXPECT_EQ(doc->fileHandle, -1);
    EXPECT_EQ(doc->filePos, 0);
    EXPECT_EQ(doc->defaultIo, 1);
    EXPECT_TRUE(PageListEmpty(doc));
    EXPECT_NE(doc->header, nullptr);
    EXPECT_EQ(doc->fileFormatTag, TagListFind(tags.get(), TagFileFormat));
    // Compares the whole table byte by byte: the document holds the wide table's words itself, not
    // a pointer to them.
    EXPECT_EQ(std::memcmp(&doc->io, &BuiltinIoTableW, sizeof(IoFunctionTable)), 0);
    EXPECT_EQ(KavGifError(doc), 0);
    EXPECT_EQ(KavGifDocPageCount(doc), 0);
    KavGifFree(doc);
}

// The argument names the tag to leave out of the default list. A list without it is accepted, and
// the document's pointer is null.
TEST_F(Documents, New2WithoutFileFormatTagKeepsNone) {
    TagListPtr tags(MakeDefaultDocTags(TagFileFormat));
    GifDocument *doc = nullptr;
    ASSERT_EQ(KavGifNew2(&doc, tags.get()), 0);
    EXPECT_EQ(doc->fileFormatTag, nullptr);
    KavGifFree(doc);
}

TEST_F(Documents, FreeLeavesAHostListAliveAndFreesItsOwn) {
    TagListPtr tags(MakeDefaultDocTags());
    GifDocument *doc = nullptr;
    ASSERT_EQ(KavGifNew2(&doc, tags.get()), 0);
    EXPECT_EQ(KavGifFree(doc), 0);
    EXPECT_EQ(KavtCallCount("TagListFree"), 0);
    // Still usable (the sanitizer leg sees any use after free).
    AddTag(tags.get(), 9999, TagTypeLong, 1);
    EXPECT_EQ(TagValue(tags.get(), TagFileFormat), 0x80000);

    ASSERT_EQ(KavGifNew(&doc), 0);
    EXPECT_EQ(KavGifFree(doc), 0);
    // The count runs over the whole test, so 1 means that only the second document freed a list.
    EXPECT_EQ(KavtCallCount("TagListFree"), 1);
}

TEST_F(Documents, FreeOfANeverOpenedDocumentClosesNothing) {
    RecordedDocument d;
    KavGifFree(d.doc);
    d.doc = nullptr;
    EXPECT_TRUE(d.io.calls.empty());
}

// The marked reserved words and `extra` make a comparison fail if a call copies the function
// pointers alone.
IoFunctionTable DistinctTable() {
    IoFunctionTable t = BuiltinIoTableW;  // a copy of the built-in one still counts as the host's
    t.reserved[0] = 11;
    t.reserved[3] = 14;
    t.extra = 0xABCD;
    return t;
}

TEST_F(Documents, GetIOFnsGivesTheNarrowBuiltInTableWhileTheDefaultIsInForce) {
    GifDocument *doc = nullptr;
    ASSERT_EQ(KavGifNew(&doc), 0);
    IoFunctionTable narrow = DistinctTable(), wide = DistinctTable();  // every word overwritten
    EXPECT_EQ(KavGifGetIOFns(doc, &narrow), 0);
    EXPECT_EQ(narrow.version, 3u);
    EXPECT_EQ(std::memcmp(&narrow, &BuiltinIoTableA, sizeof narrow), 0);
    EXPECT_EQ(KavGifGetIOFnsW(doc, &wide), 0);
    EXPECT_EQ(wide.version, 4u);
    EXPECT_EQ(std::memcmp(&wide, &BuiltinIoTableW, sizeof wide), 0);
    KavGifFree(doc);
}

TEST_F(Documents, AfterSetIOFnsBothGetsReturnTheInstalledWords) {
    GifDocument *doc = nullptr;
    ASSERT_EQ(KavGifNew(&doc), 0);
    const IoFunctionTable installed = DistinctTable();
    EXPECT_EQ(KavGifSetIOFns(doc, &installed), 0);
    // The functions are the built-in ones, yet installing them through KavGifSetIOFns clears the
    // flag, and from then on both getters return the same bytes with no narrow or wide variant
    // chosen.
    EXPECT_EQ(doc->defaultIo, 0);
    IoFunctionTable narrow, wide;
    KavGifGetIOFns(doc, &narrow);
    KavGifGetIOFnsW(doc, &wide);
    EXPECT_EQ(std::memcmp(&narrow, &installed, sizeof narrow), 0);
    EXPECT_EQ(std::memcmp(&wide, &installed, sizeof wide), 0);
    KavGifFree(doc);
}

TEST_F(Documents, PageCheckStoresOneOnlyWhenAskedAndReturnsTheCount) {
    GifDocument *doc = nullptr;
    ASSERT_EQ(KavGifNew(&doc), 0);
    doc->pageCount = -2;  // sign-extended from 16 bits
    int flag = 0;
    // The page number is not compared with the count: 12345 still sets the flag to 1. A negative
    // count comes back unchanged, and a null flag pointer means the caller wants only the count.
    EXPECT_EQ(KavGifDocPageCheck(doc, 12345, &flag), -2);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(KavGifDocPageCheck(doc, 0, nullptr), -2);
    doc->pageCount = 256;
    EXPECT_EQ(KavGifDocPageCount(doc), 256);
    doc->lastError = -4517;
    EXPECT_EQ(KavGifError(doc), -4517);
    KavGifFree(doc);
}

}  // namespace
