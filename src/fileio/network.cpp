// Network sources. Until the internet service is reached, the network
// attempt takes no name, so no object is a network source and the branches
// below are never entered.
#include "fileio/network.h"

bool NetworkOpen(FileObject *, const char16_t *, const char16_t *) { return false; }

int32_t NetworkRead(FileObject *, void *, uint32_t) { return KavErrNotAvailable; }

int32_t NetworkSeek(FileObject *, IoHandle, int32_t, int32_t) { return KavErrNotAvailable; }

void NetworkRelease(FileObject *object) { platform::FreeLibraryHandle(object->internetModule); }
