#include "catalog/hostversion.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "abi/errors.h"
#include "abi/hosttags.h"
#include "abi/kavcall.h"
#include "catalog/localize.h"
#include "fileio/kavmem.h"
#include "platform/platform.h"

namespace {

constexpr size_t ModulePathSize = 260;
constexpr size_t VersionTextSize = 40;
constexpr size_t MessageSize = 260;
constexpr size_t CaptionSize = 260;
constexpr uint32_t WarningStyle = 0x30;  // an OK button and the exclamation-mark icon

constexpr const char *TextNoVersion = "has no version information";
constexpr const char *TextIsVersion = "is version %d.%d";
constexpr const char *TextCouldNotLoad = "Couldn't load file driver for %s files.";
constexpr const char *TextRequires = "It requires a RAVARUZ library of version %d.%d or newer.";
constexpr const char *TextLoaded = "The loaded version of RAVARUZ %s.";
constexpr const char *TextOthersToo = "You may receive this warning for other file drivers also.";
constexpr const char *TextCaption = "Can't load file driver";

// Text composed in a fixed buffer: what does not fit is cut off, and the
// buffer always ends in a NUL.
class BoundedText {
public:
    BoundedText(char *buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) { buffer_[0] = '\0'; }

    void AppendFormat(const char *format, ...) {
        if (length_ + 1 >= capacity_) return;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(buffer_ + length_, capacity_ - length_, format, args);
        va_end(args);
        if (n > 0) length_ = std::min(length_ + static_cast<size_t>(n), capacity_ - 1);
        buffer_[length_] = '\0';
    }
    void Append(const char *text) { AppendFormat("%s", text); }

private:
    char *buffer_;
    size_t capacity_;
    size_t length_ = 0;
};

// Every text of the warning is used as a format string, in its localized
// form when that takes the same arguments as the built-in one.
template <typename... Args>
void AppendLocalized(BoundedText &text, const char *builtin, Args... args) {
    const std::string localized = LocalizeMessage(builtin);
    text.AppendFormat(CheckedFormat(localized, builtin), args...);
}

void ShowHostWarning(const char *shortName, const char *versionText) {
    char message[MessageSize];
    BoundedText m(message, sizeof message);
    AppendLocalized(m, TextCouldNotLoad, shortName ? shortName : "");
    m.Append("\n");
    AppendLocalized(m, TextRequires, RequiredHostMajor, RequiredHostMinor);
    m.Append("\n");
    AppendLocalized(m, TextLoaded, versionText);
    m.Append("\n");
    AppendLocalized(m, TextOthersToo);
    char caption[CaptionSize];
    BoundedText c(caption, sizeof caption);
    AppendLocalized(c, TextCaption);
    platform::ShowWarning(message, caption, WarningStyle);
}

// Steps from reading the version information on; the block is the caller's.
void ReadVersionBlock(const char *path, uint32_t size, void *block, int32_t &hostMajor,
                      int32_t &hostMinor) {
    if (!platform::VersionInfoRead(path, size, block)) return;
    const void *value = nullptr;
    uint32_t length = 0;
    if (!platform::VersionInfoQuery(block, size, "\\VarFileInfo\\Translation", &value, &length)) {
        hostMinor = -1;
        return;
    }
    // Anything short of one language and code-page pair is as good as empty.
    if (length < 4) return;
    uint16_t language;
    uint16_t codePage;
    std::memcpy(&language, value, 2);
    std::memcpy(&codePage, static_cast<const char *>(value) + 2, 2);
    char valuePath[64];
    std::snprintf(valuePath, sizeof valuePath, "\\StringFileInfo\\%04x%04x\\FileVersion",
                  unsigned{language}, unsigned{codePage});
    if (!platform::VersionInfoQuery(block, size, valuePath, &value, &length)) {
        hostMinor = -1;
        return;
    }
    const char *text = static_cast<const char *>(value);
    if (length == 0 || text[0] == '\0') return;
    ParseHostVersion(text, length, hostMajor, hostMinor);
}

// The value of the characters up to the next "." or the end, from i on.
uint32_t ParseVersionPart(const char *text, size_t n, size_t &i) {
    // Unsigned, so that a long text wraps around instead of overflowing.
    uint32_t value = 0;
    for (; i < n && text[i] != '.'; ++i) value = value * 10u + static_cast<unsigned char>(text[i]) - 48u;
    return value;
}

}  // namespace

void ParseHostVersion(const char *text, size_t length, int32_t &hostMajor, int32_t &hostMinor) {
    const size_t n = text ? strnlen(text, length) : 0;
    if (n == 0) return;
    size_t i = 0;
    hostMajor = static_cast<int32_t>(ParseVersionPart(text, n, i));
    if (i == n) return;
    ++i;  // the "."
    hostMinor = static_cast<int32_t>(ParseVersionPart(text, n, i));
}

void ReadHostVersion(const char *moduleName, int32_t &hostMajor, int32_t &hostMinor) {
    hostMajor = 0;
    hostMinor = 0;
    const platform::Library module = platform::FindLoadedModule(moduleName);
    char path[ModulePathSize];
    const uint32_t size =
        module && platform::ModuleFilePath(module, path, sizeof path) ? platform::VersionInfoSize(path) : 0;
    void *block = size ? GlobalBlockAlloc(size, 1) : nullptr;
    if (!block) {
        hostMinor = -1;
        return;
    }
    ReadVersionBlock(path, size, block, hostMajor, hostMinor);
    GlobalBlockFree(block);
}

int HostVersionDecide(int32_t hostMajor, int32_t hostMinor, const char *shortName) {
    if (hostMajor == 0 && hostMinor == -1) return 0;
    char versionText[VersionTextSize];
    BoundedText v(versionText, sizeof versionText);
    if (hostMajor == 0 && hostMinor == 0) {
        AppendLocalized(v, TextNoVersion);
    } else if (hostMajor > RequiredHostMajor ||
               (hostMajor == RequiredHostMajor && hostMinor >= RequiredHostMinor)) {
        return 0;
    } else {
        AppendLocalized(v, TextIsVersion, hostMajor, hostMinor);
    }
    ShowHostWarning(shortName, versionText);
    return KavErrHostTooOld;
}

int HostVersionState::Check(const char *shortName) {
    std::call_once(read_, [this] { ReadHostVersion(moduleName_, hostMajor_, hostMinor_); });
    // A text that parses to -1 and -1 leaves the version as undecided as an
    // unread one.
    if (hostMajor_ == -1 && hostMinor_ == -1) return 0;
    return HostVersionDecide(hostMajor_, hostMinor_, shortName);
}

int HostVersionCheck(const char *shortName) {
    static HostVersionState state(HostTagModuleName);
    return state.Check(shortName);
}
