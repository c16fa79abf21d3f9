// A close the system reports as failed, through the built-in operations.
// Whole sessions while the system fails each call in turn are in
// tests/faults, beside those over the other tables.
#include <gtest/gtest.h>

#include "abi/errors.h"
#include "fileio/fileobject.h"
#include "fileio/localfile.h"
#include "support/faultsession.h"
#include "support/system_faults.h"
#include "support/tempdir.h"

namespace {

constexpr const char16_t *Leaf = u"session.gif";

// A close the system reports as failed still ends the file and its record:
// the document drops the handle, so no later close would come.
TEST(FailingSystemClose, ReleasesTheRecordAndReportsTheFailure) {
    TempDir dir;
    ASSERT_TRUE(dir.Write(Leaf, SessionStartFile()));
    const int openBefore = OpenSystemFiles();
    const int recordsBefore = LiveFileObjects();
    const IoHandle h = FileOpenW(dir.File(Leaf).c_str(), 0x80000, 0, nullptr, 0);
    ASSERT_GT(h, 0);
    {
        SystemFaults faults;
        faults.FailCall(0, 1117);
        EXPECT_EQ(FileClose(h), KavErrClose);
    }
    EXPECT_EQ(OpenSystemFiles(), openBefore);
    EXPECT_EQ(LiveFileObjects(), recordsBefore);
#if UINTPTR_MAX > 0xFFFFFFFFu
    // Handles that name their record can tell that it is gone.
    EXPECT_EQ(FileObjectFromHandle(h), nullptr);
    EXPECT_EQ(FileClose(h), KavErrInvalidHandle);
#endif
}

}  // namespace
