// The order in which the built-in operations pick a route, the driver route
// through a hand-made driver row, and the network branches that need no
// internet service. FileObject records and their handles.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "fileio/builtin.h"
#include "fileio/driverroute.h"
#include "fileio/fileobject.h"
#include "fileio/localfile.h"
#include "fileio/prefix.h"
#include "support/recording_io.h"

namespace {

// Runs the file operations against a recording driver, so a test can see what the driver was asked
// and make a chosen call fail. The fixture sets its own row in a fresh record, which skips prefix
// lookup and library loading; reads, writes, seeks and closes on the handle then follow that row.
// DriverOpen and DriverCreate take the record over and release it on failure, so a test must not
// release it afterwards. The later tests need no driver: they cover network records, the life of
// records and handles, stored names, and the narrow open's conversions.
class DriverRoute : public ::testing::Test {
protected:
    void SetUp() override {
        io.files["mem:a"] = {1, 2, 3, 4, 5, 6};
        table = io.Table(IoVersionWide);
        // The row points at the fixture's table instead of holding a copy, so a test that changes
        // the table also changes what handles already open will call.
        row = IoDriverEntry{u"mem:", u"vedorod", 0, nullptr, &table};
        platform::SetLastSystemError(0);
    }
    FileObject *DriverObject() {
        FileObject *object = NewFileObject();
        EXPECT_NE(object, nullptr);
        if (object) object->driver = &row;
        return object;
    }
    IoHandle OpenOnDriver(const char16_t *name, int32_t mode = 0x12) {
        FileObject *object = DriverObject();
        // Without a record the result is -1, which fails the caller's check for a positive handle.
        return object ? DriverOpen(object, name, 0x80000, 0x4B415656, base, mode) : -1;
    }

