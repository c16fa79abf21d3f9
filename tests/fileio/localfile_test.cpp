// The built-in operations on real files in a scratch directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/builtin.h"
#include "fileio/fileobject.h"
#include "fileio/iowrappers.h"
#include "fileio/kavmem.h"
#include "fileio/localfile.h"
#include "platform/testing.h"
#include "support/tempdir.h"

namespace {

// Runs the built-in file operations on real files, mostly through the Io wrappers with the wide
// table, and in places through the narrow table or the File functions themselves. A leaf name
// becomes a full path in the fixture's scratch directory, the handle from open or create goes
// through write, seek and read to close, and the directory object then reads the bytes back
// without that handle. Many cases turn on one rule: an existing file opened for writing is held
// for reading until its first write, which reopens it by its kept name at the position reached.
// Cases that need one platform's sharing or removal rules are compiled only there.
constexpr int32_t GifFormat = 0x80000;
constexpr int32_t KavvCode = 0x4B415656;
// Some tests or a sharing value such as 0x10 or 0x20 onto these, so the mode proper sits in the
// low bits.
constexpr int32_t ModeRead = 0;
constexpr int32_t ModeWrite = 1;
constexpr int32_t ModeReadWrite = 2;

class LocalFiles : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs against a
    // directory that could not be made.
    void SetUp() override { ASSERT_TRUE(dir.Ok()); }

