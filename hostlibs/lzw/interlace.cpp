/*
 * Subtracts each pass's row count from the stream row until the rest falls inside a pass.
 */
#include "lzw/lzw.h"

uint32_t LzwInterlacedRow(uint32_t streamRow, uint32_t height) {
    struct Pass {
        uint32_t start;
        uint32_t step;
    };
    static constexpr Pass Passes[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    for (const Pass &p : Passes) {
        // Rounded up: height 10 gives 2, 1, 2 and 5 rows.
        const uint32_t rows = height > p.start ? (height - p.start + p.step - 1) / p.step : 0;
        if (streamRow < rows) return p.start + streamRow * p.step;
        streamRow -= rows;
    }
    return height;
}
