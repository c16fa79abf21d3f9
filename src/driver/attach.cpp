// The attach counter kept by the library's load and unload notification.
#include "driver/entrypoints.h"

namespace {
int32_t attachCount = 0;
}

int KavGifLibraryNotify(void *, uint32_t reason, void *) {
    switch (reason) {
        case LibraryProcessAttach:
            ++attachCount;
            return 1;
        case LibraryProcessDetach:
            if (attachCount <= 0) return 0;
            --attachCount;
            return 1;
        default:
            return 1;
    }
}

int32_t KavGifAttachCount() { return attachCount; }
