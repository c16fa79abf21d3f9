// What a GIF stream holds beside its images that the driver neither
// reports nor writes: plain text blocks, application blocks other than the
// loop count, extensions of unknown labels, and comments other than one
// before the first image. copy says what of it the copy loses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BlockCensus {
    int plainText = 0;
    std::vector<std::string> applications;  // the identifiers of those not the loop count's
    int otherExtensions = 0;                // labels the format does not define
    int comments = 0;
    bool commentAfterImage = false;

    // Whether a copy through the driver loses or moves any of it.
    bool CopyLoses() const {
        return plainText > 0 || !applications.empty() || otherExtensions > 0 || comments > 1 || commentAfterImage;
    }
};

// The census of the file a user named, walked up to its trailer or the
// first block that does not parse: a local file read again, standard
// input from its kept bytes. None where the source cannot be read so (a
// URL, a "mem:" name, a pipe).
std::optional<BlockCensus> TakeBlockCensus(const char *file);
// The census of bytes in memory.
BlockCensus CensusOfBytes(const uint8_t *bytes, size_t size);
