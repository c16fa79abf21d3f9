// The two built-in tables, and the narrow entries of the narrow one, which
// convert names for the wide operations.
#pragma once

#include <cstdint>

#include "abi/iotable.h"

extern const IoFunctionTable BuiltinIoTableW;  // version 4
extern const IoFunctionTable BuiltinIoTableA;  // version 3

IoHandle KAV_CALL FileCreateA(const void *name, int32_t fileFormat, int32_t ioCode, const void *baseLocation,
                              int32_t createFlags);
IoHandle KAV_CALL FileOpenA(const void *name, int32_t fileFormat, int32_t ioCode, const void *baseLocation,
                            int32_t openMode);
int32_t KAV_CALL FileRemoveA(const void *name, int32_t removeArg);

// FileOpenA's work with the wide open it calls given as `open`: wide copies
// of name and of a non-null baseLocation (null stays null), -4500 when a
// copy cannot be made.
IoHandle OpenWithWideCopies(IoOpenProc open, const char *name, int32_t fileFormat, int32_t ioCode,
                            const char *baseLocation, int32_t openMode);
