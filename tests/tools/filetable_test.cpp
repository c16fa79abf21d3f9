// The command-line host's own I/O table for local files (buffered reads and
// writes): what it passes on to the table behind it, how it writes its
// buffer out and notes a write failure a flush finds with its own code for
// the tool's report, a file cut short while it is read, files it serves
// under another name. Whole sessions through it while the system fails
// calls are in tests/faults, beside those over the other tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "abi/gifformat.h"
#include "abi/hosttags.h"
#include "io/filetable.h"
#include "support/faultharness.h"
#include "support/faultsession.h"
#include "support/system_faults.h"
#include "support/tempdir.h"
#include "tags/vudorede_ext.h"

namespace {

using platform::FileCall;

constexpr const char16_t *Leaf = u"session.gif";

// A document naming the session's file, with the tool's table in front of
// the built-in one.
struct ToolTableSession {
    explicit ToolTableSession(FaultSession session) {
        if (FaultSessionKind(session) != FaultSession::NewFile) {
            EXPECT_TRUE(dir.Write(Leaf, SessionStartFile()));
        }
        EXPECT_EQ(KavGifNew(&doc), 0);
        const std::u16string name = dir.File(Leaf);
        TagList *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc));
        EXPECT_EQ(KavtTagSetUnicodeText(TagListFind(tags, TagFileName), name.data(), static_cast<int>(name.size())), 0);
        const IoFunctionTable table = files.Over(BuiltinIoTable());
        EXPECT_EQ(KavGifSetIOFns(doc, &table), 0);
    }
    ~ToolTableSession() {
        if (doc) KavGifFree(doc);
    }
    FileTable files;  // the document's, let go after it
    TempDir dir;
    GifDocument *doc = nullptr;
};

// What the table does not serve itself goes to the table behind it: names
// with a prefix or a base location, opens for writing, a missing file (with
// the built-in table's own code).
TEST(ToolFileTableRoutes, OtherNamesAndFailedOpensGoToTheTableBehind) {
    TempDir dir;
    ASSERT_TRUE(dir.Write(Leaf, SessionStartFile()));
    const IoFunctionTable builtin = BuiltinIoTable();
    FileTable files;
    const IoFunctionTable table = files.Over(builtin);
    const int handles = files.OpenHandles();

    const std::u16string missing = dir.File(u"missing.gif");
    EXPECT_EQ(table.open(missing.c_str(), 0x80000, 0, nullptr, 0), builtin.open(missing.c_str(), 0x80000, 0, nullptr, 0));
    EXPECT_EQ(table.open(u"mem:nothing-here.gif", 0x80000, 0, nullptr, 0),
              builtin.open(u"mem:nothing-here.gif", 0x80000, 0, nullptr, 0));

    // Served or passed on, every handle reads the same bytes.
    const std::u16string name = dir.File(Leaf);
    const std::vector<uint8_t> &start = SessionStartFile();
    for (const int32_t mode : {0, 2}) {
        const IoHandle h = table.open(name.c_str(), 0x80000, 0, nullptr, mode);
        ASSERT_GT(h, 0);
        std::vector<uint8_t> got(start.size() + 10);
        EXPECT_EQ(table.seek(h, 6, IoSeekStart), 6);
        EXPECT_EQ(table.read(h, got.data(), 4), 4);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 4, start.begin() + 6));
        EXPECT_EQ(table.seek(h, 0, IoSeekStart), 0);
        EXPECT_EQ(table.read(h, got.data(), static_cast<uint32_t>(got.size())), static_cast<int32_t>(start.size()));
        EXPECT_TRUE(std::equal(start.begin(), start.end(), got.begin()));
        EXPECT_EQ(table.seek(h, -3, IoSeekEnd), static_cast<int32_t>(start.size()) - 3);
        EXPECT_LT(table.seek(h, -1, IoSeekStart), 0);
        EXPECT_EQ(table.close(h), 0);
    }
    EXPECT_EQ(files.OpenHandles(), handles);
}

