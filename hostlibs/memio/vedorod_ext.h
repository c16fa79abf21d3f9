// The stand-in memory I/O library: "mem:" objects held in process memory,
// served to the driver through the I/O table of RIOGetIOFuncsW, and put in
// or taken out by a host (the tool, the tests) with the calls below.
#pragma once

#include <cstdint>

#include "abi/iotable.h"

extern "C" {
// The library's version-4 table: names are UTF-16 and taken whole, prefix
// included, case and all, so "mem:a" and "mem:A" are two objects.
KAV_EXPORT const IoFunctionTable *KAV_CALL RIOGetIOFuncsW();
// Makes the object `name`, or replaces what it holds, with count bytes: 0,
// -4501 for a null name (or null bytes with a count), -4500 without memory.
KAV_EXPORT int32_t KAV_CALL VedorodPut(const char16_t *name, const void *bytes, uint32_t count);
// The size of the object `name`, or -4514 when there is none; its first
// bytes, up to capacity, are copied to buffer.
KAV_EXPORT int32_t KAV_CALL VedorodGet(const char16_t *name, void *buffer, uint32_t capacity);
// Removes every object. Handles still open keep reading and writing the
// bytes they were opened on.
KAV_EXPORT void KAV_CALL VedorodClear();
// Handles of the table that are open.
KAV_EXPORT int32_t KAV_CALL VedorodOpenCount();
}
