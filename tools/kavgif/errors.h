// What the driver's result codes mean, for messages to the user.
#pragma once

#include <string>

// The meaning of a negative result code; "unknown error" for a code the
// driver does not define.
const char *DriverErrorMeaning(int code);

// Why the system cannot open a local file for reading ("No such file or
// directory"); empty when it can, or when the name is no local file (a URL,
// a "mem:" name, standard input).
std::string LocalOpenReason(const char *file);

// "the file changed while it was read" for a local file that the tool's
// table found shorter than it was when the document opened it (another
// program truncated it); empty otherwise.
std::string ReadChangeReason(const char *file);

// The code's meaning, followed by the system's reason in parentheses when a
// file is given and LocalOpenReason has one, or else ReadChangeReason.
std::string ErrorMessage(int code, const char *file = nullptr);
// The code's meaning, followed by the reason in parentheses unless empty.
std::string ErrorMessageWithReason(int code, const std::string &reason);
