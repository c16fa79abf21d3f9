// Pages as the command-line host carries them between files (the
// carrier's records, pagetags/pagetags.h), written as the pages of a new
// GIF file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loader/hostdriver.h"
#include "pagetags/pagetags.h"

class HostDocument;
class OutputFile;
struct FileTableNote;
struct TagList;

// That writing the page `number` to `out` failed with the driver's
// `code`, and for -4453 what of the page the driver refuses, where its
// tags tell (a page that reaches past the 65535 pixels of a logical
// screen). 1, the exit code.
// `note` is the writing document's (HostDocument::FileNote).
int ReportPageWriteFailure(const char *out, size_t number, const PageData &p, int code, const FileTableNote &note);
// Makes the output file and opens the new document on it, the driver
// creating it. 0, or 1 after the reason was printed, `out` named: the
// driver's code beside the system's reason.
// `details`, when given, go into the new document's tags first.
int CreateGifDocument(HostDocument &doc, OutputFile &file, const char *out,
                      const DocumentData *details = nullptr);
// Reads the written file back (it must open and hold every page, whatever
// the writes and closes said) and puts it in place of `out`. 0, or 1 after the
// reason was printed.
int FinishGifDocument(const LoadedDriver &driver, OutputFile &file, const char *out, size_t pageCount);

// Writes the pages through the driver as the new file `out`, read back and
// put in place as above. 0, or 1 after the reason was printed; on a failure
// a file that was there is left as it was.
int WriteGifPages(const LoadedDriver &driver, const char *out, const std::vector<PageData> &pages,
                  const DocumentData *details = nullptr);
