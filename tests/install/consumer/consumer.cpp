// Calls the installed driver's set-up entry point as a host would.
#include <cstdio>

#include <kavgif/entrytable.h>

int main() {
    int version = 0;
    DriverEntryTable table{};
    const int rc = KavIFSetupEx(&version, &table, DriverEntrySlotCount);
    int empty = 0;
    for (DriverEntry entry : table.slot) empty += entry == nullptr;
    std::printf("KavIFSetupEx %d, interface %d, %d empty slots\n", rc, version, empty);
    return rc == 0 && version == KavInterfaceVersion && empty == 0 ? 0 : 1;
}
