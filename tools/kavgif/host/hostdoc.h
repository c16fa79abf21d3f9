// Documents and pages of the driver as the command-line host uses them:
// made, named, opened and always closed again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "abi/tags.h"
#include "host/streamnote.h"
#include "io/filetable.h"
#include "io/headtable.h"
#include "io/memorytable.h"
#include "loader/entrytypes.h"
#include "loader/hostdriver.h"

struct TagList;
class OutputFile;

// Whether documents opened from now on read and write the user's local
// files through the tool's file table (false: the driver's own table, the
// tool's --direct). Set once, before any document is opened.
void UseFileTable(bool use);

// Open flags (tag 2314): a plain read of an existing file, never created;
// or a new file made whatever is there, opened for reading and writing
// (mode 2).
constexpr int32_t OpenExistingForReading = 0;
constexpr int32_t OpenNewForWriting = OpenFlagCreate | OpenFlagNew | 2;

class HostDocument;
// NoteStream (streamnote.h) of the document's file.
int NoteStream(const HostDocument &doc, const char *file);

// A document of the driver with the tool's I/O tables in front of its own
// (io/filetable.h, io/memorytable.h, io/headtable.h): the tables, their
// handles and what they noted are the document's alone, so that documents
// open at once, on one thread or several, share none of their I/O state.
class HostDocument {
public:
    explicit HostDocument(const LoadedDriver &driver);
    ~HostDocument();  // closes and frees
    HostDocument(const HostDocument &) = delete;
    HostDocument &operator=(const HostDocument &) = delete;

    // 0, or the negative code of KavGifNew.
    int Made() const { return made_; }
    // Sets the open tags and opens the document: 0 or a negative code.
    // "-" is standard input for reading and standard output for writing,
    // served by the tool's memory table.
    int Open(const char *file, int32_t openFlags);
    // Opens an existing file for reading as a user's input: a stream that
    // breaks opens with its whole images, which Stream() then reports.
    int OpenForReading(const char *file);
    // Before an open: the first bytes of the file the document opens are
    // kept as the driver reads them, for KeptFileHead.
    void KeepFileHead() { keepHead_ = true; }
    // Before an open: every extension block is carried with the pages
    // (TagCarryBlocks), for a copy that keeps them all.
    void CarryBlocks() { carryBlocks_ = true; }
    const FileHead &KeptFileHead() const { return head_.Kept(); }
    // Before an open: the document writes, or reads back, the output file
    // by its Name() (OutputFile::ServeIn); the file outlives the document.
    void Serve(OutputFile &file);
    // What the file table noted of the document's file (none for a name
    // that is no local file): why the table's own open failed, whether the
    // file changed while it was read, its first bytes.
    FileTableNote FileNote() const;
    StreamReport Stream() const;
    int PageCount() const;
    int LastError() const;
    // Closes the document (KavGifDocClose) before it is freed: 0, or the
    // close's code for a copy that could not be finished.
    int Close();
    // A failed call's code as the tool reports it: that of a write of the
    // document's file that failed first, where one did (FileTable::SessionCode).
    int SessionCode(int code) const;
    GifDocument *Doc() const { return doc_; }
    // The document's tag list; null when it could not be made.
    TagList *Tags() const;

    const LoadedDriver &driver;

private:
    // The tables come before the driver's document: they are let go after
    // it, which closes its files through them.
    FileTable files_;
    MemoryTable memory_;
    HeadTable head_;
    GifDocument *doc_ = nullptr;
    int made_ = 0;
    bool keepHead_ = false;
    bool carryBlocks_ = false;
    std::u16string fileName_;  // a local file's name as the driver reads it, else empty
};

// One page of a document, closed when it goes out of scope.
class HostPage {
public:
    HostPage(const HostDocument &doc, int32_t pageNumber, int32_t mode);
    ~HostPage();
    HostPage(const HostPage &) = delete;
    HostPage &operator=(const HostPage &) = delete;

    // 0, or the negative code of KavGifPageOpen (lastError for its -1).
    int Opened() const { return opened_; }
    TagList *Tags() const;
    GifPage *Page() const { return page_; }
    // The document's FileNote.
    FileTableNote FileNote() const { return doc_.FileNote(); }
    // Reads the page's LZW bytes to their end: 0, or the negative code.
    int ReadAll(std::vector<uint8_t> &data) const;
    // Reads up to `count` of the next LZW bytes; `got` is 0 at the page's
    // end. 0, or the negative code.
    int ReadSome(uint8_t *data, int32_t count, size_t &got) const;
    // Writes the LZW bytes: 0, or the negative code.
    int Write(const std::vector<uint8_t> &data) const;
    int Write(const uint8_t *data, size_t count) const;
    // Puts a read page back on its first data bytes.
    void Reset() const;
    // Closes the page now (else it is closed when it goes out of scope): 0,
    // or the code of a written page that could not be finished in the file.
    int Close();

private:
    const HostDocument &doc_;
    GifPage *page_ = nullptr;
    int opened_ = 0;
};

// A page number in decimal (1, 2, ...), nothing after it; 0 when it is none.
int32_t ParsePageNumber(const char *text);

// Sets a Long tag's value, adding the tag to the list when it has none. 0,
// or the host's code.
int SetLongTag(TagList *tags, int number, int32_t value);
// The tag's single value, or `fallback` when it has none.
int32_t TagValueOr(TagList *tags, int number, int32_t fallback);
// The tag's single value; none when the list has no such tag or it no value.
std::optional<int32_t> OptionalTagValue(TagList *tags, int number);
