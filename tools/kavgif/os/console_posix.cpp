// On POSIX the command line and the output are bytes, passed as they are.
#include "os/console.h"

#include <unistd.h>

int main(int argc, char **argv) { return ToolMain(argc, argv); }

bool WritesToConsole(FILE *stream) { return ::isatty(fileno(stream)) == 1; }
