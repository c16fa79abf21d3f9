/*
 * Moves whole files and the standard streams between the C library and byte vectors, and sorts
 * names by what they reach. Named files and standard input go through the same read loop; standard
 * input's bytes stay in a function-local static, from which ReadWholeFile hands out copies.
 * Failures return false or null with errno's text.
 */
#include "files/hostfiles.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "os/binarystream.h"
#include "files/localname.h"
#include "files/partfile.h"
#include "platform/platform.h"

namespace {

bool ReadAll(FILE *f, std::vector<uint8_t> &bytes) {
    uint8_t buffer[64 * 1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    // fread returns 0 both at the end and on an error, so only ferror tells them apart; bytes read
    // before an error stay in the vector.
    return !std::ferror(f);
}

}  // namespace

bool IsLocalFileName(const char *name) {
    return !IsStandardStream(name) && !IsMemoryName(name) && NamesLocalFile(name);
}

bool NamesPipe(const char *name) {
    if (!IsLocalFileName(name)) return false;
    std::error_code error;
    // status follows links, so a link to a FIFO counts; with the error_code overload a failed
    // lookup gives another type, hence false, instead of throwing.
    const std::filesystem::file_type type = std::filesystem::status(PathOfName(name), error).type();
    return type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::socket;
}

bool NamesSameFile(const char *a, const char *b) {
    if (IsStandardStream(a) || IsStandardStream(b)) return false;
    const std::u16string wideA = WideName(a), wideB = WideName(b);
    return !wideA.empty() && !wideB.empty() && platform::SameLocalFile(wideA.c_str(), wideB.c_str());
}

const std::vector<uint8_t> *StandardInputBytes(std::string &reason) {
    // Standard input can be read once: a name given twice gets the same bytes.
    static std::vector<uint8_t> input;
    static bool read = false;
    if (!read) {
        MakeBinary(stdin);
        if (!ReadAll(stdin, input)) {
            reason = std::strerror(errno);
            // `read` stays false here, so a later call tries again and must not append to a
            // partial result.
            input.clear();
            return nullptr;
        }
        read = true;
    }
    return &input;
}

bool ReadWholeFile(const char *name, std::vector<uint8_t> &bytes, std::string &reason) {
    bytes.clear();
    if (IsStandardStream(name)) {
        const std::vector<uint8_t> *input = StandardInputBytes(reason);
        if (!input) return false;
        bytes = *input;
        return true;
    }
    FILE *f = OpenNamedFile(name, "rb");
    if (!f) {
        reason = std::strerror(errno);
        return false;
    }
    const bool ok = ReadAll(f, bytes);
    // Taken before fclose, which may change errno.
    if (!ok) reason = std::strerror(errno);
    std::fclose(f);
    return ok;
}

bool WriteStandardOutput(const std::vector<uint8_t> &bytes, std::string &reason) {
    return WriteStandardOutput(bytes.data(), bytes.size(), reason);
}

bool WriteStandardOutput(const uint8_t *data, size_t size, std::string &reason) {
    MakeBinary(stdout);
    // An empty vector's data may be null, so fwrite is skipped; fflush brings out errors that
    // buffering would hide.
    const bool ok = (size == 0 || std::fwrite(data, 1, size, stdout) == size) && std::fflush(stdout) == 0;
    if (!ok) reason = std::strerror(errno);
    return ok;
}

FILE *ReportStream(const char *outName) {
    return IsStandardStream(outName) || (IsLocalFileName(outName) && ReachesStandardOutput(outName)) ? stderr : stdout;
}
