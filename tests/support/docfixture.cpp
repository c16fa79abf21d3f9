/*
 * Puts a document on top of a recording table, so that a test decides which files exist and can
 * look at the calls made on them. The constructors make the document and then install the table.
 * The setters write into the document's own tag list, where a later open finds the file name and
 * flags.
 */
#include "support/docfixture.h"

#include <gtest/gtest.h>

#include "abi/entrytable.h"
#include "support/taghelpers.h"
#include "tags/vudorede_ext.h"

// A constructor cannot use ASSERT, so a failed KavGifNew is reported and the null check keeps the
// table call from running without a document.
RecordedDocument::RecordedDocument(uint16_t version) {
    EXPECT_EQ(KavGifNew(&doc), 0);
    const IoFunctionTable table = io.Table(version);
    if (doc) KavGifSetIOFns(doc, &table);
}

RecordedDocument::RecordedDocument(TagList *tags, uint16_t version) {
    EXPECT_EQ(KavGifNew2(&doc, tags), 0);
    const IoFunctionTable table = io.Table(version);
    if (doc) KavGifSetIOFns(doc, &table);
}

RecordedDocument::~RecordedDocument() {
    if (doc) KavGifFree(doc);
}

void RecordedDocument::SetName(const std::string &name, bool countNul) {
    Tag *tag = TagListFind(Tags(), TagFileName);
    ASSERT_NE(tag, nullptr);
    // "a.gif" counts 6 with its NUL and 5 without.
    const int count = static_cast<int>(name.size() + (countNul ? 1 : 0));
    ASSERT_EQ(TagSetCount(tag, count), 0);
    ASSERT_EQ(TagSetValues(tag, 0, TagTypeAscii, count, name.c_str()), 0);
    // Clears the mark that an earlier SetWideName may have left, which would have these bytes
    // taken for UTF-16.
    ASSERT_EQ(TagSetFlags(tag, TagFlags(tag) & ~TagFlagUnicode), 0);
}

void RecordedDocument::SetWideName(const std::u16string &name) {
    Tag *tag = TagListFind(Tags(), TagFileName);
    ASSERT_NE(tag, nullptr);
    ASSERT_EQ(KavtTagSetUnicodeText(tag, name.data(), static_cast<int>(name.size())), 0);
}

void RecordedDocument::SetValue(int tag, int32_t value) {
    ASSERT_EQ(TagSetValue(TagListFind(Tags(), tag), value), 0);
}

void RecordedDocument::OpenDirect(const std::string &name) {
    // Widens char by char, so the name has to be plain ASCII.
    std::u16string wide(name.begin(), name.end());
    doc->fileHandle = IoOpen(doc->io, wide.c_str(), 0x80000, 0, nullptr, 2);
    ASSERT_GT(doc->fileHandle, 0);
    doc->filePos = 0;
    // Comes last, so that call numbers and counts in the test start after this open.
    io.ClearCalls();
}

TagList *MakeDefaultDocTags(int omit) {
    struct Default {
        int number;
        int type;
        bool hasValue;
        int32_t value;
    };
    constexpr Default defaults[] = {
        {TagFileName, TagTypeAscii, false, 0}, {TagFileFormat, TagTypeLong, true, 0x80000},
        {TagIoCode, TagTypeLong, true, 0x4B415656}, {TagBaseLocation, TagTypeLong, true, 0},
        {TagOpenFlags, TagTypeLong, true, 0x10002},
    };
    TagList *list = nullptr;
    EXPECT_EQ(TagListNew(&list), 0);
    for (const Default &d : defaults) {
        if (d.number == omit) continue;
        if (d.hasValue) AddTag(list, d.number, d.type, d.value);
        else AddTag(list, d.number, d.type);
    }
    return list;
}
