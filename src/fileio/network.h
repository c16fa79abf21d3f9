// Network sources: http:, https: and ftp: URLs and names relative to a base
// location, read through the system's internet service.
#pragma once

#include <cstdint>

#include "fileio/fileobject.h"

// The network attempt of the built-in open: true when the object became an
// open network source (resource set, name holding the combined URL). When
// false the open goes on as a local file with the same object, which keeps
// whatever the attempt left in it.
bool NetworkOpen(FileObject *object, const char16_t *name, const char16_t *baseLocation);
// Reads and seeks of a network source (resource set).
int32_t NetworkRead(FileObject *object, void *buffer, uint32_t count);
int32_t NetworkSeek(FileObject *object, IoHandle handle, int32_t distance, int32_t method);
// Closes the service handles of an object whose internetModule is set and
// frees that library.
void NetworkRelease(FileObject *object);
