// System errors (Windows numbers on every platform) to driver codes.
#pragma once

#include <cstdint>

// The driver code for the thread's last system error, or fallback when the
// error is not one the table lists (0, no error, included).
int32_t MapSystemError(int32_t fallback);
