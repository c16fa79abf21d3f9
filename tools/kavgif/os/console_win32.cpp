// The entry of the Windows tool: the command line read as UTF-16 and kept
// as UTF-8, and the relay that shows the tool's text on a console as
// UTF-16 (console.h says why).
#include "os/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "os/nametext.h"
#include "os/wtf8.h"

namespace {

// The UTF-16 units WriteConsoleW is given at once: older consoles refuse
// larger writes.
constexpr size_t ConsoleChunk = 8192;

bool consoleFd[3] = {};  // descriptors whose text reaches a console through the relay

// Bytes written to console descriptors, carried to the console as UTF-16
// by a thread of their own.
class ConsoleRelay {
public:
    // From now on the console descriptors `fds` write into the relay,
    // shown on the console of the first; false, nothing changed, where the
    // pipe or the thread cannot be made.
    bool Start(const std::vector<int> &fds);
    // Gives the descriptors their console back and returns once every
    // byte written before is shown.
    void Finish();

private:
    static DWORD WINAPI Run(void *relay);
    void Pump();
    void Show(const std::u16string &text);

    HANDLE console_ = nullptr;
    HANDLE read_ = nullptr;
    HANDLE thread_ = nullptr;
    std::vector<std::pair<int, int>> saved_;  // a descriptor and its console's own, put aside
};

bool ConsoleRelay::Start(const std::vector<int> &fds) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return false;
    const int pipeFd = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_TEXT);
    if (pipeFd == -1) {
        CloseHandle(writeEnd);
        CloseHandle(readEnd);
        return false;
    }
    for (const int fd : fds) {
        const int saved = _dup(fd);
        if (saved != -1) saved_.emplace_back(fd, saved);
    }
    // The console's handle as the copy put aside holds it: moving the
    // descriptor to the pipe closes its own.
    console_ = saved_.empty() ? nullptr : reinterpret_cast<HANDLE>(_get_osfhandle(saved_.front().second));
    read_ = readEnd;
    thread_ = saved_.size() == fds.size() ? CreateThread(nullptr, 0, Run, this, 0, nullptr) : nullptr;
    bool moved = thread_ != nullptr;
    for (const auto &s : saved_) moved = moved && _dup2(pipeFd, s.first) == 0;
    _close(pipeFd);
    if (!moved) {
        // The console stays where it was; a thread already started sees
        // the pipe end once every write end is gone.
        Finish();
        return false;
    }
    for (const auto &s : saved_) consoleFd[s.first] = true;
    return true;
}

void ConsoleRelay::Finish() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (const auto &s : saved_) {
        // Without its console back the descriptor is closed: the pipe must
        // lose its last write end for the thread to end.
        if (_dup2(s.second, s.first) != 0) _close(s.first);
        consoleFd[s.first] = false;
    }
    // The thread writes what is still in the pipe to console_, the handle
    // of the first copy put aside: that copy is closed only once the
    // thread has shown the last byte, or the end of the output is lost.
    if (thread_) {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    for (const auto &s : saved_) _close(s.second);
    saved_.clear();
    console_ = nullptr;
    if (read_) CloseHandle(read_);
    read_ = nullptr;
}

DWORD WINAPI ConsoleRelay::Run(void *relay) {
    static_cast<ConsoleRelay *>(relay)->Pump();
    return 0;
}

void ConsoleRelay::Pump() {
    std::string pending;  // the start of a character whose other bytes are still to come
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        std::u16string text;
        pending.erase(0, wtf8::ToWide(pending.data(), pending.size(), text, false));
        Show(text);
    }
    std::u16string text;
    wtf8::ToWide(pending.data(), pending.size(), text);
    Show(text);
}

void ConsoleRelay::Show(const std::u16string &text) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");
    size_t at = 0;
    while (at < text.size()) {
        size_t n = std::min(ConsoleChunk, text.size() - at);
        if (n < text.size() - at && wtf8::IsHighSurrogate(text[at + n - 1])) --n;  // a pair stays whole
        DWORD written = 0;
        // A console that takes nothing more (closed) gets nothing more; the
        // pipe is still read to its end, so that no writer waits.
        if (!WriteConsoleW(console_, reinterpret_cast<const wchar_t *>(text.data() + at), static_cast<DWORD>(n),
                           &written, nullptr) ||
            written == 0) {
            return;
        }
        at += written;
    }
}

// The console a descriptor writes to, or null when it writes elsewhere.
HANDLE ConsoleOf(int fd) {
    const intptr_t os = _get_osfhandle(fd);
    if (os == -1 || os == -2) return nullptr;
    const HANDLE h = reinterpret_cast<HANDLE>(os);
    DWORD mode = 0;
    return GetConsoleMode(h, &mode) ? h : nullptr;
}

}  // namespace

bool WritesToConsole(FILE *stream) {
    const int fd = _fileno(stream);
    if (fd >= 0 && fd < 3 && consoleFd[fd]) return true;
    return fd >= 0 && ConsoleOf(fd) != nullptr;
}

int wmain(int argc, wchar_t **argv) {
    std::vector<std::string> args;
    std::vector<char *> pointers;
    for (int k = 0; k < argc; ++k) {
        static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");
        args.push_back(NarrowName(reinterpret_cast<const char16_t *>(argv[k])));
    }
    for (std::string &a : args) pointers.push_back(&a[0]);
    pointers.push_back(nullptr);

    std::vector<int> consoles;
    for (const int fd : {1, 2}) {
        if (ConsoleOf(fd)) consoles.push_back(fd);
    }
    ConsoleRelay relay;
    if (!consoles.empty() && relay.Start(consoles) && consoleFd[1]) {
        // As on the console itself: each write shown when it is made, in
        // its order with those of standard error.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    }
    const int rc = ToolMain(argc, pointers.data());
    relay.Finish();
    return rc;
}