// A write failure found only when the buffer is written is returned by the
// call that wrote it; the bytes of it are not in the file, and the handle
// works on. A seek writes nothing. A block terminator and the trailer, one
// byte each, end a page: the trailer's write goes through at once.
TEST(ToolFileTableWrites, AFailedFlushIsReportedByTheCallThatWritesTheBuffer) {
    TempDir dir;
    const IoFunctionTable builtin = BuiltinIoTable();
    FileTable files;
    const IoFunctionTable table = files.Over(builtin);
    const std::u16string name = dir.File(u"out.gif");
    const IoHandle h = table.create(name.c_str(), 0x80000, 0, nullptr, 0);
    ASSERT_GT(h, 0);
    const uint8_t lost[3] = {1, 2, 3};
    const uint8_t kept[2] = {4, 5};
    const uint8_t terminator = 0x00, trailer = 0x3B;
    {
        SystemFaults faults;
        EXPECT_EQ(table.write(h, lost, sizeof lost), 0);  // held in the buffer
        faults.FailCall(0, 112);
        EXPECT_EQ(table.seek(h, 1, IoSeekStart), 1);
        EXPECT_TRUE(faults.Calls().empty()) << "a seek wrote";
        uint8_t byte = 0;
        EXPECT_EQ(table.read(h, &byte, 1), KavErrDiskFull);
        EXPECT_EQ(faults.Calls().size(), 1u);
        EXPECT_EQ(table.seek(h, 1, IoSeekStart), KavErrSeek) << "the seek lands past the bytes the disk took";
        EXPECT_EQ(table.seek(h, 0, IoSeekStart), 0);  // the file stands there: no call
        EXPECT_EQ(table.write(h, kept, sizeof kept), 0);
        EXPECT_EQ(table.write(h, &trailer, 1), 0);  // a data byte: held
        EXPECT_EQ(table.write(h, &terminator, 1), 0);
        EXPECT_EQ(faults.Calls().size(), 1u);
        EXPECT_EQ(table.write(h, &trailer, 1), 0);  // a page's end: written through
        EXPECT_EQ(faults.Calls().size(), 2u);
        faults.FailCall(0, 1117);
        EXPECT_EQ(table.close(h), KavErrClose);
    }
    EXPECT_EQ(dir.Read(u"out.gif"), (std::vector<uint8_t>{4, 5, 0x3B, 0x00, 0x3B}));
    EXPECT_EQ(table.close(h), KavErrInvalidHandle);
}

// Bytes that tell their place in the file: a byte out of place shows.
std::vector<uint8_t> PlacedBytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t k = 0; k < count; ++k) bytes[k] = static_cast<uint8_t>(k * 7 + k / 251);
    return bytes;
}

struct CutCase {
    const char *name;
    uint32_t readSize;  // each read asks for this many bytes
    uint32_t cutTo;     // the size the file is cut to after the first read
};

void PrintTo(const CutCase &c, std::ostream *os) { *os << c.name; }

class ToolFileTableCut : public ::testing::TestWithParam<CutCase> {};

// Another program truncates a file the table reads. The table's file shares
// reading only: Windows refuses the truncation, and the reads go on to the
// file's end. Elsewhere the reads go on as far as the bytes read before the
// cut reach, each of them right, and then fail, never reporting the file's
// end, and go on failing; the file's note says so until it is forgotten.
TEST_P(ToolFileTableCut, AFileCutShortWhileItIsReadFailsItsReadsFromThenOn) {
    const CutCase &c = GetParam();
    constexpr uint32_t FileSize = 300000;
    TempDir dir;
    const std::vector<uint8_t> bytes = PlacedBytes(FileSize);
    ASSERT_TRUE(dir.Write(Leaf, bytes));
    FileTable files;
    const IoFunctionTable table = files.Over(BuiltinIoTable());
    const std::u16string name = dir.File(Leaf);
    files.Forget(name.c_str());
    const IoHandle h = table.open(name.c_str(), 0x80000, 0, nullptr, 0);
    ASSERT_GT(h, 0);
    std::vector<uint8_t> got(c.readSize);
    ASSERT_EQ(table.read(h, got.data(), c.readSize), static_cast<int32_t>(c.readSize));
    std::error_code error;
    std::filesystem::resize_file(std::filesystem::path(name), c.cutTo, error);

    uint32_t total = c.readSize;
    int32_t rc = 0;
    while ((rc = table.read(h, got.data(), c.readSize)) > 0) {
        ASSERT_LE(total + static_cast<uint32_t>(rc), FileSize);
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + rc, bytes.begin() + total)) << "at " << total;
        total += static_cast<uint32_t>(rc);
    }
