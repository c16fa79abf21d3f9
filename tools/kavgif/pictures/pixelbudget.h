// The pixel budget: the most pixels a command takes on at once (the pages
// it decodes, with -j N all those in flight; the logical screen --composite
// draws on beside the page drawn; the image import reads), so that a file
// of a few bytes whose header states a huge picture is refused in words,
// from the sizes its header states, before any memory is taken for it or
// anything is written, rather than left to a failed allocation. The
// environment raises it, as the resource limits of other image tools are
// raised.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

constexpr const char *PixelBudgetVariable = "KAVGIF_PIXEL_BUDGET";
// A 16384 x 16384 picture, larger than any GIF made to be shown: some
// 256 MiB at one byte a pixel.
constexpr uint64_t DefaultPixelBudget = uint64_t{1} << 28;

// A picture's size as its header states it.
struct PixelArea {
    uint64_t width;
    uint64_t height;
};

class PixelBudget {
public:
    // The budget the environment sets, or the default where it is unset.
    // False after "kavgif: COMMAND: " and the reason were printed, for a
    // value that is not a whole number from 1 up that 64 bits hold.
    bool Load(const char *command);

    uint64_t Limit() const { return limit_; }
    // Whether the areas fit the budget held together; where they do not,
    // false and the words of the refusal: "65535x65535 pixels (4294836225)
    // is more than the pixel budget of N; set KAVGIF_PIXEL_BUDGET to raise
    // it", the areas joined by " + " (those of no pixels left out).
    bool Allows(std::initializer_list<PixelArea> areas, std::string &refusal) const;

private:
    uint64_t limit_ = DefaultPixelBudget;
};

// What the help says of the variable.
std::string PixelBudgetHelp();
