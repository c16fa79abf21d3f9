/*
 * Matches a name against a pattern one UTF-8 character at a time, without recursion.
 * MatchesWildcard moves through both texts together and, on a mismatch, goes back to the last star
 * only, since an earlier one could gain nothing by taking more. CharacterLength gives the steps
 * and SameCharacter the comparison.
 */
#include "os/wildcards.h"

#include <cctype>

namespace {

// The byte at `at` and the bytes that follow it in its UTF-8 character.
size_t CharacterLength(const std::string &text, size_t at) {
    size_t n = 1;
    while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) ++n;
    return n;
}

bool SameCharacter(const std::string &a, size_t i, size_t lengthA, const std::string &b, size_t j, size_t lengthB) {
    if (lengthA != lengthB) return false;
    if (lengthA == 1) {
        return std::tolower(static_cast<unsigned char>(a[i])) == std::tolower(static_cast<unsigned char>(b[j]));
    }
    return a.compare(i, lengthA, b, j, lengthB) == 0;
}

}  // namespace

bool MatchesWildcard(const std::string &pattern, const std::string &name) {
    // The classic walk with one star to go back to: linear in practice.
    size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        const size_t nameLength = CharacterLength(name, n);
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
            continue;
        }
        if (p < pattern.size()) {
            const size_t patternLength = CharacterLength(pattern, p);
            if (pattern[p] == '?' || SameCharacter(pattern, p, patternLength, name, n, nameLength)) {
                p += patternLength;
                n += nameLength;
                continue;
            }
        }
        if (starP == std::string::npos) return false;
        // The star takes one character more and the rest is tried again: with *.gif and a.gif.gif
        // the first .gif leaves name over, so the star grows until it holds a.gif.
        p = starP + 1;
        starN += CharacterLength(name, starN);
        n = starN;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}
