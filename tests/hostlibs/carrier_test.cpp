// The carrier of page and document tags: its records into tag lists and
// back, on plain lists and through the driver, and what it leaves out.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "abi/entrytable.h"
#include "pagetags/pagetags.h"
#include "support/docfixture.h"
#include "support/namedgif.h"
#include "support/pagefixture.h"
#include "support/taghelpers.h"
#include "tags/vudorede_ext.h"

namespace {

// A page with every field the carrier sets given a value of its own.
PageData FullPage() {
    PageData p;
    p.bits = 2;
    p.width = 5;
    p.height = 4;
    p.photometric = PhotometricPalette;
    p.left = 3;
    p.top = 1;
    p.transparentIndex = 2;
    p.delay = 40;
    p.disposal = 2;
    p.userInput = 1;
    p.colorMap = ExactPalette(4, 11);
    p.data = {0x44, 0x01};
    return p;
}

DocumentData FullDocument() {
    DocumentData d;
    d.loopCount = 3;
    d.background = 1;
    d.aspect = 49;
    d.screenWidth = 20;
    d.screenHeight = 9;
    d.comment = "made by the carrier";
    return d;
}

// A list with the colour map tag a page opened for writing has.
TagListPtr PageList() {
    TagListPtr list = MakeTagList();
    AddTag(list.get(), TagColorMap, TagTypeShort);
    return list;
}

TEST(PageCarrier, APageReadsBackFromItsListAsItWasSet) {
    TagListPtr list = PageList();
    const PageData p = FullPage();
    ASSERT_EQ(SetPageTags(list.get(), p), 0);
    PageData back;
    ASSERT_EQ(ReadPageTags(list.get(), back), 0);
    back.data = p.data;  // the bytes are no tag
    EXPECT_EQ(back, p);
    EXPECT_EQ(TagValue(list.get(), TagBitsPerSample), 2);
    EXPECT_EQ(TagValue(list.get(), TagDelay), 40);
    EXPECT_EQ(TagValues(list.get(), TagColorMap, TagTypeShort).size(), 12u);
}

// Any graphic control tag makes the driver write a block: a page without
// those values must leave them out, and what it never sets reads as none.
TEST(PageCarrier, ValuesItDoesNotHoldAddNoTag) {
    TagListPtr list = PageList();
    PageData p = FullPage();
    p.transparentIndex.reset();
    p.delay.reset();
    p.disposal.reset();
    p.userInput.reset();
    ASSERT_EQ(SetPageTags(list.get(), p), 0);
    for (int number : {TagTransparentIndex, TagDelay, TagDisposal, TagUserInput, TagCompression}) {
        EXPECT_EQ(TagListFind(list.get(), number), nullptr) << number;
    }
    PageData back;
    ASSERT_EQ(ReadPageTags(list.get(), back), 0);
    EXPECT_FALSE(back.delay.has_value());
    EXPECT_FALSE(back.compression.has_value());
    EXPECT_EQ(back.left, 3);
}

TEST(PageCarrier, AnEmptyListReadsAsNothing) {
    TagListPtr list = PageList();
    PageData back;
    back.colorMap = {1, 2, 3};
    ASSERT_EQ(ReadPageTags(list.get(), back), 0);
    EXPECT_EQ(back.width, 0);
    EXPECT_FALSE(back.transparentIndex.has_value());
    EXPECT_EQ(back.colorMap, (std::vector<uint16_t>{1, 2, 3})) << "a map without values leaves the one held";
}

TEST(PageCarrier, ATagTheHostRefusesIsItsCode) {
    TagListPtr list = PageList();
    KavtClearFailures();
    KavtFailOperation("TagSetValue", 0, -31);
    EXPECT_EQ(SetPageTags(list.get(), FullPage()), -31);
    KavtFailOperation("TagSetValues", 0, -32);
    EXPECT_EQ(SetPageTags(list.get(), FullPage()), -32);
    KavtFailOperation("TagListAdd", 0, -33);
    EXPECT_EQ(SetDocumentTags(MakeTagList().get(), FullDocument()), -33);
    KavtClearFailures();
}

void Bump(int32_t &value) { ++value; }
void Bump(std::optional<int32_t> &value) { value = value.value_or(0) + 1; }

// Each field of the record counts in its comparison.
TEST(PageCarrier, EveryFieldTellsTwoPagesApart) {
    const PageData p = FullPage();
    std::vector<PageData> changed;
#define KAV_CHANGE_FIELD(type, field, tag) \
    changed.push_back(p);                  \
    Bump(changed.back().field);
    KAV_PAGE_TAGS(KAV_CHANGE_FIELD)
#undef KAV_CHANGE_FIELD
    changed.push_back(p);
    changed.back().colorMap.pop_back();
    changed.push_back(p);
    changed.back().blocks = std::vector<uint8_t>{0x21, 0xFE, 0};
    changed.push_back(p);
    changed.back().data.push_back(0);
    for (size_t i = 0; i < changed.size(); ++i) EXPECT_NE(changed[i], p) << "change " << i;
    EXPECT_EQ(PageData(p), p);
}

TEST(DocumentCarrier, ADocumentReadsBackFromItsList) {
    TagListPtr list = MakeTagList();
    const DocumentData d = FullDocument();
    ASSERT_EQ(SetDocumentTags(list.get(), d), 0);
    DocumentData back;
    ASSERT_EQ(ReadDocumentTags(list.get(), back), 0);
    EXPECT_EQ(back, d);
    // The comment's count holds its NUL.
    EXPECT_EQ(TagValues(list.get(), TagComment, TagTypeAscii).size(), d.comment->size() + 1);
}

TEST(DocumentCarrier, WhatItDoesNotHoldIsNoTag) {
    TagListPtr list = MakeTagList();
    ASSERT_EQ(SetDocumentTags(list.get(), DocumentData{}), 0);
    EXPECT_EQ(TagListFind(list.get(), TagLoopCount), nullptr);
    EXPECT_EQ(TagListFind(list.get(), TagComment), nullptr);
    EXPECT_EQ(TagListFind(list.get(), TagScreenWidth), nullptr);
    EXPECT_EQ(TagValue(list.get(), TagBackgroundIndex), 0) << "the background is always said";
    DocumentData back = FullDocument();
    ASSERT_EQ(ReadDocumentTags(list.get(), back), 0);
    EXPECT_EQ(back, DocumentData{});
}

// Through the driver, with the details: a page written from the record
// reads back as the same record, and the document as its own.
TEST(Carrier, APageAndItsDocumentThroughTheDriver) {
    RecordedDocument w;
    w.SetName("new.gif");
    ASSERT_EQ(SetOrAddTagValue(w.Tags(), TagReportGifDetails, 1), 0);
    ASSERT_EQ(SetDocumentTags(w.Tags(), FullDocument()), 0);
    ASSERT_EQ(KavGifDocOpen(w.doc), 0);
    GifPage *page = nullptr;
    ASSERT_EQ(KavGifPageOpen(w.doc, &page, 1, 1), 0);
    const PageData written = FullPage();
    ASSERT_EQ(SetPageTags(PageTags(page), written), 0);
    ASSERT_EQ(KavGifPageWrite(page, written.data.data(), static_cast<uint32_t>(written.data.size())),
              static_cast<int>(written.data.size()));
    ASSERT_EQ(KavGifPageClose(page), 0);
    ASSERT_EQ(KavGifDocClose(w.doc), 0);

    RecordedDocument r;
    r.io.files["new.gif"] = w.io.files["new.gif"];
    r.SetName("new.gif");
    r.SetValue(TagOpenFlags, 0);
    ASSERT_EQ(SetOrAddTagValue(r.Tags(), TagReportGifDetails, 1), 0);
    ASSERT_EQ(KavGifDocOpen(r.doc), 0);
    DocumentData document;
    ASSERT_EQ(ReadDocumentTags(r.Tags(), document), 0);
    EXPECT_EQ(document, FullDocument());
    ASSERT_EQ(KavGifPageOpen(r.doc, &page, 1, 0), 0);
    PageData read;
    ASSERT_EQ(ReadPageTags(PageTags(page), read), 0);
    read.data = ReadPage(page);
    KavGifPageClose(page);
    PageData expected = written;
    expected.compression = CompressionLzw;
    expected.gifVersion = GifVersion89a;  // the details' blocks make the file a GIF89a
    EXPECT_EQ(read, expected);
}

TEST(ColorMaps, TablesAndColoursInTheTagsOrder) {
    const std::vector<uint8_t> table = {1, 2, 3, 250, 251, 252};
    const std::vector<uint16_t> map = ColorMapOfTable(table);
    EXPECT_EQ(map, (std::vector<uint16_t>{257, 250 * 257, 2 * 257, 251 * 257, 3 * 257, 252 * 257}));
    EXPECT_EQ(ColorMapColours(map), (std::vector<uint32_t>{0x010203, 0xFAFBFC}));
    EXPECT_EQ(ColorMapOf({0x010203, 0xFAFBFC}, 2), map);
    // Entries past the colours are black.
    EXPECT_EQ(ColorMapOf({0x010203}, 2), (std::vector<uint16_t>{257, 0, 2 * 257, 0, 3 * 257, 0}));
}

}  // namespace
