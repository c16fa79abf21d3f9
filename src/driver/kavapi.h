// Calling convention, result codes and the shared handle types of the driver.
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

// Result codes of the driver. Negative is failure.
enum KavError : int {
    KavErrShortRead = -4415,
    KavErrNotGif = -4453,
    KavErrNoMemory = -4500,
    KavErrInvalidParameter = -4501,
    KavErrTagMissing = -4502,
    KavErrWrite = -4505,
    KavErrClose = -4507,
    KavErrCreate = -4508,
    KavErrDiskFull = -4509,
    KavErrInvalidHandle = -4510,
    KavErrAccessDenied = -4513,
    KavErrNotFound = -4514,
    KavErrOpen = -4515,
    KavErrSeek = -4517,
    KavErrNotAvailable = -4518,
    KavErrPageEnd = -4522,
    KavErrNoResources = -4523,
    KavErrDelete = -4524,
    KavErrLockViolation = -4542,
    KavErrSharingBuffer = -4543,
    KavErrRead = -4546,
    KavErrHostTooOld = -4594,
};

// The interface version reported by the set-up functions.
constexpr int KavInterfaceVersion = 66;
