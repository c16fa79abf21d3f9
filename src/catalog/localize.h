// The driver's built-in English texts in their localized form, for the
// length of one call.
#pragma once

#include <string>

// The localized form of a short text (LocStringLength, then LocStringCopy
// into room for that length and its NUL).
std::string LocalizeString(const char *text);

// The localized form of a message (LocMessageLookup, then LocMessageCopy,
// or the built-in text itself when there is no translation).
std::string LocalizeMessage(const char *message);

// Whether two format strings take the same conversions in the same order
// ("%%" is no conversion; flags, widths and precisions do not count, "*" and
// positions do).
bool SameConversions(const char *a, const char *b);

// The format string to use for a built-in text: its localized form when that
// takes the built-in text's conversions, else the built-in text, so that no
// translation can make a formatting call read arguments it was not given.
const char *CheckedFormat(const std::string &localized, const char *builtin);
