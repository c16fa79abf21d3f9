// Exports of the stand-in host tag library beyond the host operation table:
// the Unicode count the driver looks up by name, and the controls tests and
// the command-line host use.
#pragma once

#include <cstdint>

#include "host/hosttags.h"

extern "C" {
// UTF-16 units of a Unicode tag's text (the driver looks this up by name).
KAV_EXPORT int KAV_CALL KavtTagUnicodeGetCount(Tag *tag, int32_t *count);
// Stores UTF-16 text (count units) in a tag and marks it TagFlagUnicode.
KAV_EXPORT int KAV_CALL KavtTagSetUnicodeText(Tag *tag, const char16_t *text, int count);

// Test controls. The (skip + 1)-th call of the named operation from now on
// fails once with `status` (operations returning a tag return null instead).
KAV_EXPORT void KAV_CALL KavtFailOperation(const char *operation, int skip, int status);
KAV_EXPORT void KAV_CALL KavtClearFailures();
// Calls of the named operation since the last KavtClearFailures.
KAV_EXPORT int KAV_CALL KavtCallCount(const char *operation);
}
