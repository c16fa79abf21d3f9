// Controls of the stand-in localisation library for tests and tools.
#pragma once

#include "abi/hostloc.h"

extern "C" {
// Installs a translation of a built-in text; a null translation removes it.
KAV_EXPORT void KAV_CALL VuzevirSetTranslation(const char *builtin, const char *translation);
KAV_EXPORT void KAV_CALL VuzevirClearTranslations();
// Calls of the named operation since the last VuzevirClearTranslations.
KAV_EXPORT int KAV_CALL VuzevirCallCount(const char *operation);
}
