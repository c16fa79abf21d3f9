// Result codes of the driver, as its entry points and file operations return
// them. Negative is failure.
#pragma once

#include "abi/kavcall.h"

KAV_ENUM(KavError, int) {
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