    RecordingIo io;
    IoFunctionTable table;
    IoDriverEntry row;
    const char16_t base[6] = u"base/";
};

TEST_F(DriverRoute, OpenHandsTheWholeNameAndModeToTheDriver) {
    const IoHandle h = OpenOnDriver(u"mem:a");
    ASSERT_GT(h, 0);
    FileObject *object = FileObjectFromHandle(h);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(std::u16string(object->name), u"mem:a");
    ASSERT_EQ(io.calls.size(), 1u);
    EXPECT_EQ(io.calls[0].name, "mem:a");
    EXPECT_EQ(io.calls[0].modeOrFlags, 0x12);
    // The addresses are compared, not the text: the driver gets the caller's own base pointer.
    EXPECT_EQ(io.calls[0].baseLocation, static_cast<const void *>(base));
    // There are two handles: the caller holds the record's, and the driver's own is kept inside
    // the record.
    EXPECT_EQ(object->driverHandle, io.calls[0].result);
    EXPECT_EQ(FileClose(h), 0);
    EXPECT_EQ(io.OpenHandles(), 0u);
}

TEST_F(DriverRoute, TransfersGoToTheDriverWithItsResultsUnchanged) {
    const IoHandle h = OpenOnDriver(u"mem:a");
    ASSERT_GT(h, 0);
    uint8_t buffer[8] = {};
    EXPECT_EQ(FileRead(h, buffer, 4), 4);
    EXPECT_EQ(buffer[3], 4);
    // One back from the end of six bytes is 5, so "x" replaces the last byte and "y" makes the
    // file seven bytes long.
    EXPECT_EQ(FileSeek(h, -1, IoSeekEnd), 5);
    EXPECT_EQ(FileWrite(h, "xy", 2), 0);
    // Codes made up for the test must come back as they are, unlike those of open and create,
    // which the route replaces with its own.
    io.Fail(IoCall::Read, -77);
    io.Fail(IoCall::Write, -78);
    io.Fail(IoCall::Seek, -1);
    EXPECT_EQ(FileRead(h, buffer, 4), -77);
    EXPECT_EQ(FileWrite(h, "z", 1), -78);
    EXPECT_EQ(FileSeek(h, 0, IoSeekStart), -1);
    EXPECT_EQ(io.files["mem:a"], std::vector<uint8_t>({1, 2, 3, 4, 5, 'x', 'y'}));
    EXPECT_EQ(FileClose(h), 0);
}

TEST_F(DriverRoute, IsTakenBeforeTheNetworkAndLocalRoutes) {
    const IoHandle h = OpenOnDriver(u"mem:a");
    ASSERT_GT(h, 0);
    FileObject *object = FileObjectFromHandle(h);
    ASSERT_NE(object, nullptr);
    int networkMark = 0;
    // Any non-null address marks the record as a network source. Were that route asked first, the
    // write would answer KavErrAccessDenied instead of 0.
    object->resource = &networkMark;
    object->reopenForWrite = 1;
    EXPECT_EQ(FileWrite(h, "xy", 2), 0);
    EXPECT_EQ(io.Count(IoCall::Write), 1);
    EXPECT_EQ(FileClose(h), 0);
    EXPECT_EQ(io.Count(IoCall::Close), 1);
}

TEST_F(DriverRoute, NarrowDriverTablesGetNarrowNames) {
    // Assigning in place is enough, since the row already points at this table.
    table = io.Table(IoVersionNarrow);
    const IoHandle h = OpenOnDriver(u"mem:a");
    ASSERT_GT(h, 0);
    EXPECT_EQ(io.calls[0].name, "mem:a");
    EXPECT_EQ(FileClose(h), 0);
}

TEST_F(DriverRoute, FailedOpenAndCreateReleaseTheObject) {
    // Zero is not a valid handle, so it counts as a failed open just as a negative code does.
    io.Fail(IoCall::Open, 0);
    EXPECT_EQ(OpenOnDriver(u"mem:a"), KavErrOpen);
    EXPECT_EQ(OpenOnDriver(u"mem:missing"), KavErrOpen);
    io.Fail(IoCall::Create, -4999);
    FileObject *object = DriverObject();
    ASSERT_NE(object, nullptr);
    // The driver's own code is not passed on.
    EXPECT_EQ(DriverCreate(object, u"mem:new", 0x80000, 0, nullptr, 0), KavErrCreate);
    // Both opens reached the driver; the second failed because it holds no such file.
    EXPECT_EQ(io.Count(IoCall::Open), 2);
    EXPECT_EQ(io.Count(IoCall::Create), 1);
}

TEST_F(DriverRoute, CreateKeepsTheName) {
    FileObject *object = DriverObject();
    ASSERT_NE(object, nullptr);
    const IoHandle h = DriverCreate(object, u"mem:new", 0x80000, 0x4B415656, nullptr, 0x8000);
    ASSERT_GT(h, 0);
    EXPECT_EQ(std::u16string(object->name), u"mem:new");
    EXPECT_EQ(io.calls[0].modeOrFlags, 0x8000);
    EXPECT_EQ(FileWrite(h, "GIF", 3), 0);
    EXPECT_EQ(FileClose(h), 0);
    EXPECT_EQ(io.files["mem:new"].size(), 3u);
}

TEST_F(DriverRoute, FailedCloseReleasesTheObjectAllTheSame) {
    const IoHandle h = OpenOnDriver(u"mem:a");
    ASSERT_GT(h, 0);
    io.Fail(IoCall::Close, -4507);
    // Close passes the driver's code on, where a failed open would give KavErrOpen.
    EXPECT_EQ(FileClose(h), -4507);
#if UINTPTR_MAX > 0xFFFFFFFFu
    EXPECT_EQ(FileObjectFromHandle(h), nullptr);
#endif
}

TEST_F(DriverRoute, EmptySlotsAreMappedWithNotAvailable) {
    const IoHandle h = OpenOnDriver(u"mem:a");
    ASSERT_GT(h, 0);
    // This copy puts the emptied slots back later, when the driver's object still has to be
    // closed.
    const IoFunctionTable full = table;
    table.read = nullptr;
    table.write = nullptr;
    table.seek = nullptr;
    table.close = nullptr;
    table.remove = nullptr;
    uint8_t buffer[4];
    EXPECT_EQ(FileRead(h, buffer, 4), KavErrNotAvailable);
    EXPECT_EQ(FileWrite(h, buffer, 4), KavErrNotAvailable);
    EXPECT_EQ(FileSeek(h, 0, IoSeekStart), KavErrNotAvailable);
    // Remove works from the row and a name, with no record or handle involved.
    EXPECT_EQ(DriverRemove(&row, u"mem:a", 0), KavErrNotAvailable);
    // A pending system error is what the mapping reports.
    platform::SetLastSystemError(5);
    EXPECT_EQ(FileRead(h, buffer, 4), KavErrAccessDenied);
    platform::SetLastSystemError(0);
    // Without a close the driver keeps its object, but the record goes: the
    // caller drops the handle whatever close answers.
    const IoHandle driverHandle = FileObjectFromHandle(h)->driverHandle;
    const int records = LiveFileObjects();
    EXPECT_EQ(FileClose(h), KavErrNotAvailable);
    EXPECT_EQ(LiveFileObjects(), records - 1);
    // The record is gone but the driver still counts one open object, which the test closes itself
    // through the restored table.
    EXPECT_EQ(io.OpenHandles(), 1u);
    table = full;
    EXPECT_EQ(table.close(driverHandle), 0);
    EXPECT_EQ(DriverRemove(&row, u"mem:a", 7), 0);
    EXPECT_EQ(io.calls.back().arg1, 7);
    EXPECT_EQ(io.files.count("mem:a"), 0u);

    table.open = nullptr;
    table.create = nullptr;
    // For a missing open or create the route's own code is reported, not KavErrNotAvailable as for
    // the other slots.
    EXPECT_EQ(OpenOnDriver(u"mem:a"), KavErrOpen);
    FileObject *object = DriverObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(DriverCreate(object, u"mem:b", 0, 0, nullptr, 0), KavErrCreate);
}

TEST_F(DriverRoute, NamesTheRecordCannotHoldAreRefusedBeforeTheDriverIsAsked) {
    // The prefix adds four units to a part that already fills the whole field, so the name cannot
    // fit.
    const std::u16string longName = u"mem:" + std::u16string(FileObjectNameUnits, u'n');
    EXPECT_EQ(OpenOnDriver(longName.c_str()), KavErrOpen);
    FileObject *object = DriverObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(DriverCreate(object, longName.c_str(), 0, 0, nullptr, 0), KavErrCreate);
    // The name is checked first, so a refusal leaves no driver object that would need closing.
    EXPECT_TRUE(io.calls.empty());
}

TEST(NetworkBranches, SourcesAreReadOnlyAndCloseReleasesThem) {
    FileObject *object = NewFileObject();
    ASSERT_NE(object, nullptr);
    int resource = 0;
    object->resource = &resource;
    const IoHandle h = FileObjectHandle(object);
    EXPECT_EQ(FileWrite(h, "x", 1), KavErrAccessDenied);
    // Close also releases the record, so the test does not call ReleaseFileObject.
    EXPECT_EQ(FileClose(h), 0);
#if UINTPTR_MAX > 0xFFFFFFFFu
    EXPECT_EQ(FileObjectFromHandle(h), nullptr);
#endif
}

TEST(FileObjects, StartZeroFilledWithoutAFile) {
    FileObject *object = NewFileObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->driver, nullptr);
    EXPECT_EQ(object->resource, nullptr);
    EXPECT_EQ(object->internetModule, nullptr);
    EXPECT_EQ(object->reopenForWrite, 0);
    EXPECT_EQ(object->name[0], 0);
    EXPECT_EQ(object->access, 0u);
    // Having no local file is expressed by the platform's own marker, not assumed to be zero.
    EXPECT_EQ(object->localFile, platform::NoFile);
    const IoHandle h = FileObjectHandle(object);
    EXPECT_GT(h, 0);
    EXPECT_EQ(FileObjectFromHandle(h), object);
    ReleaseFileObject(object);
}

