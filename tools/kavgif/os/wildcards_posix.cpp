/*
 * Hands the pattern back as its only name, with no expansion.
 */
#include "os/wildcards.h"

std::vector<std::string> ExpandWildcards(const std::string &pattern) { return {pattern}; }
