// The open parameters a document's tags carry, and the open and create of
// the document file through its IoFunctionTable.
#pragma once

#include <cstdint>
#include <string>

#include "abi/hosttags.h"
#include "abi/tags.h"
#include "fileio/iowrappers.h"

// Raised by the tag readers below and caught only by OpenDocumentFile and
// CreateDocumentFile, which turn it back into their result.
class KavException {
public:
    explicit KavException(int32_t code) : code(code) {}
    int32_t code;
};

struct OpenParameters {
    std::u16string fileName;  // up to its first NUL
    int32_t fileFormat = 0;
    int32_t ioCode = 0;
    const void *baseLocation = nullptr;  // the tag's address where it is one
    int32_t openFlags = 0;
    bool hasBaseText = false;  // the tag carried the text (wide addresses)
    std::u16string baseText;
};

// The readers raise KavException with the host's negative status, -4502 for
// a missing tag, -4518 when the host lacks the Unicode count, and -4500 when
// a buffer cannot be had.
int32_t ReadUnicodeTagCount(Tag *tag);
std::string ReadNarrowTagText(Tag *tag);     // exactly the tag's bytes
std::u16string ReadWideTagText(Tag *tag);    // exactly the tag's UTF-16 units
std::u16string ReadFileNameTag(TagList *docTags);
OpenParameters ReadOpenParameters(TagList *docTags);

// The handle from the table's open or create, or a negative code. The create
// replaces an existing file only for a document with OpenFlagNew; otherwise
// it asks for a new file only, and when the table refuses with -4508 (as it
// does for a file that exists) the open's result is returned.
IoHandle OpenDocumentFile(const IoFunctionTable &io, TagList *docTags);
IoHandle CreateDocumentFile(const IoFunctionTable &io, TagList *docTags, int32_t openResult);

// The host's KavtTagUnicodeGetCount, looked up in the already loaded module
// on the first call in the process and never again, whatever the outcome:
// later calls return the first answer and ignore their argument. Null when
// the host lacks it.
TagUnicodeGetCountProc HostUnicodeCountExport(const char *moduleName = HostTagModuleName);
