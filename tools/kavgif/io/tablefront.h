// The tool's own I/O tables stand in front of a document's table and pass
// on what they do not serve to the one that was there.
#pragma once

#include "loader/hostdriver.h"

struct IoFunctionTable;

// Puts `table` in front of the document's, `behind` taking the table the
// document had; where `table` is in front already, `behind` stays as it
// was, so that no table ends up behind itself. 0, or the driver's negative
// code (KavErrNotAvailable for a table behind that takes no wide names).
int InstallTableInFront(const LoadedDriver &driver, GifDocument *doc, const IoFunctionTable &table,
                        IoFunctionTable &behind);
