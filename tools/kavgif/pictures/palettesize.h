// How many entries a palette needs: a picture of a few hundred colours
// close together (the soft edges of a logo) is served unseeably well by
// fewer than 256, and each entry fewer shortens its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pictures/palettechoice.h"

// A mean squared sRGB error below this (a quarter of a step) is not seen.
constexpr double UnseenError = 0.06;

// ChoosePalette's palette of at most `most` entries, or, where that serves
// the colours with an error not seen, the palette of the fewest entries
// that still does.
std::vector<uint32_t> ChooseFewestEntries(const std::vector<ColourHistogram::Weighted> &colours, size_t most,
                                          double &meanError, WorkerPool *pool = nullptr);
