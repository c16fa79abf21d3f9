// A document over a RecordingIo table, for tests of the document calls:
// made with KavGifNew (its own default tags) or KavGifNew2 (a list the test
// builds), freed with KavGifFree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doc/document.h"
#include "support/recording_io.h"

class RecordedDocument {
public:
    // KavGifNew, then the recording table of the given version installed.
    explicit RecordedDocument(uint16_t version = IoVersionWide);
    // KavGifNew2 around `tags`, which the test keeps and frees.
    RecordedDocument(TagList *tags, uint16_t version = IoVersionWide);
    ~RecordedDocument();
    RecordedDocument(const RecordedDocument &) = delete;
    RecordedDocument &operator=(const RecordedDocument &) = delete;

    TagList *Tags() const { return doc->docTags; }
    // Narrow file name in TagFileName, its NUL counted in the value or not;
    // the tag is no longer marked Unicode.
    void SetName(const std::string &name, bool countNul = true);
    // UTF-16 file name in TagFileName, marked Unicode.
    void SetWideName(const std::u16string &name);
    void SetValue(int tag, int32_t value);
    // Opens `name` of the recording table directly, as an open document
    // stands, with filePos 0 and no call recorded.
    void OpenDirect(const std::string &name);

    RecordingIo io;
    GifDocument *doc = nullptr;
};

// The default document tags of KavGifNew, each with its first value, in a
// list the caller owns; `omit` leaves one out.
TagList *MakeDefaultDocTags(int omit = 0);
