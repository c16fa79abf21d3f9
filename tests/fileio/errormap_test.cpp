// The one table from system errors to driver codes.
#include <gtest/gtest.h>

#include "abi/errors.h"
#include "fileio/errormap.h"
#include "fileio/fileobject.h"

namespace {

struct ErrorCase {
    uint32_t systemError;
    int32_t code;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ErrorCase.
void PrintTo(const ErrorCase &c, std::ostream *os) { *os << "system error " << c.systemError << " gives " << c.code; }

class SystemErrorMapping : public ::testing::TestWithParam<ErrorCase> {};

// Each row is asked twice with different fallbacks, and its own code must come back both times; a
// mapping that handed back its argument could not pass both checks.
TEST_P(SystemErrorMapping, ListedErrorsIgnoreTheFallback) {
    platform::SetLastSystemError(GetParam().systemError);
    EXPECT_EQ(MapSystemError(KavErrSeek), GetParam().code);
    // Set afresh, so the second check doesn't depend on what the first left as the last error.
    platform::SetLastSystemError(GetParam().systemError);
    EXPECT_EQ(MapSystemError(KavErrDelete), GetParam().code);
}

// Several errors may share a code: 2, 3 and 18 each give -4514, whichever fallback is passed.
INSTANTIATE_TEST_SUITE_P(
    Rows, SystemErrorMapping,
    ::testing::Values(ErrorCase{1, -4501}, ErrorCase{87, -4501}, ErrorCase{2, -4514}, ErrorCase{3, -4514},
                      ErrorCase{18, -4514}, ErrorCase{4, -4523}, ErrorCase{8, -4523}, ErrorCase{16, -4523},
                      ErrorCase{26, -4523}, ErrorCase{109, -4523}, ErrorCase{206, -4523},
                      ErrorCase{234, -4523}, ErrorCase{5, -4513}, ErrorCase{12, -4513}, ErrorCase{6, -4510},
                      ErrorCase{33, -4542}, ErrorCase{36, -4543}));

class UnlistedSystemError : public ::testing::TestWithParam<uint32_t> {};

// Here the result must follow the argument, so a fixed default code would not pass for both
// fallbacks.
TEST_P(UnlistedSystemError, GivesTheFallback) {
    platform::SetLastSystemError(GetParam());
    EXPECT_EQ(MapSystemError(KavErrSeek), KavErrSeek);
    platform::SetLastSystemError(GetParam());
    EXPECT_EQ(MapSystemError(KavErrCreate), KavErrCreate);
}

// 0 is no error; 80 file exists, 112 disk full, 131 negative seek, 32
// sharing violation are real errors the table leaves to the caller.
INSTANTIATE_TEST_SUITE_P(Others, UnlistedSystemError, ::testing::Values(0u, 80u, 112u, 131u, 32u, 0xFFFFFFFFu));

}  // namespace
