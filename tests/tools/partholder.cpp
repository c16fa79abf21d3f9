// partholder OUT: makes OUT's temporary file as the tool does, prints its
// name, and holds it until standard input ends, as a run of the tool holds
// it while it writes; then writes "held by partholder" to it and puts it in
// place of OUT, which fails if another process took the file meanwhile.
// Killed before, it leaves the file as a killed run does.
#include <cstdio>
#include <string>
#include <vector>

#include "output/outputfile.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: partholder OUT\n");
        return 2;
    }
    OutputFile out(argv[1]);
    std::string reason;
    if (!out.Create(reason)) {
        std::fprintf(stderr, "partholder: %s: %s\n", argv[1], reason.c_str());
        return 1;
    }
    std::printf("%s\n", out.Name().c_str());
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    const std::string text = "held by partholder";
    if (!out.Write(std::vector<uint8_t>(text.begin(), text.end()), reason) || !out.Commit(reason)) {
        std::fprintf(stderr, "partholder: %s: %s\n", argv[1], reason.c_str());
        return 1;
    }
    return 0;
}
