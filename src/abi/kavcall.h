// The calling convention and export marking of every function that crosses a
// library boundary: the driver's exports, the host's imports, the stand-ins.
#pragma once

#include <cstdint>

// Every export and every host import uses the standard Windows convention on
// 32-bit Windows; elsewhere the platform's C convention.
#if defined(_WIN32) && !defined(_WIN64)
#define KAV_CALL __stdcall
#else
#define KAV_CALL
#endif

#if defined(_WIN32)
#define KAV_EXPORT
#else
#define KAV_EXPORT __attribute__((visibility("default")))
#endif

// Results that carry an address (a TagList) are 32 bits wide on the 32-bit
// target; on 64-bit Linux they widen to a pointer so nothing is truncated.
using KavAddrResult = intptr_t;
