// Positioning within ftp sources, which the internet service cannot move
// within: forward by reading and dropping what is read, backward by
// reopening and reading from the start. Every byte passes through the
// source's own read, so ftpPos follows it.
#include "fileio/ftpseek.h"

#include "abi/iotable.h"
#include "fileio/fileobject.h"
#include "fileio/network.h"

namespace {

struct Skipper {
    explicit Skipper(FileObject *o) : object(o) {}

    FileObject *object;
    uint8_t scratch[FtpSkipChunk];

    // Reads until the position reaches target or a read delivers nothing.
    int32_t ReadForwardTo(int64_t target) {
        while (object->ftpPos < target) {
            const int64_t left = target - object->ftpPos;
            const uint32_t chunk = static_cast<uint32_t>(left < FtpSkipChunk ? left : FtpSkipChunk);
            if (NetworkRead(object, scratch, chunk) <= 0) break;
        }
        return object->ftpPos;
    }

    // Reads whole chunks until one comes back short: the position reached
    // is the length of the resource.
    void LearnEnd() {
        while (NetworkRead(object, scratch, FtpSkipChunk) == FtpSkipChunk) {
        }
        object->ftpEnd = object->ftpPos;
    }

    // A target before the start is refused, leaving the position as it is.
    int32_t FromStart(int64_t target) {
        if (target < 0) return -1;
        if (target == object->ftpPos) return object->ftpPos;
        if (target > object->ftpPos) return ReadForwardTo(target);
        return Reopened(target);
    }

    // Back to the start, then forward to target (not below 0).
    int32_t Reopened(int64_t target) {
        if (target < 0) return -1;
        if (!FtpReopen(object)) return -1;
        if (target == 0) return object->ftpPos;
        return ReadForwardTo(target);
    }
};

}  // namespace

int32_t FtpSeek(FileObject *object, int32_t distance, int32_t method) {
    // A source whose reopen failed cannot be positioned any more.
    if (!object->resource) return -1;
    Skipper skip(object);
    if (method == IoSeekEnd && object->ftpEnd != 0) return skip.FromStart(int64_t{object->ftpEnd} + distance);
    if (method == IoSeekCurrent) {
        if (distance == 0) return object->ftpPos;
        if (distance > 0) return skip.ReadForwardTo(int64_t{object->ftpPos} + distance);
        return skip.Reopened(int64_t{object->ftpPos} + distance);
    }
    if (method == IoSeekEnd) {
        skip.LearnEnd();
        // The position stays at the end: a positive distance is not applied.
        if (distance >= 0) return object->ftpPos;
        return skip.Reopened(int64_t{object->ftpEnd} + distance);
    }
    return skip.FromStart(distance);
}