#if defined(_WIN32)
    EXPECT_TRUE(error) << "Windows let another handle cut the file short";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(total, FileSize);
    EXPECT_FALSE(files.NoteOf(name.c_str()).changedWhileRead);
    EXPECT_EQ(table.close(h), 0);
#else
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(rc, KavErrRead) << "the shortened file read as a whole one";
    EXPECT_LT(total, FileSize);
    EXPECT_EQ(table.read(h, got.data(), 1), KavErrRead);
    EXPECT_EQ(table.seek(h, 0, IoSeekStart), 0);
    EXPECT_EQ(table.read(h, got.data(), 1), KavErrRead) << "a read of the shortened file went through";
    EXPECT_TRUE(files.NoteOf(name.c_str()).changedWhileRead);
    EXPECT_EQ(table.close(h), 0);
    EXPECT_TRUE(files.NoteOf(name.c_str()).changedWhileRead) << "the note went with the handle";
    files.Forget(name.c_str());
    EXPECT_FALSE(files.NoteOf(name.c_str()).changedWhileRead);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ToolFileTableCut,
    ::testing::Values(CutCase{"SmallReadsCutToNothing", 100, 0}, CutCase{"SmallReadsCutAhead", 1000, 200000},
                      CutCase{"LargeReadsCutBehind", 100000, 50000}, CutCase{"LargeReadsCutAhead", 100000, 250000}),
    [](const ::testing::TestParamInfo<CutCase> &i) { return std::string(i.param.name); });

// A new file created through the table, nothing of a former session on it noted.
struct CreatedFile {
    CreatedFile() {
        files.Forget(name.c_str());
        handle = table.create(name.c_str(), 0x80000, 0, nullptr, 0);
        EXPECT_GT(handle, 0);
    }
    TempDir dir;
    FileTable files;
    const IoFunctionTable table = files.Over(BuiltinIoTable());
    const std::u16string name = dir.File(u"out.gif");
    IoHandle handle = 0;
};

struct FlushCase {
    const char *name;
    // Makes the table write its buffer: the call's result.
    int32_t (*flush)(const IoFunctionTable &table, IoHandle h);
    bool closes;
};

void PrintTo(const FlushCase &c, std::ostream *os) { *os << c.name; }

class ToolFileTableFlush : public ::testing::TestWithParam<FlushCase> {};

// Whichever call writes the buffer out, the first write that fails stays in
// the file's note, open or closed, for the code the tool reports of a
// session on the file: the write's own in place of the driver's.
TEST_P(ToolFileTableFlush, TheFirstFailedWriteOfAFlushIsNotedWithItsCode) {
    const FlushCase &c = GetParam();
    CreatedFile f;
    const IoFunctionTable &table = f.table;
    const std::u16string &name = f.name;
    const std::u16string other = f.dir.File(u"other.gif");
    const IoHandle h = f.handle;
    ASSERT_GT(h, 0);
    const uint8_t held[3] = {1, 2, 3};
    ASSERT_EQ(table.write(h, held, sizeof held), 0);
    EXPECT_EQ(f.files.SessionCode(name.c_str(), KavErrSeek), KavErrSeek);
    {
        SystemFaults faults;
        faults.FailCall(0, 112);  // ERROR_DISK_FULL
        EXPECT_EQ(c.flush(table, h), KavErrDiskFull);
        ASSERT_FALSE(faults.Calls().empty());
        EXPECT_EQ(faults.Calls()[0], FileCall::Write);
        if (!c.closes) {
            // A later failure of another kind leaves the first one noted.
            ASSERT_EQ(table.seek(h, 0, IoSeekStart), 0);
            ASSERT_EQ(table.write(h, held, sizeof held), 0);
            faults.FailCall(0, 1117);  // ERROR_IO_DEVICE
            uint8_t byte = 0;
            EXPECT_EQ(table.read(h, &byte, 1), KavErrWrite);
        }
    }
    EXPECT_EQ(f.files.NoteOf(name.c_str()).writeFailure, KavErrDiskFull);
    EXPECT_EQ(f.files.SessionCode(name.c_str(), KavErrSeek), KavErrDiskFull);
    EXPECT_EQ(f.files.SessionCode(name.c_str(), KavErrClose), KavErrDiskFull);
    EXPECT_EQ(f.files.SessionCode(name.c_str(), 7), 7) << "a success became a failure";
    EXPECT_EQ(f.files.SessionCode(other.c_str(), KavErrSeek), KavErrSeek) << "another file took the note";
    if (!c.closes) {
        EXPECT_EQ(table.close(h), 0);
    }
    EXPECT_EQ(f.files.SessionCode(name.c_str(), KavErrSeek), KavErrDiskFull) << "the note went with the handle";
    f.files.Forget(name.c_str());
    EXPECT_EQ(f.files.SessionCode(name.c_str(), KavErrSeek), KavErrSeek);
}