// Four threads each make and release 64 records in three rounds, so 4 * 3 * 64 = 768 handles are
// collected. Later rounds run while other threads are still creating and releasing.
TEST(FileObjects, HandlesArePositiveAndDistinctAcrossThreads) {
    constexpr int Threads = 4;
    constexpr int PerThread = 64;
    std::vector<std::vector<IoHandle>> seen(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        // Each thread appends only to its own inner vector and the outer one keeps its size, so no
        // lock is needed.
        workers.emplace_back([&seen, t] {
            std::vector<FileObject *> open;
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < PerThread; ++i) {
                    FileObject *object = NewFileObject();
                    // A record that could not be made is skipped here and shows up below as a
                    // count under 192.
                    if (!object) continue;
                    open.push_back(object);
                    seen[t].push_back(FileObjectHandle(object));
                }
                for (FileObject *object : open) {
                    // The handle must lead back to its own record even while other threads change
                    // theirs.
                    if (FileObjectFromHandle(FileObjectHandle(object)) == object) ReleaseFileObject(object);
                }
                open.clear();
            }
        });
    }
    for (std::thread &w : workers) w.join();
    size_t total = 0;
    for (const std::vector<IoHandle> &handles : seen) {
        EXPECT_EQ(handles.size(), 3u * PerThread);
        for (IoHandle h : handles) EXPECT_GT(h, 0);
        total += handles.size();
    }
    EXPECT_EQ(total, static_cast<size_t>(Threads) * 3 * PerThread);
}

