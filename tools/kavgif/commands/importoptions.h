// What import's command line asks for beside its inputs: the file it
// writes, each frame's delay, the loop count, how small frames are made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "commands/commands.h"

struct ImportOptions {
    const char *out = nullptr;
    // Delays in hundredths of a second: one for all frames, or one a frame
    // from the first, the last repeated; empty: each frame's own.
    std::vector<int32_t> delays;
    std::optional<int32_t> loop;
    int optimize = 2;
};

// The options of `args` into `options`: 0, or 2 after the reason was
// printed.
int ParseImportOptions(const Arguments &args, ImportOptions &options);

// The delay of frame `index` (from 0) the options give; none to keep the
// frame's own.
std::optional<int32_t> GivenDelay(const ImportOptions &options, size_t index);