INSTANTIATE_TEST_SUITE_P(
    EachCall, ToolFileTableFlush,
    ::testing::Values(
        FlushCase{"Read",
                  [](const IoFunctionTable &t, IoHandle h) {
                      uint8_t byte = 0;
                      return t.read(h, &byte, 1);
                  },
                  false},
        FlushCase{"Write",
                  [](const IoFunctionTable &t, IoHandle h) {
                      const std::vector<uint8_t> more(FileTableBufferSize - 1, 9);  // does not fit beside the 3
                      return t.write(h, more.data(), static_cast<uint32_t>(more.size()));
                  },
                  false},
        FlushCase{"Close", [](const IoFunctionTable &t, IoHandle h) { return t.close(h); }, true}),
    [](const ::testing::TestParamInfo<FlushCase> &i) { return std::string(i.param.name); });

struct ShortWriteCase {
    const char *name;
    uint32_t count;
    bool held;       // written into the buffer and flushed by a read; else written straight through
    int32_t result;  // of the call that writes
};

void PrintTo(const ShortWriteCase &c, std::ostream *os) { *os << c.name; }

class ToolFileTableShortWrite : public ::testing::TestWithParam<ShortWriteCase> {};

// The system takes half of a write, as POSIX allows: the rest is written
// after it, and only a write that moves nothing is a failure.
TEST_P(ToolFileTableShortWrite, TheRestOfAShortWriteIsWrittenAfterIt) {
    const ShortWriteCase &c = GetParam();
    CreatedFile f;
    const IoFunctionTable &table = f.table;
    const IoHandle h = f.handle;
    ASSERT_GT(h, 0);
    const std::vector<uint8_t> bytes = PlacedBytes(c.count);
    size_t writes = 0;
    {
        SystemFaults faults;
        if (c.held) {
            ASSERT_EQ(table.write(h, bytes.data(), c.count), 0);
            faults.FailCall(0, 112, true);
            uint8_t byte = 0;
            EXPECT_EQ(table.read(h, &byte, 1), c.result);  // at the end: nothing to read
        } else {
            faults.FailCall(0, 112, true);
            EXPECT_EQ(table.write(h, bytes.data(), c.count), c.result);
        }
        writes = static_cast<size_t>(std::count(faults.Calls().begin(), faults.Calls().end(), FileCall::Write));
    }
    EXPECT_EQ(table.close(h), 0);
    EXPECT_EQ(writes, c.result == 0 ? 2u : 1u);
    EXPECT_EQ(f.files.NoteOf(f.name.c_str()).writeFailure, c.result);
    EXPECT_EQ(f.dir.Read(u"out.gif"), c.result == 0 ? bytes : std::vector<uint8_t>{});
}

INSTANTIATE_TEST_SUITE_P(Writes, ToolFileTableShortWrite,
                         ::testing::Values(ShortWriteCase{"Flushed", 1000, true, 0},
                                           ShortWriteCase{"StraightThrough", 3 * FileTableBufferSize / 2, false, 0},
                                           ShortWriteCase{"NothingMoves", 1, true, KavErrDiskFull}),
                         [](const ::testing::TestParamInfo<ShortWriteCase> &i) { return std::string(i.param.name); });

