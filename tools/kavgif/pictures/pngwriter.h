// PNG files written as their rows come: the chunks (IHDR, PLTE, tRNS, IDAT,
// IEND) built here over zlib's deflate and CRC, the bytes handed to a sink
// in pieces, so no picture is ever held whole. The rows are deflated in
// pieces of about a MiB each, every piece on its own (a piece ends on a
// byte boundary, which deflate's sync flush gives), so that the pieces of a
// large picture can be deflated on several threads at once; the file's
// bytes are the same with threads or without.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class WorkerPool;

enum class PngColour : uint8_t { Grey = 0, Rgb = 2, Palette = 3, Rgba = 6 };

struct PngFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    PngColour colour = PngColour::Palette;
    int bitDepth = 8;              // 1, 2, 4 or 8 (8 for RGB and RGBA)
    std::vector<uint8_t> palette;  // RGB triples, 1 to 256 of them, for a palette PNG
    std::vector<uint8_t> alpha;    // a palette PNG's tRNS: the opacity of its first entries, at most all
};

// Where the file's bytes go, in order: false with the reason stops the
// writer.
class PngSink {
public:
    virtual bool Put(const uint8_t *data, size_t size, std::string &reason) = 0;

protected:
    ~PngSink() = default;
};

// The bit depth that holds samples of `bits` bits: 1, 2, 4 or 8.
int PngDepthForBits(int bits);

class PngWriter {
public:
    // `level` is deflate's, 0 (stored) to 9. With a pool, pieces are
    // deflated on its threads, a few per thread in flight.
    PngWriter(PngSink &sink, int level, WorkerPool *pool = nullptr);
    ~PngWriter();  // waits for the pieces in flight
    PngWriter(const PngWriter &) = delete;
    PngWriter &operator=(const PngWriter &) = delete;

    // The signature, IHDR, PLTE and tRNS. False with the reason.
    bool Begin(const PngFormat &format, std::string &reason);
    // The next row, top to bottom: one byte per sample (three per pixel for
    // RGB, four for RGBA), each below 2^bitDepth; packed here. False with
    // the reason.
    bool Row(const uint8_t *samples, std::string &reason);
    // The rest of the deflate stream and IEND, once every row is in. False
    // with the reason.
    bool Finish(std::string &reason);

    struct Piece;

private:
    bool Chunk(const char *type, const uint8_t *data, size_t size, std::string &reason);
    // The rows gathered so far to be deflated, the last piece or not.
    bool Ship(bool last, std::string &reason);
    // The oldest piece's deflated bytes to the IDAT chunks.
    bool PutOldest(std::string &reason);
    bool PutIdat(const uint8_t *data, size_t size, bool end, std::string &reason);

    PngSink &sink_;
    int level_;
    WorkerPool *pool_;
    PngFormat format_;
    bool begun_ = false;
    uint32_t rows_ = 0;
    size_t rowBytes_ = 0;           // the filter byte and the packed row
    std::vector<uint8_t> rowsIn_;   // the rows of the piece being gathered
    std::deque<std::unique_ptr<Piece>> flight_;
    uint32_t adler_ = 1;            // of every row put out so far
    std::vector<uint8_t> idat_;     // what the next IDAT chunk holds
    std::vector<uint8_t> chunk_;
};
