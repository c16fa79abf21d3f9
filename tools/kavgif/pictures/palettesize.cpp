#include "pictures/palettesize.h"

std::vector<uint32_t> ChooseFewestEntries(const std::vector<ColourHistogram::Weighted> &colours, size_t most,
                                          double &meanError, WorkerPool *pool) {
    std::vector<uint32_t> best = ChoosePalette(colours, most, meanError, pool);
    if (meanError > UnseenError || best.size() < 2) return best;
    // The error falls as entries are added, so the fewest is searched for
    // by halves: [low, high) holds it, `best` the palette of `high`.
    size_t low = 1, high = best.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        double error = 0;
        std::vector<uint32_t> palette = ChoosePalette(colours, middle, error, pool);
        if (error <= UnseenError) {
            high = middle;
            best.swap(palette);
            meanError = error;
        } else {
            low = middle + 1;
        }
    }
    return best;
}