// A page's close whose flush finds the disk full: whatever code the driver
// gives for it, the tool's code for the session is the full disk's.
TEST(ToolFileTableWrites, APageCloseThatFindsTheDiskFullIsReportedAsAFullDisk) {
    ToolTableSession s(FaultSession::NewFile);
    const std::u16string name = s.dir.File(Leaf);
    s.files.Forget(name.c_str());
    ASSERT_EQ(KavGifDocOpen(s.doc), 0);
    const PageData spec = SessionWrittenPages(FaultSession::NewFile)[0];
    GifPage *page = nullptr;
    ASSERT_EQ(KavGifPageOpen(s.doc, &page, 1, 1), 0);
    ASSERT_EQ(SetGifPageTags(page, spec), 0);
    const auto size = static_cast<uint32_t>(spec.data.size());
    ASSERT_EQ(KavGifPageWrite(page, spec.data.data(), size), static_cast<int>(size));
    int closed = 0;
    {
        SystemFaults faults;
        faults.FailCall(0, 112);
        closed = KavGifPageClose(page);
        ASSERT_FALSE(faults.Calls().empty());
        EXPECT_EQ(faults.Calls()[0], FileCall::Write) << "the page's bytes were written before its close";
    }
    const int32_t code = closed == -1 ? KavGifError(s.doc) : closed;
    ASSERT_LT(code, 0) << "a page the disk did not take was reported finished";
    EXPECT_EQ(s.files.SessionCode(name.c_str(), code), KavErrDiskFull) << "the driver gave " << code;
}

}  // namespace

namespace {

// A file the tool holds, served under another name: its server opens the
// real file (emptied for a create) and counts the handles it gave.
struct HeldFile {
    std::u16string real;
    int handles = 0;
    static platform::FileHandle Handle(void *context, bool create) {
        auto *held = static_cast<HeldFile *>(context);
        ++held->handles;
        return platform::OpenLocalFile(held->real.c_str(), platform::FileAccessRead | platform::FileAccessWrite,
                                       platform::FileShareRead | platform::FileShareWrite,
                                       create ? platform::FileCreateAlways : platform::FileOpenExisting,
                                       platform::FileAttributeNormal);
    }
};

}  // namespace

// A served name is never opened: creates and opens of it, for reading and
// for writing, reach the held file through its server, and a remove of it
// removes nothing. Once it is no longer served, the name is a name again,
// and the table's own failed open of it notes the system's reason.
TEST(ToolFileTableServed, AServedNameReachesTheHeldFileAndIsNeverOpened) {
    TempDir dir;
    HeldFile held{dir.File(u"held.bin")};
    ASSERT_TRUE(dir.Write(u"held.bin", {1, 2, 3}));
    const std::u16string name = dir.File(u"served.gif");
    FileTable files;
    const IoFunctionTable table = files.Over(BuiltinIoTable());
    files.Forget(name.c_str());
    files.Serve(name.c_str(), {HeldFile::Handle, &held});
    const int handles = files.OpenHandles();

    const IoHandle created = table.create(name.c_str(), 0x80000, 0, nullptr, 0);
    ASSERT_GT(created, 0);
    const std::vector<uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a', 0, 0x3B};
    EXPECT_EQ(table.write(created, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    EXPECT_EQ(table.seek(created, 2, IoSeekStart), 2);  // the bytes written out
    // Other handles read the file between the first one's writes.
    for (const int32_t mode : {0, 2}) {
        const IoHandle reader = table.open(name.c_str(), 0x80000, 0, nullptr, mode);
        ASSERT_GT(reader, 0);
        std::vector<uint8_t> got(bytes.size());
        EXPECT_EQ(table.read(reader, got.data(), static_cast<uint32_t>(got.size())), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(got, bytes);
        EXPECT_EQ(table.close(reader), 0);
    }
    EXPECT_EQ(table.write(created, "X", 1), 0);
    EXPECT_EQ(table.close(created), 0);
    EXPECT_EQ(table.remove(name.c_str(), 0), KavErrDelete);
    EXPECT_EQ(held.handles, 3);
    std::vector<uint8_t> expected = bytes;
    expected[2] = 'X';
    EXPECT_EQ(dir.Read(u"held.bin"), expected) << "a create of the name empties the held file and writes it";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.NarrowFile(u"served.gif"))));
    EXPECT_EQ(files.NoteOf(name.c_str()).openFailure, 0u);

    files.Unserve(name.c_str());
    EXPECT_LT(table.open(name.c_str(), 0x80000, 0, nullptr, 0), 0);
    EXPECT_EQ(held.handles, 3);
    EXPECT_EQ(files.NoteOf(name.c_str()).openFailure, 2u) << "ERROR_FILE_NOT_FOUND";
    EXPECT_EQ(files.OpenHandles(), handles);
    files.Forget(name.c_str());
}

