// The frames import makes pages of, read from its inputs: a picture is one
// frame, a GIF as many as it has pages, each as the screen shows it after
// that page. The inputs are read again on every pass over them, so that no
// more than a frame's pixels, and the next picture's, are held at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "loader/hostdriver.h"
#include "pictures/pictures.h"
#include "pictures/pixelbudget.h"

struct ImportFrame {
    const char *in = nullptr;  // the input it comes from
    int32_t page = 0;          // its page in a GIF input, from 1; 0 for a picture
    bool isIndexed = false;    // a palette PNG: `indexed` holds it, else `colours`
    IndexedImage indexed;
    RgbaImage colours;
    std::optional<int32_t> delay;  // a GIF page's own, where it has a graphic control block
};

// Hands every frame of every input, in order, to `each`, which returns 0,
// or 1 after it printed why it stops. 0, or 1 after the reason was printed.
int ForEachImportFrame(const LoadedDriver &driver, const std::vector<const char *> &inputs,
                       const PixelBudget &budget, const std::function<int(ImportFrame &)> &each);