    // The result is passed on unchecked, either a handle above 0 or a negative error code, so a
    // test can expect a refusal as easily as a success.
    IoHandle Open(const std::u16string &leaf, int32_t mode) {
        return IoOpen(BuiltinIoTableW, dir.File(leaf).c_str(), GifFormat, KavvCode, nullptr, mode);
    }
    // These flags are not the open modes: 1 asks for a read-only file and 0x8000 for a new file
    // only. Passing ModeWrite here would therefore create a read-only file.
    IoHandle Create(const std::u16string &leaf, int32_t flags) {
        return IoCreate(BuiltinIoTableW, dir.File(leaf).c_str(), GifFormat, KavvCode, nullptr, flags);
    }
    int32_t Remove(const std::u16string &leaf) { return IoRemove(BuiltinIoTableW, dir.File(leaf).c_str(), 0); }
    // Success is 0, not the number of bytes written. The size comes from the string, so no
    // terminator reaches the file.
    int32_t Write(IoHandle h, const std::string &bytes) {
        return IoWrite(BuiltinIoTableW, h, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // Returns the count read, 0 at the end of the file, or a negative code. On a failure the
    // caller's vector keeps what it held before.
    int32_t Read(IoHandle h, uint32_t count, std::vector<uint8_t> *into = nullptr) {
        // The spare byte gives the vector storage, and so a usable pointer, even for a count of 0.
        std::vector<uint8_t> buffer(count + 1);
        const int32_t n = IoRead(BuiltinIoTableW, h, buffer.data(), count);
        if (into && n >= 0) into->assign(buffer.begin(), buffer.begin() + n);
        return n;
    }
    int32_t Seek(IoHandle h, int32_t distance, int32_t method) { return IoSeek(BuiltinIoTableW, h, distance, method); }
    int32_t Close(IoHandle h) { return IoClose(BuiltinIoTableW, h); }

    TempDir dir;
    const std::vector<uint8_t> content = CountingBytes(300);
};

std::vector<uint8_t> Bytes(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Takes the bytes by value, so the shared content stays as it was. The text overwrites in place
// and never lengthens the result, so it must fit between the offset and the end: "XYZQ" at 100
// replaces offsets 100 to 103 of 300 bytes.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, const std::string &text) {
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
    return bytes;
}

TEST(BuiltinTables, HoldTheOperationsAndNothingElse) {
    const IoFunctionTable &w = BuiltinIoTableW;
    const IoFunctionTable &a = BuiltinIoTableA;
    EXPECT_EQ(w.version, 4u);
    EXPECT_EQ(a.version, 3u);
    EXPECT_EQ(w.create, FileCreateW);
    EXPECT_EQ(w.remove, FileRemoveW);
    EXPECT_EQ(w.open, FileOpenW);
    EXPECT_EQ(a.create, FileCreateA);
    EXPECT_EQ(a.remove, FileRemoveA);
    EXPECT_EQ(a.open, FileOpenA);
    // Only create, remove and open take a name and need a wide and a narrow form. The rest work on
    // handles and are the same functions in both tables, which is what lets a handle pass from one
    // table to the other.
    for (const IoFunctionTable *t : {&w, &a}) {
        EXPECT_EQ(t->close, FileClose);
        EXPECT_EQ(t->write, FileWrite);
        EXPECT_EQ(t->read, FileRead);
        EXPECT_EQ(t->seek, FileSeek);
        for (uintptr_t word : t->reserved) EXPECT_EQ(word, 0u);
        EXPECT_EQ(t->extra, 0u);
    }
}

TEST_F(LocalFiles, CreateWriteSeekReadClose) {
    const IoHandle h = Create(u"new.gif", 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(IoWrite(BuiltinIoTableW, h, content.data(), 300), 0);
    // The distance counts from the end here, so 0 gives the file's size. From there -100 leads to
    // 300 - 100 = 200, and the result is the new absolute position.
    EXPECT_EQ(Seek(h, 0, IoSeekEnd), 300);
    EXPECT_EQ(Seek(h, -100, IoSeekCurrent), 200);
    EXPECT_EQ(Seek(h, 10, IoSeekStart), 10);
    std::vector<uint8_t> got;
    EXPECT_EQ(Read(h, 5, &got), 5);
    EXPECT_EQ(got, std::vector<uint8_t>(content.begin() + 10, content.begin() + 15));
    // Reading at the end is not an error.
    EXPECT_EQ(Seek(h, 0, IoSeekEnd), 300);
    EXPECT_EQ(Read(h, 16), 0);
    // Past the end is a position like any other; before the start is not.
    EXPECT_EQ(Seek(h, 50, IoSeekEnd), 350);
    EXPECT_EQ(Seek(h, -1, IoSeekStart), KavErrSeek);
    EXPECT_EQ(Seek(h, 0, 7), KavErrInvalidParameter);
    EXPECT_EQ(Close(h), 0);
    // The seek to 350 wrote nothing, so the file still has exactly its 300 bytes.
    EXPECT_EQ(dir.Read(u"new.gif"), content);
}

TEST_F(LocalFiles, CreateReplacesAnExistingFileUnlessOnlyNewIsAsked) {
    ASSERT_TRUE(dir.Write(u"old.gif", content));
    // The refusal has to come before the replacing create below, while there are still old bytes
    // to show that it left them alone.
    EXPECT_EQ(Create(u"old.gif", 0x8000), KavErrCreate);
    EXPECT_EQ(dir.Read(u"old.gif"), content);

    // Without 0x8000 the create itself empties the file; it is closed again without a single
    // write.
    const IoHandle h = Create(u"old.gif", 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Close(h), 0);
    EXPECT_TRUE(dir.Exists(u"old.gif"));
    EXPECT_TRUE(dir.Read(u"old.gif").empty());

    const IoHandle fresh = Create(u"fresh.gif", 0x8000);
    ASSERT_GT(fresh, 0);
    EXPECT_EQ(Write(fresh, "GIF"), 0);
    EXPECT_EQ(Close(fresh), 0);
    EXPECT_EQ(dir.Read(u"fresh.gif"), Bytes("GIF"));
}

TEST_F(LocalFiles, CreateInAMissingDirectoryIsMapped) {
    // A missing directory has its own code, unlike the refusal of an existing file, which gives
    // KavErrCreate.
    EXPECT_EQ(Create(u"no-such-dir/x.gif", 0), KavErrNotFound);
}

TEST_F(LocalFiles, ReadOnlyCreateMakesAReadOnlyFileOpenForReading) {
    const IoHandle h = Create(u"ro.gif", 1);
    ASSERT_GT(h, 0);
    // The handle can only read, so the write is refused, while the read succeeds and returns 0
    // because the new file is empty.
    EXPECT_EQ(Write(h, "x"), KavErrAccessDenied);
    EXPECT_EQ(Read(h, 4), 0);
    EXPECT_EQ(Close(h), 0);
    const uint32_t attributes = platform::LocalFileAttributes(dir.File(u"ro.gif").c_str());
    // Only the one bit is compared, since the file system may set other attributes as well.
    EXPECT_EQ(attributes & platform::FileAttributeReadOnly, platform::FileAttributeReadOnly);
}

#if defined(_WIN32)
TEST_F(LocalFiles, HiddenAndSystemAttributes) {
    for (int32_t flags : {2, 4, 6}) {
        const IoHandle h = Create(u"attr.gif", flags);
        ASSERT_GT(h, 0);
        EXPECT_EQ(Close(h), 0);
        const uint32_t attributes = platform::LocalFileAttributes(dir.File(u"attr.gif").c_str());
        // The mask covers the read-only bit too, so flags 2, 4 and 6 must arrive without it.
        EXPECT_EQ(attributes & 7, static_cast<uint32_t>(flags));
        // Replacing a hidden or system file asks for the same attributes.
        EXPECT_EQ(Remove(u"attr.gif"), 0);
    }
}
#endif

TEST_F(LocalFiles, MissingFiles) {
    // Open answers every failure in this test with KavErrOpen, while remove reports the cause,
    // here KavErrNotFound.
    EXPECT_EQ(Open(u"missing.gif", ModeRead), KavErrOpen);
    EXPECT_EQ(Open(u"missing.gif", ModeReadWrite), KavErrOpen);
    EXPECT_EQ(IoOpen(BuiltinIoTableA, dir.File(u"missing.gif").c_str(), GifFormat, KavvCode, nullptr, 0), KavErrOpen);
    EXPECT_EQ(Remove(u"missing.gif"), KavErrNotFound);
    // A path through a file is a path that does not exist.
    ASSERT_TRUE(dir.Write(u"plain", content));
    EXPECT_EQ(Remove(u"plain/x.gif"), KavErrNotFound);
    EXPECT_EQ(Open(u"plain/x.gif", ModeRead), KavErrOpen);
}

TEST_F(LocalFiles, DirectoriesAreNoFiles) {
    EXPECT_EQ(IoOpen(BuiltinIoTableW, dir.Path().c_str(), GifFormat, KavvCode, nullptr, ModeRead), KavErrOpen);
    // The path exists, so remove does not answer "not found" as it does for a missing name; the
    // directory is refused instead.
    EXPECT_EQ(IoRemove(BuiltinIoTableW, dir.Path().c_str(), 0), KavErrAccessDenied);
}

TEST_F(LocalFiles, RemoveDeletesTheFile) {
    ASSERT_TRUE(dir.Write(u"gone.gif", content));
    EXPECT_EQ(Remove(u"gone.gif"), 0);
    EXPECT_FALSE(dir.Exists(u"gone.gif"));
}

// LocalFiles is already a googletest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class FilePrefix : public LocalFiles, public ::testing::WithParamInterface<const char16_t *> {};

TEST_P(FilePrefix, IsDroppedInAnyCase) {
    ASSERT_TRUE(dir.Write(u"p.gif", content));
    const std::u16string name = std::u16string(GetParam()) + dir.File(u"p.gif");
    const IoHandle h = IoOpen(BuiltinIoTableW, name.c_str(), GifFormat, KavvCode, nullptr, ModeRead);
    ASSERT_GT(h, 0);
    std::vector<uint8_t> got;
    // Asking for 400 bytes gets the 300 there are, so the comparison below covers the whole file.
    EXPECT_EQ(Read(h, 400, &got), 300);
    EXPECT_EQ(got, content);
    EXPECT_EQ(Close(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FilePrefix, ::testing::Values(u"file://", u"FILE://", u"File://", u"fIlE://"));

TEST_F(LocalFiles, OnlyTheWholeFilePrefixIsDropped) {
    ASSERT_TRUE(dir.Write(u"p.gif", content));
    for (const char16_t *prefix : {u"file:/", u"file:", u"files://"}) {
        const std::u16string name = std::u16string(prefix) + dir.File(u"p.gif");
        EXPECT_EQ(IoOpen(BuiltinIoTableW, name.c_str(), GifFormat, KavvCode, nullptr, ModeRead), KavErrOpen);
    }
    // Remove takes the name as it stands.
    const std::u16string name = u"file://" + dir.File(u"p.gif");
    // Any negative code will do here; the check after it shows that the file was not touched.
    EXPECT_LT(IoRemove(BuiltinIoTableW, name.c_str(), 0), 0);
    EXPECT_TRUE(dir.Exists(u"p.gif"));
}

// The read leaves the position at 100. The first write reopens the file and must return there:
// "XYZ" fills 100 to 102, "Q" goes to 103, and the next read starts at 104. A reopen that began at
// 0 would damage the start of the file.
TEST_F(LocalFiles, FirstWriteLandsAtThePositionReached) {
    ASSERT_TRUE(dir.Write(u"rw.gif", content));
    const IoHandle h = Open(u"rw.gif", ModeReadWrite);
    ASSERT_GT(h, 0);
    std::vector<uint8_t> got;
    EXPECT_EQ(Read(h, 100, &got), 100);
    EXPECT_EQ(Write(h, "XYZ"), 0);
    // A move of 0 from the current position changes nothing and serves to ask where the handle
    // stands.
    EXPECT_EQ(Seek(h, 0, IoSeekCurrent), 103);
    EXPECT_EQ(Write(h, "Q"), 0);
    EXPECT_EQ(Read(h, 2, &got), 2);
    EXPECT_EQ(got, std::vector<uint8_t>({104, 105}));
    EXPECT_EQ(Close(h), 0);
    EXPECT_EQ(dir.Read(u"rw.gif"), Patched(content, 100, "XYZQ"));
}

TEST_F(LocalFiles, WriteOnlyFilesCannotBeRead) {
    ASSERT_TRUE(dir.Write(u"w.gif", content));
    const IoHandle h = Open(u"w.gif", ModeWrite);
    ASSERT_GT(h, 0);
    // Held for reading until the first write.
    EXPECT_EQ(Read(h, 10), 10);
    // This write changes the handle from reading to writing. It lands at offset 10, where the read
    // before it stopped, and from here on reads are refused while seeks still work.
    EXPECT_EQ(Write(h, "abc"), 0);
    EXPECT_EQ(Seek(h, 0, IoSeekStart), 0);
    EXPECT_EQ(Read(h, 10), KavErrAccessDenied);
    EXPECT_EQ(Close(h), 0);
    EXPECT_EQ(dir.Read(u"w.gif"), Patched(content, 10, "abc"));
}

TEST_F(LocalFiles, ZeroByteWriteReopensAndSucceeds) {
    ASSERT_TRUE(dir.Write(u"z.gif", content));
    const IoHandle h = Open(u"z.gif", ModeReadWrite);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Read(h, 7), 7);
    // No bytes are written, but the call still goes through the reopen, so the position 7 has to
    // survive it.
    EXPECT_EQ(IoWrite(BuiltinIoTableW, h, "", 0), 0);
    EXPECT_EQ(Seek(h, 0, IoSeekCurrent), 7);
    EXPECT_EQ(Close(h), 0);
    EXPECT_EQ(dir.Read(u"z.gif"), content);
}

// The local-file part of the scenario on a file without write permission;
// returns 0 or the number of the first check that failed.
int ReadOnlyFileScenario(void *) {
    const std::u16string base = platform::MakeTempDirectory();
    if (base.empty()) return 1;
    const std::u16string path = base + platform::PathSeparator + u"ro.gif";
    // The steps run in a lambda so that an early return leaves only the lambda, and the scratch
    // directory is removed on every path after it was made.
    int failed = 0;
    [&] {
        // Written through the creating handle, then read-only for everyone.
        const platform::FileHandle f = platform::OpenLocalFile(
            path.c_str(), platform::FileAccessRead | platform::FileAccessWrite, 3, platform::FileCreateAlways,
            platform::FileAttributeNormal | platform::FileAttributeReadOnly);
        uint32_t done = 0;
        // The cast to void lets one statement record the number and leave the lambda, which
        // returns nothing.
        if (f == platform::NoFile) return void(failed = 2);
        const bool wrote = platform::WriteLocalFile(f, "0123456789", 10, &done) && done == 10;
        // The close is called first in the condition, so the handle is released even when the
        // write failed.
        if (!platform::CloseLocalFile(f) || !wrote) return void(failed = 3);

        // Asking for read and write succeeds on a file that forbids writing, because only read
        // access is needed until the first write.
        const IoHandle h = FileOpenW(path.c_str(), GifFormat, KavvCode, nullptr, ModeReadWrite);
        if (h <= 0) return void(failed = 4);
        char buffer[8] = {};
        // The read stops at 4. The first write cannot reopen for writing and gives KavErrWrite,
        // but the file is held for reading again at 4, so the next read gets "45". From then on
        // the handle counts as read-only and a further write gives KavErrAccessDenied. The else
        // chain keeps the number of the first failure.
        if (FileRead(h, buffer, 4) != 4 || std::memcmp(buffer, "0123", 4) != 0) failed = 5;
        else if (FileWrite(h, "ab", 2) != KavErrWrite) failed = 6;
        else if (FileRead(h, buffer, 2) != 2 || std::memcmp(buffer, "45", 2) != 0) failed = 7;
        else if (FileWrite(h, "ab", 2) != KavErrAccessDenied) failed = 8;
        else if (FileSeek(h, 0, IoSeekStart) != 0 || FileRead(h, buffer, 8) != 8 ||
                 std::memcmp(buffer, "01234567", 8) != 0) failed = 9;
        // Runs after a failed check too, so the handle is closed, but does not overwrite an
        // earlier number.
        if (FileClose(h) != 0 && !failed) failed = 10;
    }();
    if (!platform::RemoveDirectoryTree(base.c_str()) && !failed) failed = 11;
    return failed;
}

TEST(ReadOnlyFile, OpenForWritingFallsBackToReading) {
    const int result = platform::RunWithoutRootRights(ReadOnlyFileScenario, nullptr);
    // Root may write to a file whatever its permissions, so the fallback cannot be provoked with
    // those rights. The value -1 is none of the scenario's own results, which run from 0 to 11.
    if (result == -1) GTEST_SKIP() << "file permissions do not bind here";
    EXPECT_EQ(result, 0) << "first failed check: " << result;
}

TEST_F(LocalFiles, HandlesOfTheNarrowTableAreTheSameHandles) {
    ASSERT_TRUE(dir.Write(u"a.gif", content));
    const std::string narrow = dir.NarrowFile(u"a.gif");
    // Called directly, the narrow open needs a narrow path, and its handle is then read and closed
    // through the wide table.
    const IoHandle h = FileOpenA(narrow.c_str(), GifFormat, KavvCode, nullptr, ModeRead);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Read(h, 3), 3);
    EXPECT_EQ(IoClose(BuiltinIoTableW, h), 0);

    // Through the wrappers the narrow table sees a narrow copy of the name.
    const IoHandle c = IoCreate(BuiltinIoTableA, dir.File(u"b.gif").c_str(), GifFormat, KavvCode, nullptr, 0);
    ASSERT_GT(c, 0);
    // The helper writes through the wide table on a handle that the narrow table created.
    EXPECT_EQ(Write(c, "GIF89a"), 0);
    EXPECT_EQ(IoClose(BuiltinIoTableA, c), 0);
    EXPECT_EQ(dir.Read(u"b.gif"), Bytes("GIF89a"));
    EXPECT_EQ(IoRemove(BuiltinIoTableA, dir.File(u"b.gif").c_str(), 0), 0);
    EXPECT_FALSE(dir.Exists(u"b.gif"));
}

TEST_F(LocalFiles, NonAsciiNamesReachTheFileSystemIntact) {
    const std::u16string leaf = u"\u00FCn\u00EFc\u00F8d\u00E9.gif";
    const IoHandle h = Create(leaf, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Write(h, "GIF87a"), 0);
    EXPECT_EQ(Close(h), 0);
    const std::vector<std::u16string> names = dir.Names();
    // The directory listing is checked as well as the reopen: a conversion that garbled the name
    // the same way each time would still find its own file.
    EXPECT_NE(std::find(names.begin(), names.end(), leaf), names.end());
    const IoHandle r = Open(leaf, ModeRead);
    ASSERT_GT(r, 0);
    EXPECT_EQ(Read(r, 10), 6);
    EXPECT_EQ(Close(r), 0);
#if !defined(_WIN32)
    // Narrow names are UTF-8 here, so the narrow table reaches it too.
    const std::string narrow = dir.NarrowFile(leaf);
    const IoHandle a = FileOpenA(narrow.c_str(), GifFormat, KavvCode, nullptr, ModeRead);
    ASSERT_GT(a, 0);
    EXPECT_EQ(FileClose(a), 0);
#endif
}

#if !defined(_WIN32)
// A name is bytes here: those that are no UTF-8 come in UTF-16 as the
// unpaired surrogates U+DC80 to U+DCFF, and reach the file of exactly those
// bytes, not the one their replacement character names.
TEST_F(LocalFiles, NameBytesThatAreNoUtf8ReachTheirOwnFile) {
    struct Case {
        std::u16string leaf;
        std::string bytes;
    };
    // A byte that is no UTF-8 becomes 0xDC00 plus its value, so 0xE9 gives U+DCE9. In the last
    // case the bytes C3 A9 are valid and stay one character, and only 80 is escaped.
    const Case cases[] = {
        {u"lat\xDCE9.gif", "lat\xE9.gif"},
        {u"\xDCFF\xDCFE", "\xFF\xFE"},
        // An encoded surrogate is no UTF-8: each of its bytes is escaped.
        {u"s\xDCED\xDCB2\xDC80.gif", "s\xED\xB2\x80.gif"},
        {u"caf\u00E9\xDC80.gif", "caf\xC3\xA9\x80.gif"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        const IoHandle h = Create(c.leaf, 0);
        ASSERT_GT(h, 0);
        EXPECT_EQ(Write(h, "GIF87a"), 0);
        EXPECT_EQ(Close(h), 0);
        const std::vector<std::u16string> names = dir.Names();
        EXPECT_NE(std::find(names.begin(), names.end(), c.leaf), names.end());
        const std::u16string folder = dir.File(u"");
        // The first call has no buffer and returns the length needed; the second fills a string of
        // that size.
        std::string path(platform::WideToNameBytes(folder.data(), folder.size(), nullptr, 0), '\0');
        platform::WideToNameBytes(folder.data(), folder.size(), &path[0], path.size());
        // The C library takes the bytes as they are, so this open does not depend on the
        // conversion that Create and Open share.
        FILE *file = std::fopen((path + c.bytes).c_str(), "rb");
        ASSERT_NE(file, nullptr) << "no file of the name's bytes";
        std::fclose(file);
        const IoHandle r = Open(c.leaf, ModeRead);
        ASSERT_GT(r, 0);
        EXPECT_EQ(Read(r, 10), 6);
        EXPECT_EQ(Close(r), 0);
        EXPECT_EQ(Remove(c.leaf), 0);
    }
    // The replacement character names another file, which is not there.
    EXPECT_LT(Open(u"lat\uFFFD.gif", ModeRead), 0);
    // Narrow text keeps its replacement: a narrow name is text, not a file's bytes.
    std::u16string wide(platform::NarrowToWide("a\xFF", 2, nullptr, 0), u'\0');
    platform::NarrowToWide("a\xFF", 2, &wide[0], wide.size());
    EXPECT_EQ(wide, u"a\uFFFD");
    char narrow[8] = {};
    // The escape is not turned back into the byte FF here. The result is one byte for 'a' and
    // three for U+FFFD, 4 in all, and the zeroed buffer supplies the terminator for the string
    // comparison.
    EXPECT_EQ(platform::WideToNarrow(u"a\xDCFF", 2, narrow, sizeof narrow), 4u);
    EXPECT_STREQ(narrow, "a\xEF\xBF\xBD");
}
#endif

TEST_F(LocalFiles, NamesUpToTheRecordsRoomOpen) {
    // One unit of the record's name field is left for the terminator. The fixed part is the
    // directory and one separator, so a leaf of room - fixed letters makes a path of exactly room
    // units.
    const size_t room = FileObjectNameUnits - 1;
    const size_t fixed = dir.Path().size() + 1;
    ASSERT_LT(fixed + 2, room);
    const std::u16string fits(room - fixed, u'f');
    const std::u16string longer(room - fixed + 1, u'g');
    ASSERT_TRUE(dir.Write(fits, content));
    ASSERT_EQ(dir.File(fits).size(), room);
    const IoHandle h = Open(fits, ModeRead);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Close(h), 0);
    // The prefix is not part of what the record keeps.
    const std::u16string prefixed = u"file://" + dir.File(fits);
    const IoHandle p = IoOpen(BuiltinIoTableW, prefixed.c_str(), GifFormat, KavvCode, nullptr, ModeRead);
    ASSERT_GT(p, 0);
    EXPECT_EQ(Close(p), 0);
    // One unit more cannot be kept for the write reopen: refused.
    if (dir.Write(longer, content)) {
        // Reached only if the file could be made. Without it the open would fail for want of a
        // file and say nothing about the length.
        EXPECT_EQ(Open(longer, ModeRead), KavErrOpen);
    }
    EXPECT_EQ(Open(longer, ModeReadWrite), KavErrOpen);
}

TEST_F(LocalFiles, CloseOfHandleZeroDoesNothing) {
    EXPECT_EQ(IoClose(BuiltinIoTableW, 0), 0);
    EXPECT_EQ(IoClose(BuiltinIoTableA, 0), 0);
    // The handle is judged even though there is nothing to read, so a null buffer with a count of
    // 0 still gives the handle error.
    EXPECT_EQ(FileRead(-3, nullptr, 0), KavErrInvalidHandle);
    EXPECT_EQ(FileClose(-3), KavErrInvalidHandle);
}

#if !defined(_WIN32)
// Removing an open file is possible here, which makes the write reopen fail.
TEST_F(LocalFiles, BothReopensFailedLeavesNoFile) {
    ASSERT_TRUE(dir.Write(u"lost.gif", content));
    const IoHandle h = Open(u"lost.gif", ModeReadWrite);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Read(h, 10), 10);
    // Only the name goes; the open handle could still read. The write, however, reopens by name,
    // and neither the try for writing nor the one for reading finds a file.
    EXPECT_EQ(Remove(u"lost.gif"), 0);
    EXPECT_EQ(Write(h, "x"), KavErrNotFound);
    EXPECT_EQ(Read(h, 10), KavErrInvalidHandle);
    EXPECT_EQ(Seek(h, 0, IoSeekStart), KavErrInvalidHandle);
    EXPECT_EQ(Write(h, "x"), KavErrInvalidHandle);
    // The record outlives its lost file until it is closed. That close succeeds and frees the
    // handle, so the second one finds nothing.
    EXPECT_EQ(Close(h), 0);
    EXPECT_EQ(Close(h), KavErrInvalidHandle);
    EXPECT_FALSE(dir.Exists(u"lost.gif"));
}

TEST_F(LocalFiles, LaterWritesDoNotReopen) {
    ASSERT_TRUE(dir.Write(u"once.gif", content));
    const IoHandle h = Open(u"once.gif", ModeReadWrite);
    ASSERT_GT(h, 0);
    // The empty write does the one reopen while the name still exists. The two writes after the
    // removal then use the file already held and reach position 3 + 3 = 6.
    EXPECT_EQ(IoWrite(BuiltinIoTableW, h, "", 0), 0);
    // A reopen now would find no file.
    EXPECT_EQ(Remove(u"once.gif"), 0);
    EXPECT_EQ(Write(h, "abc"), 0);
    EXPECT_EQ(Write(h, "def"), 0);
    EXPECT_EQ(Seek(h, 0, IoSeekCurrent), 6);
    EXPECT_EQ(Close(h), 0);
}

TEST_F(LocalFiles, FullDeviceGivesDiskFull) {
    // Two of the slashes belong to the prefix and the third begins the path /dev/full, a Linux
    // device on which every write fails for lack of space.
    const IoHandle h = IoOpen(BuiltinIoTableW, u"FILE:///dev/full", GifFormat, KavvCode, nullptr, ModeReadWrite);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Write(h, "abc"), KavErrDiskFull);
    EXPECT_EQ(Close(h), 0);
}

TEST_F(LocalFiles, ClosedHandlesFindNothing) {
    ASSERT_TRUE(dir.Write(u"c.gif", content));
    const IoHandle first = Open(u"c.gif", ModeRead);
    ASSERT_GT(first, 0);
    EXPECT_EQ(Close(first), 0);
    const IoHandle second = Open(u"c.gif", ModeRead);
    ASSERT_GT(second, 0);
    // A handle value is not given out again at once, so the stale handle cannot reach the file
    // opened after it.
    EXPECT_NE(second, first);
    EXPECT_EQ(Read(first, 4), KavErrInvalidHandle);
    EXPECT_EQ(Close(first), KavErrInvalidHandle);
    EXPECT_EQ(Read(second, 4), 4);
    EXPECT_EQ(Close(second), 0);
}
#endif

#if defined(_WIN32)
TEST_F(LocalFiles, SharingModes) {
    ASSERT_TRUE(dir.Write(u"s.gif", content));
    for (int32_t sharesBoth : {0x00, 0x40, 0xF0}) {
        const IoHandle a = Open(u"s.gif", ModeRead | sharesBoth);
        ASSERT_GT(a, 0);
        const IoHandle b = Open(u"s.gif", ModeReadWrite);
        ASSERT_GT(b, 0) << sharesBoth;
        // The first write reopens for writing while the other handle is open, so it succeeds only
        // if that handle shares writing.
        EXPECT_EQ(Write(b, "w"), 0);
        EXPECT_EQ(Close(b), 0);
        EXPECT_EQ(Close(a), 0);
    }
    // With 0x10 nothing is shared, and even a second open for reading is refused.
    const IoHandle none = Open(u"s.gif", ModeRead | 0x10);
    ASSERT_GT(none, 0);
    EXPECT_EQ(Open(u"s.gif", ModeRead), KavErrOpen);
    EXPECT_EQ(Close(none), 0);

    // Sharing reading only: a second opener gets reading, and its write
    // falls back to reading.
    const IoHandle reading = Open(u"s.gif", ModeRead | 0x20);
    ASSERT_GT(reading, 0);
    const IoHandle other = Open(u"s.gif", ModeReadWrite);
    ASSERT_GT(other, 0);
    EXPECT_EQ(Write(other, "w"), KavErrWrite);
    EXPECT_EQ(Read(other, 4), 4);
    EXPECT_EQ(Close(other), 0);
    EXPECT_EQ(Close(reading), 0);
}

TEST_F(LocalFiles, WriteAccessIsHeldOnlyAfterTheFirstWrite) {
    ASSERT_TRUE(dir.Write(u"h.gif", content));
    const IoHandle h = Open(u"h.gif", ModeReadWrite);
    ASSERT_GT(h, 0);
    // An opener that shares reading only gets in while h holds no write access.
    const IoHandle before = Open(u"h.gif", ModeRead | 0x20);
    ASSERT_GT(before, 0);
    EXPECT_EQ(Close(before), 0);
    // The empty write is enough to take write access. An opener that does not share writing is
    // refused from then on, though the same open worked a moment earlier.
    EXPECT_EQ(IoWrite(BuiltinIoTableW, h, "", 0), 0);
    EXPECT_EQ(Open(u"h.gif", ModeRead | 0x20), KavErrOpen);
    EXPECT_EQ(Close(h), 0);
}
#endif

}  // namespace