namespace {

// A held file whose handles the test moves behind the table's back, as
// another user of a shared file position (a duplicated descriptor) would.
struct MovedFile {
    std::u16string real;
    std::vector<platform::FileHandle> given;
    static platform::FileHandle Handle(void *context, bool create) {
        auto *held = static_cast<MovedFile *>(context);
        const platform::FileHandle file = HeldFile::Handle(&held->scratch, create);
        if (file != platform::NoFile) held->given.push_back(file);
        return file;
    }
    HeldFile scratch;
};

}  // namespace

// The driver writes pages to a served file whose system position others
// move between its calls: every byte lands in its place all the same, no
// call of the table moves the file, each page the driver reports finished
// is in the file when its close returns, and a small page costs no more
// writes than the order of its bytes needs.
TEST(ToolFileTableServed, PagesLandInPlaceWhateverMovesTheSharedPosition) {
    ToolTableSession s(FaultSession::NewFile);
    MovedFile held;
    held.scratch.real = s.dir.File(u"held.gif");
    const std::u16string name = s.dir.File(Leaf);
    s.files.Forget(name.c_str());
    s.files.Serve(name.c_str(), {MovedFile::Handle, &held});
    std::vector<PageData> pages = SessionWrittenPages(FaultSession::NewFile);
    ASSERT_GE(pages.size(), 2u);
    pages.push_back(pages[0]);  // within the screen the others made
    size_t unchangedScreens = 0;
    {
        SystemFaults faults;
        ASSERT_EQ(KavGifDocOpen(s.doc), 0);
        for (size_t i = 0; i < pages.size(); ++i) {
            for (const platform::FileHandle file : held.given) {
                int64_t at = 0;
                ASSERT_TRUE(platform::SeekLocalFile(file, 0, platform::FileFromStart, &at));
            }
            const std::vector<uint8_t> fileBefore = i == 0 ? std::vector<uint8_t>() : s.dir.Read(u"held.gif");
            const size_t before = faults.Calls().size();
            GifPage *page = nullptr;
            ASSERT_EQ(KavGifPageOpen(s.doc, &page, static_cast<int>(i) + 1, 1), 0);
            ASSERT_EQ(SetGifPageTags(page, pages[i]), 0);
            const auto size = static_cast<uint32_t>(pages[i].data.size());
            ASSERT_EQ(KavGifPageWrite(page, pages[i].data.data(), size), static_cast<int>(size));
            ASSERT_EQ(KavGifPageClose(page), 0);
            const auto calls = faults.Calls().begin() + static_cast<long>(before);
            EXPECT_EQ(std::count(calls, faults.Calls().end(), FileCall::Seek), 0) << "page " << i + 1;
            const auto writes = std::count(calls, faults.Calls().end(), FileCall::Write);
            // The page's bytes with its end in one write, then (from page 2
            // on) its separator over the trailer before it; a screen the
            // page grows writes the bytes before it out first, then the
            // header, then the page's end.
            const std::vector<uint8_t> fileNow = s.dir.Read(u"held.gif");
            const bool grown = i > 0 && !std::equal(fileNow.begin(), fileNow.begin() + GifHeaderSize, fileBefore.begin());
            EXPECT_EQ(writes, i == 0 ? 1 : grown ? 4 : 2) << "page " << i + 1;
            if (i > 0 && !grown) ++unchangedScreens;
            // What the file holds now, read from a copy of it.
            ASSERT_TRUE(s.dir.Write(u"now.gif", fileNow));
            std::vector<PageData> back;
            ASSERT_EQ(ReadGifDocument(s.dir.File(u"now.gif"), back), 0) << "after page " << i + 1;
            EXPECT_EQ(back, std::vector<PageData>(pages.begin(), pages.begin() + static_cast<long>(i) + 1));
        }
    }
    EXPECT_GT(unchangedScreens, 0u) << "every page grew the screen";
    EXPECT_EQ(KavGifDocClose(s.doc), 0);
    s.files.Unserve(name.c_str());
    s.files.Forget(name.c_str());
    std::vector<PageData> back;
    ASSERT_EQ(ReadGifDocument(held.scratch.real, back), 0);
    EXPECT_EQ(back, pages);
}

