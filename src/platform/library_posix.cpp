// Dynamic libraries on POSIX: a Windows-style name "foo.dll" is the shared
// object "libfoo.so".
#if !defined(_WIN32)

#include <dlfcn.h>
#include <limits.h>
#include <strings.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/posixdetail.h"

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

std::string LibraryFileName(const std::string &name) { return SharedObjectName(name.c_str()); }

std::string LibraryLoadFailure(const std::string &file) {
    const char *error = dlerror();
    if (!error) return "the loader gave no reason";
    std::string text(error);
    if (text.compare(0, file.size() + 2, file + ": ") == 0) text.erase(0, file.size() + 2);
    return text;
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

namespace detail {

std::string ProgramPath() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace detail

std::string ProgramDirectory() {
    const std::string path = detail::ProgramPath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

Library LoadLibraryByWideName(const char16_t *name) {
    std::string path;
    if (!detail::LocalPath(name, path)) return nullptr;
    // A name without an extension means "name.dll", as on Windows.
    const size_t leaf = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    if (path.find('.', leaf) == std::string::npos) path += ".dll";
    return LoadLibraryByName(path.c_str());
}

}  // namespace platform

#endif
