/*
 * Holds the pixels a command asks for against a limit taken from the environment. Load parses the
 * variable digit by digit into limit_, which keeps its default where the variable is unset or
 * refused. Allows adds up the areas it is given, compares the sum with limit_ and words the
 * refusal, so Load has to run first for the environment's value to count.
 */
#include "pictures/pixelbudget.h"

#include <cstdio>

#include "os/nametext.h"

namespace {

// The pixels of the areas together, UINT64_MAX where 64 bits do not hold
// them (no header states such a picture, but a sum must not wrap).
uint64_t PixelsOf(std::initializer_list<PixelArea> areas) {
    uint64_t total = 0;
    for (const PixelArea &a : areas) {
        // Dividing finds the overflow without forming the product: for a width of 2^33 the
        // quotient is 2^31 - 1, so a height of 2^31 saturates. The zero test keeps the division
        // defined.
        if (a.width != 0 && a.height > UINT64_MAX / a.width) return UINT64_MAX;
        const uint64_t pixels = a.width * a.height;
        if (pixels > UINT64_MAX - total) return UINT64_MAX;
        total += pixels;
    }
    return total;
}

}  // namespace

bool PixelBudget::Load(const char *command) {
    const auto refuse = [command](const std::string &reason) {
        std::fprintf(stderr, "kavgif: %s: %s\n", command, reason.c_str());
        return false;
    };
    std::string text;
    // Set empty is unset, as Windows has no empty variables.
    if (!EnvironmentValue(PixelBudgetVariable, text) || text.empty()) return true;
    uint64_t value = 0;
    bool number = true;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            number = false;
            break;
        }
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before the multiplication, so value cannot wrap: at 1844674407370955161 a digit 5
        // gives exactly UINT64_MAX and passes, while a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) {
            return refuse(std::string(PixelBudgetVariable) + " is '" + text + "', more than " +
                          std::to_string(UINT64_MAX) + ", the most it takes");
        }
        value = value * 10 + digit;
    }
    if (!number || value == 0) {
        return refuse(std::string(PixelBudgetVariable) + " is '" + text +
                      "': it takes a number of pixels, a whole number from 1 up");
    }
    limit_ = value;
    return true;
}

bool PixelBudget::Allows(std::initializer_list<PixelArea> areas, std::string &refusal) const {
    const uint64_t pixels = PixelsOf(areas);
    // A sum equal to the limit passes: 16384x16384 is exactly the default of 268435456,
    // 16384x16385 is refused.
    if (pixels <= limit_) return true;
    std::string sizes;
    for (const PixelArea &a : areas) {
        if (a.width == 0 || a.height == 0) continue;
        if (!sizes.empty()) sizes += " + ";
        sizes += std::to_string(a.width) + "x" + std::to_string(a.height);
    }
    refusal = sizes + " pixels (" + std::to_string(pixels) + ") is more than the pixel budget of " +
              std::to_string(limit_) + "; set " + PixelBudgetVariable + " to raise it";
    return false;
}

std::string PixelBudgetHelp() {
    // The default's number follows the constant, but its 16384 x 16384 is plain text to be changed
    // by hand with it.
    return "the most pixels export and import take on at once (default " + std::to_string(DefaultPixelBudget) +
           ", a 16384 x 16384 picture; set a larger number to raise it; a value that is not a whole number "
           "from 1 up is refused): each page export decodes, with -j N the pages in flight together (a page "
           "that fits alone waits for room), the logical screen of --composite beside the page drawn on it "
           "and what a disposal puts back, the image import reads. A picture over it is refused from the "
           "size its header states, before any memory is taken for it or anything is written";
}