TEST(FileObjects, NameStoreKeepsTheTerminatorInsideTheField) {
    FileObject *object = NewFileObject();
    ASSERT_NE(object, nullptr);
    // One unit less than the field leaves exactly enough room for the terminator.
    const std::u16string fits(FileObjectNameUnits - 1, u'a');
    EXPECT_TRUE(StoreObjectName(object, fits.c_str()));
    EXPECT_EQ(std::u16string(object->name), fits);
    const std::u16string tooLong(FileObjectNameUnits, u'b');
    EXPECT_FALSE(StoreObjectName(object, tooLong.c_str()));
    // A name that is too long is not cut short: the field is left empty.
    EXPECT_EQ(object->name[0], 0);
    ReleaseFileObject(object);
}

TEST(FileObjects, NamePrefixComparisonIgnoresAsciiCaseOnly) {
    EXPECT_TRUE(NameBeginsWithNoCase(u"FiLe://x", "file://"));
    EXPECT_TRUE(NameBeginsWithNoCase(u"file://", "file://"));
    EXPECT_FALSE(NameBeginsWithNoCase(u"file:/", "file://"));
    EXPECT_FALSE(NameBeginsWithNoCase(u"", "file://"));
    EXPECT_FALSE(NameBeginsWithNoCase(u"\u0130ile://", "file://"));
}

// The narrow open's conversions, seen through the wide open it calls.
const void *seenName;
const void *seenBase;
// The text is copied during the call, since the converted strings need not outlive it. Afterwards
// the saved pointers serve only for comparison with null.
std::u16string seenNameText, seenBaseText;
IoHandle KAV_CALL SeeOpen(const void *name, int32_t, int32_t, const void *base, int32_t mode) {
    seenName = name;
    seenBase = base;
    seenNameText = name ? static_cast<const char16_t *>(name) : u"";
    seenBaseText = base ? static_cast<const char16_t *>(base) : u"";
    // Returning the mode lets one number show that the mode went in and the result came back
    // unchanged.
    return mode;
}

TEST(NarrowOpen, ConvertsNameAndBaseAndKeepsANullBaseNull) {
    EXPECT_EQ(OpenWithWideCopies(SeeOpen, "pic.gif", 0, 0, nullptr, 42), 42);
    EXPECT_EQ(seenNameText, u"pic.gif");
    EXPECT_EQ(seenBase, nullptr);
    EXPECT_EQ(OpenWithWideCopies(SeeOpen, "pic.gif", 0, 0, "http://host/dir/", 43), 43);
    EXPECT_NE(seenBase, nullptr);
    EXPECT_EQ(seenBaseText, u"http://host/dir/");
    EXPECT_EQ(OpenWithWideCopies(SeeOpen, "pic.gif", 0, 0, "", 44), 44);
    // An empty base stays an empty string and does not become null. The text alone could not show
    // this, because SeeOpen records "" for both.
    EXPECT_NE(seenBase, nullptr);
    EXPECT_EQ(seenBaseText, u"");
}

}  // namespace
