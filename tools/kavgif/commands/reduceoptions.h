// The options of how an image's colours are reduced for a GIF page.
#pragma once

#include "commands/commands.h"
#include "pictures/colourreduce.h"

// --dither and --alpha-threshold, as the import command's table lists them.
extern const CommandOption DitherOption;
extern const CommandOption AlphaThresholdOption;

// Reads them into `options`: true, or false after the reason was printed.
bool ParseReduceOptions(const Arguments &args, ReduceOptions &options);
