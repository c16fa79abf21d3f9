// Small I/O driver libraries for the tests of the prefix table: one source
// built several times, each build missing a part or failing a call, so that
// a process can have its "mem:" row reach it (IoDriverUseLibraryForTesting).
// What a build does is fixed by its compile definitions (tests/fileio/prefix.cmake).
#pragma once

#include <cstdint>

#include "abi/errors.h"
#include "abi/kavcall.h"

// Calls counted by TestDriverCount.
enum TestDriverCall : int32_t {
    TestCallGetW, TestCallGetA, TestCallCreate, TestCallOpen, TestCallClose,
    TestCallRead, TestCallWrite, TestCallSeek, TestCallRemove, TestCallKinds
};

// Exports every build has, looked up by name through the platform layer.
using TestDriverCountProc = int32_t(KAV_CALL *)(int32_t call);
// The bytes of the last name create, open or remove received, terminator
// included (UTF-16 units for a wide table); returns how many were copied.
using TestDriverLastNameProc = int32_t(KAV_CALL *)(void *buffer, int32_t capacity);
constexpr const char *TestDriverCountName = "TestDriverCount";
constexpr const char *TestDriverLastNameName = "TestDriverLastName";
