#include "errors.h"

namespace {

struct ErrorText {
    int code;
    const char *meaning;
};

constexpr ErrorText ErrorTexts[] = {
    {-4415, "fewer bytes read than requested"},
    {-4453, "not a GIF file, or a request the driver does not support"},
    {-4500, "out of memory"},
    {-4501, "invalid function or parameter (system error)"},
    {-4502, "a required document tag is missing"},
    {-4505, "write failed"},
    {-4507, "close failed"},
    {-4508, "create failed"},
    {-4509, "disk full or short write"},
    {-4510, "invalid handle"},
    {-4513, "access denied"},
    {-4514, "file or path not found"},
    {-4515, "open failed"},
    {-4517, "seek failed, or the file is not where it must be"},
    {-4518, "operation not available"},
    {-4522, "read past the end of a page's data"},
    {-4523, "out of system resources"},
    {-4524, "delete failed"},
    {-4542, "lock violation"},
    {-4543, "sharing buffer exceeded"},
    {-4546, "read failed, or the GIF stream ended early"},
    {-4594, "the loaded host library is too old"},
};

}  // namespace

const char *DriverErrorMeaning(int code) {
    for (const ErrorText &e : ErrorTexts) {
        if (e.code == code) return e.meaning;
    }
    return "unknown error";
}
