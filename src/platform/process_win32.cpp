// Windows side of started programs. Under wine a program of the host system
// (a Unix path) can be started too; wine then gives no handle to it.
#if defined(_WIN32)

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include "platform/platform.h"
#include "platform/process.h"

namespace platform {
namespace {

// wine's own path mappings, absent on Windows itself.
using UnixToDosProc = WCHAR *(CDECL *)(const char *);
using DosToUnixProc = char *(CDECL *)(const WCHAR *);

// Null when kernel32 has no such export, which is how callers tell Windows itself from wine.
void *WineFunction(const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name));
}

std::wstring WideOf(const std::string &text) {
    // Length -1 makes the count include the terminator, so "ab" gives 3 and the string is cut back
    // to 2 below. Zero means failure.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

std::wstring ProgramPath(const std::string &path) {
    // Only a leading '/' asks for wine's mapping; any other path is merely widened. An empty
    // result makes StartProcess give up.
    if (path.empty() || path[0] != '/') return WideOf(path);
    const auto toDos = reinterpret_cast<UnixToDosProc>(WineFunction("wine_get_dos_file_name"));
    if (!toDos) return {};
    WCHAR *dos = toDos(path.c_str());
    if (!dos) return {};
    std::wstring result(dos);
    // wine allocates the returned name on the process heap, so it is copied first and then freed
    // there.
    HeapFree(GetProcessHeap(), 0, dos);
    return result;
}

// One argument as the C runtime's command-line parser reads it back.
void AppendQuoted(std::wstring &line, const std::wstring &arg) {
    if (!line.empty()) line += L' ';
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special to the parser only before a quote, so their number is held back
        // until the next character is known. For a\"b one backslash is pending at the quote and
        // three are written, giving a\\\"b; before any other character they stay as they were.
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

}  // namespace

ProcessId StartProcess(const std::vector<std::string> &argv) {
    if (argv.empty()) return NoProcess;
    const std::wstring program = ProgramPath(argv[0]);
    if (program.empty()) return NoProcess;
    std::wstring line;
    AppendQuoted(line, program);
    for (size_t i = 1; i < argv.size(); ++i) AppendQuoted(line, WideOf(argv[i]));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // CreateProcessW may write into the command line, hence the mutable buffer. The null
    // environment argument lets the child inherit this process's variables, including those set by
    // SetEnvironmentValue.
    if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info)) {
        return NoProcess;
    }
    if (info.hThread) CloseHandle(info.hThread);
    return info.hProcess ? reinterpret_cast<ProcessId>(info.hProcess) : UnheldProcess;
}

void StopProcess(ProcessId process) {
    // Turns away both NoProcess (-1) and UnheldProcess (0), neither of which is a handle to close.
    if (process <= 0) return;
    const HANDLE h = reinterpret_cast<HANDLE>(process);
    TerminateProcess(h, 1);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
}

bool WaitForProcess(ProcessId process, ProcessEnd *end) {
    if (process <= 0 || !end) return false;
    const HANDLE h = reinterpret_cast<HANDLE>(process);
    DWORD code = 0;
    const bool ended = WaitForSingleObject(h, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(h, &code);
    if (ended) {
        end->exitCode = static_cast<int>(code);
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof counters;
        // The memory counters can still be read after the process has ended, but only while its
        // handle is open, so this comes before CloseHandle.
        end->peakResidentBytes = GetProcessMemoryInfo(h, &counters, sizeof counters)
                                     ? static_cast<int64_t>(counters.PeakWorkingSetSize)
                                     : -1;
    }
    // The handle is released even when the wait failed, so the process value must not be used
    // again.
    CloseHandle(h);
    return ended;
}

bool SetEnvironmentValue(const char *name, const char *value) {
    return name && *name && SetEnvironmentVariableA(name, value) != FALSE;
}

std::string HostSystemPath(const char16_t *path) {
    const auto toUnix = reinterpret_cast<DosToUnixProc>(WineFunction("wine_get_unix_file_name"));
    if (!path || !toUnix) return {};
    char *unixPath = toUnix(reinterpret_cast<const WCHAR *>(path));
    if (!unixPath) return {};
    std::string result(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

}  // namespace platform

#endif
