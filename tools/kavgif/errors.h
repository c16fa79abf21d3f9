// What the driver's result codes mean, for messages to the user.
#pragma once

// The meaning of a negative result code; "unknown error" for a code the
// driver does not define.
const char *DriverErrorMeaning(int code);
