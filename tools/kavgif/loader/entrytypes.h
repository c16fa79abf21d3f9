// The driver's entry points as the host calls them through the entry table:
// each type is that of the driver's own declaration, so a host's call and
// the driver's export cannot come to differ.
#pragma once

#include <type_traits>

#include "abi/entrytable.h"

using SetupExProc = decltype(&KavIFSetupEx);
using NewProc = decltype(&KavGifNew);
using DocProc = decltype(&KavGifDocOpen);  // also free, error, close and the page count
using DocTagsProc = decltype(&KavGifDocTags);
using PageOpenProc = decltype(&KavGifPageOpen);
using PageProc = decltype(&KavGifPageClose);
using PageTagsProc = decltype(&KavGifPageTags);
using PageReadProc = decltype(&KavGifPageRead);
using PageWriteProc = decltype(&KavGifPageWrite);
using GetIoProc = decltype(&KavGifGetIOFnsW);
using SetIoProc = decltype(&KavGifSetIOFns);  // the slot of the wide form too
using FormatCountProc = decltype(&KavGifGetFormatCount);
using FormatNameProc = decltype(&KavGifGetFormatName);
using GetNameProc = decltype(&KavGifGetName);

static_assert(std::is_same_v<DocProc, decltype(&KavGifFree)> && std::is_same_v<DocProc, decltype(&KavGifError)> &&
                  std::is_same_v<DocProc, decltype(&KavGifDocClose)> &&
                  std::is_same_v<DocProc, decltype(&KavGifDocPageCount)>,
              "the document calls the tool makes through DocProc share its type");
static_assert(std::is_same_v<GetIoProc, decltype(&KavGifGetIOFns)>, "both table reads share a type");
