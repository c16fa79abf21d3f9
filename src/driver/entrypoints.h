// The driver's exported entry points (declared with the entry table) and the
// library's load and unload notification.
#pragma once

#include <cstdint>

#include "abi/entrytable.h"
#include "abi/errors.h"

// The load and unload notification (Windows: called by DllMain; Linux: by
// the shared library's constructor and destructor). Returns TRUE (1) or FALSE.
enum LibraryNotifyReason : uint32_t {
    LibraryProcessDetach = 0,
    LibraryProcessAttach = 1,
    LibraryThreadAttach = 2,
    LibraryThreadDetach = 3,
};
int KavGifLibraryNotify(void *module, uint32_t reason, void *reserved);
int32_t KavGifAttachCount();
