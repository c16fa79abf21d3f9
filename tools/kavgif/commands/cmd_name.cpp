#include <cstdio>

#include "commands/commands.h"

int CommandName(const LoadedDriver &driver, const Arguments &) {
    // The host gives room for the localized name; 512 bytes is ample.
    char name[512] = {};
    const int rc = driver.Entry<int(KAV_CALL *)(char *)>(SlotGetName)(name);
    if (rc != 0) {
        std::fprintf(stderr, "kavgif: KavGifGetName failed: %d\n", rc);
        return 1;
    }
    std::printf("%s\ninterface version %d\n", name, driver.interfaceVersion);
    return 0;
}
