/* start_floor FOLDER: loads the tag library, the localisation library and
 * the driver from FOLDER as the tool loads them (by full path, every symbol
 * bound at the load) and ends. No command that reads a GIF through the
 * driver can start in less: the bench shows it beside the tool's info and
 * giftext. A C program, so that no C++ runtime is loaded for it. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    static const char *const libraries[] = {"libvudorede.so", "libvuzevir.so", "libkavgif.so"};
    char path[4096];
    if (argc != 2) {
        fprintf(stderr, "usage: start_floor FOLDER\n");
        return 2;
    }
    for (size_t i = 0; i < sizeof libraries / sizeof libraries[0]; ++i) {
        if (snprintf(path, sizeof path, "%s/%s", argv[1], libraries[i]) >= (int)sizeof path) return 2;
        if (!dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
            fprintf(stderr, "start_floor: %s\n", dlerror());
            return 1;
        }
    }
    return 0;
}
