// POSIX side of the platform layer.
#if !defined(_WIN32)

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

// "dir/foo.dll" names the shared object "dir/libfoo.so"; other names are
// used as given.
std::string SharedObjectName(const char *name) {
    const std::string n(name);
    const size_t len = n.size();
    if (len <= 4 || strcasecmp(n.c_str() + len - 4, ".dll") != 0) return n;
    const size_t base = n.rfind('/') == std::string::npos ? 0 : n.rfind('/') + 1;
    return n.substr(0, base) + "lib" + n.substr(base, len - 4 - base) + ".so";
}

}  // namespace

Library LoadLibraryByName(const char *name) {
    return dlopen(SharedObjectName(name).c_str(), RTLD_NOW | RTLD_LOCAL);
}

Library FindLoadedModule(const char *name) {
    void *handle = dlopen(SharedObjectName(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD still takes a reference; the module stays loaded by its
    // owner, so the handle stays valid after we give ours back, as a module
    // handle found by name does on Windows.
    if (handle) dlclose(handle);
    return handle;
}

void *FindSymbol(Library library, const char *symbol) {
    return library ? dlsym(library, symbol) : nullptr;
}

void FreeLibraryHandle(Library library) {
    if (library) dlclose(library);
}

std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string dir(path, static_cast<size_t>(n));
    const size_t slash = dir.rfind('/');
    return slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
}

void *LocalBlockAlloc(size_t size, bool zeroFill) {
    return zeroFill ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
}

void LocalBlockFree(void *block) { std::free(block); }

}  // namespace platform

#endif
