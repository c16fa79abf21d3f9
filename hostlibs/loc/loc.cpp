// Stand-in localisation library: built-in English unless a translation has
// been installed for a text.
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "abi/hostloc.h"
#include "loc/vuzevir_ext.h"

namespace {

// Guards `translations` only; the call counters are atomic and are raised before it is taken.
std::mutex translationsLock;
// Translations are never moved once made, so a reference handed out by
// LocMessageLookup stays valid until it is replaced or cleared.
std::map<std::string, std::unique_ptr<std::string>> translations;

enum Op { OpLength, OpCopy, OpLookup, OpMessageCopy, OpCount };
// Indexed by Op, so the names must keep the order of the enum.
constexpr const char *OpNames[OpCount] = {"LocStringLength", "LocStringCopy", "LocMessageLookup",
                                          "LocMessageCopy"};
std::atomic<int> calls[OpCount];

// The caller must hold translationsLock. Null is looked up as the empty text, and a null result
// means there is no translation, so each caller picks its own fallback.
const std::string *Find(const char *text) {
    auto it = translations.find(text ? text : "");
    return it == translations.end() ? nullptr : it->second.get();
}

}  // namespace

extern "C" {

// Length in bytes without the terminator, of the translation if there is one, else of the text
// itself; null without a translation gives 0.
KAV_EXPORT int KAV_CALL LocStringLength(const char *text) {
    ++calls[OpLength];
    std::lock_guard<std::mutex> hold(translationsLock);
    const std::string *t = Find(text);
    return static_cast<int>(t ? t->size() : (text ? std::strlen(text) : 0));
}

KAV_EXPORT const char *KAV_CALL LocStringCopy(char *buffer, const char *text, int size) {
    ++calls[OpCopy];
    // The call has been counted by now, even when there is no room to write.
    if (!buffer || size <= 0) return buffer;
    std::lock_guard<std::mutex> hold(translationsLock);
    const std::string *t = Find(text);
    const char *src = t ? t->c_str() : (text ? text : "");
    // Leaves one byte for the terminator: with size 4, "hello" gives n = 3 and the buffer holds
    // "hel". The cut is by bytes, so it can split a multi-byte character.
    const size_t n = strnlen(src, static_cast<size_t>(size) - 1);
    std::memcpy(buffer, src, n);
    buffer[n] = '\0';
    return buffer;
}

KAV_EXPORT const void *KAV_CALL LocMessageLookup(const char *message, int32_t *size) {
    ++calls[OpLookup];
    std::lock_guard<std::mutex> hold(translationsLock);
    const std::string *t = Find(message);
    // Unlike LocStringLength, this counts the terminator: "abc" gives 4, and a null message
    // without a translation gives 1.
    if (size) {
        *size = static_cast<int32_t>((t ? t->size() : (message ? std::strlen(message) : 0)) + 1);
    }
    // Null when nothing is installed, though `size` still describes the built-in text; the caller
    // then has to use its own message.
    return t;
}

KAV_EXPORT const char *KAV_CALL LocMessageCopy(char *buffer, const void *ref, int size) {
    ++calls[OpMessageCopy];
    if (!buffer || size <= 0) return buffer;
    std::lock_guard<std::mutex> hold(translationsLock);
    // `ref` must come from LocMessageLookup, as it is cast back unchecked. A null one yields an
    // empty string, not the built-in text.
    const std::string *t = static_cast<const std::string *>(ref);
    const char *src = t ? t->c_str() : "";
    const size_t n = strnlen(src, static_cast<size_t>(size) - 1);
    std::memcpy(buffer, src, n);
    buffer[n] = '\0';
    return buffer;
}

KAV_EXPORT void KAV_CALL VuzevirSetTranslation(const char *builtin, const char *translation) {
    if (!builtin) return;
    std::lock_guard<std::mutex> hold(translationsLock);
    if (translation) {
        // Makes a new string even when the same translation is installed again, so a reference
        // looked up earlier ends here.
        translations[builtin] = std::make_unique<std::string>(translation);
    } else {
        translations.erase(builtin);
    }
}

KAV_EXPORT void KAV_CALL VuzevirClearTranslations() {
    std::lock_guard<std::mutex> hold(translationsLock);
    translations.clear();
    // A call running at the same time may raise its counter before or after this reset, since
    // counting does not wait for the lock.
    for (auto &c : calls) c = 0;
}

// An unknown or null name gives -1, which sets it apart from an operation called 0 times.
KAV_EXPORT int KAV_CALL VuzevirCallCount(const char *operation) {
    for (int i = 0; operation && i < OpCount; ++i) {
        if (std::strcmp(OpNames[i], operation) == 0) return calls[i].load();
    }
    return -1;
}

}  // extern "C"