// A page's close writes the header again, every page: bytes a handle
// wrote at the file's start and writes again unchanged make no write, and
// once another handle wrote, the same bytes are written again, so the file
// holds the last write of each place whatever skipped.
TEST(ToolFileTableWrites, AHeaderWrittenAgainUnchangedIsNotWrittenUnlessAnotherHandleWrote) {
    TempDir dir;
    HeldFile held{dir.File(u"held.gif")};
    const std::u16string name = dir.File(u"served.gif");
    FileTable files;
    const IoFunctionTable table = files.Over(BuiltinIoTable());
    files.Serve(name.c_str(), {HeldFile::Handle, &held});
    const std::vector<uint8_t> first = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, GifTrailer};
    std::vector<uint8_t> other = first;
    other[6] = 2;  // another screen width
    const IoHandle a = table.create(name.c_str(), 0x80000, 0, nullptr, 0);
    ASSERT_GT(a, 0);
    const auto size = static_cast<uint32_t>(first.size());
    ASSERT_EQ(table.write(a, first.data(), size), 0);
    // A read at the end writes out what waits.
    const auto flush = [&](IoHandle h) {
        uint8_t byte = 0;
        EXPECT_EQ(table.read(h, &byte, 1), 0);
    };
    const auto writesOf = [&](IoHandle h, const std::vector<uint8_t> &bytes) {
        SystemFaults faults;
        EXPECT_EQ(table.seek(h, 0, IoSeekStart), 0);
        EXPECT_EQ(table.write(h, bytes.data(), size), 0);
        return std::count(faults.Calls().begin(), faults.Calls().end(), FileCall::Write);
    };
    EXPECT_EQ(writesOf(a, other), 0) << "bytes over those that wait in the buffer";
    {
        SystemFaults faults;
        flush(a);
        EXPECT_EQ(std::count(faults.Calls().begin(), faults.Calls().end(), FileCall::Write), 1);
    }
    EXPECT_EQ(dir.Read(u"held.gif"), other);
    EXPECT_EQ(writesOf(a, other), 0) << "the same bytes again";
    EXPECT_EQ(writesOf(a, first), 1) << "changed bytes";
    EXPECT_EQ(writesOf(a, first), 0);
    EXPECT_EQ(dir.Read(u"held.gif"), first);
    EXPECT_EQ(writesOf(a, other), 1);
    EXPECT_EQ(dir.Read(u"held.gif"), other);
    // A second handle of the file writes its start; the first one's bytes
    // are no longer known to be there.
    const IoHandle c = table.create(name.c_str(), 0x80000, 0, nullptr, 0);
    ASSERT_GT(c, 0);
    EXPECT_EQ(table.write(c, first.data(), size), 0);
    flush(c);
    EXPECT_EQ(dir.Read(u"held.gif"), first);
    EXPECT_EQ(writesOf(a, other), 1) << "bytes another handle wrote over";
    EXPECT_EQ(dir.Read(u"held.gif"), other);
    EXPECT_EQ(table.close(c), 0);
    EXPECT_EQ(table.close(a), 0);
    EXPECT_EQ(dir.Read(u"held.gif"), other);
    files.Unserve(name.c_str());
    files.Forget(name.c_str());
}
