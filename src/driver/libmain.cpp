// The load and unload notification of the shared library. Only the shared
// library has it; tests call KavGifLibraryNotify themselves.
#include "driver/entrypoints.h"

#if defined(_WIN32)
extern "C" int KAV_CALL DllMain(void *module, unsigned long reason, void *reserved) {
    return KavGifLibraryNotify(module, static_cast<uint32_t>(reason), reserved);
}
#else
__attribute__((constructor)) static void KavGifLoaded() {
    KavGifLibraryNotify(nullptr, LibraryProcessAttach, nullptr);
}
__attribute__((destructor)) static void KavGifUnloaded() {
    KavGifLibraryNotify(nullptr, LibraryProcessDetach, nullptr);
}
#endif
