// A process whose host library has no GetFormatNameProcExW: the wide name
// is not available at any call, the narrow one is.
#include <gtest/gtest.h>

#include <cstring>

#include "abi/entrytable.h"
#include "catalog/hosttesting.h"
#include "tags/vudorede_ext.h"

namespace {

TEST(HostWithoutWideNames, EveryWideCallIsNotAvailable) {
    WarningRecorder warnings;
    char16_t name[16] = {};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(KavGifGetFormatNameW(0, reinterpret_cast<intptr_t>(name), 16, 0, 0), -4518);
    }
    EXPECT_EQ(name[0], 0);
    char narrow[16] = {};
    EXPECT_EQ(KavGifGetFormatName(0, reinterpret_cast<intptr_t>(narrow), sizeof narrow, 0, 0), 6);
    EXPECT_STREQ(narrow, "Binary");
    EXPECT_EQ(warnings.count(), 0u);
}

}  // namespace
