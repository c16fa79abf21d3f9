// What the catalog and host version tests share: a recorder of warnings and
// copies of the stand-in tag library with other version information.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

// Records the warnings the driver shows, instead of showing them, for as
// long as it lives.
struct ShownWarning {
    std::string message;
    std::string caption;
    uint32_t style;
};

class WarningRecorder {
public:
    WarningRecorder() { platform::SetWarningHook(&WarningRecorder::Record, this); }
    ~WarningRecorder() { platform::SetWarningHook(nullptr, nullptr); }
    WarningRecorder(const WarningRecorder &) = delete;
    WarningRecorder &operator=(const WarningRecorder &) = delete;

    std::vector<ShownWarning> shown() {
        std::lock_guard<std::mutex> hold(lock_);
        return shown_;
    }
    size_t count() {
        std::lock_guard<std::mutex> hold(lock_);
        return shown_.size();
    }

private:
    static void Record(void *context, const char *message, const char *caption, uint32_t style) {
        auto *self = static_cast<WarningRecorder *>(context);
        std::lock_guard<std::mutex> hold(self->lock_);
        self->shown_.push_back({message, caption, style});
    }

    std::mutex lock_;
    std::vector<ShownWarning> shown_;
};

// The warning for a host that is too old, as built from the built-in texts.
inline std::string HostWarningText(const std::string &shortName, const std::string &versionText) {
    return "Couldn't load file driver for " + shortName + " files.\n"
           "It requires a RAVARUZ library of version 51.180 or newer.\n"
           "The loaded version of RAVARUZ " + versionText + ".\n"
           "You may receive this warning for other file drivers also.";
}
constexpr const char *HostWarningCaption = "Can't load file driver";
constexpr uint32_t HostWarningStyle = 0x30;

// A copy of the stand-in tag library beside the test program, loaded for as
// long as this lives. `name` is the Windows form, "vudorede_v0_5.dll".
class LoadedHostCopy {
public:
    explicit LoadedHostCopy(const char *name)
        : library_(platform::LoadLibraryByName((platform::ProgramDirectory() + name).c_str())) {}
    ~LoadedHostCopy() { platform::FreeLibraryHandle(library_); }
    LoadedHostCopy(const LoadedHostCopy &) = delete;
    LoadedHostCopy &operator=(const LoadedHostCopy &) = delete;

    bool loaded() const { return library_ != nullptr; }

private:
    platform::Library library_;
};
