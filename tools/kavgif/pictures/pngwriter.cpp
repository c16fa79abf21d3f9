/*
 * Packs rows of samples, deflates them in independent pieces and joins the results into one zlib
 * stream inside IDAT chunks. Begin sends the header chunks, Row gathers packed rows in rowsIn_
 * until Ship makes a piece of them, and PutOldest takes finished pieces from the front of flight_,
 * so output keeps row order whichever thread finishes first. Finish ships the remainder, drains
 * the queue and closes the file. Begin, one Row per row, then Finish is the order needed.
 */
#include "pictures/pngwriter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <zlib.h>

#include "os/workerpool.h"

namespace {

// Deflate output is sent as IDAT chunks of this size: big enough that the
// chunk framing costs nothing, small enough to hold.
constexpr size_t IdatSize = 64 * 1024;
// Rows are deflated in pieces of at least this many bytes: enough that the
// window a piece starts without costs next to nothing in size.
constexpr size_t PieceBytes = 1024 * 1024;
// Pieces in flight for each thread of the pool: the threads never wait
// for the rows, nor the rows for long for the threads.
constexpr size_t PiecesPerThread = 2;

void PutBigEndian(uint8_t *at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

int Channels(PngColour colour) {
    switch (colour) {
    case PngColour::Rgb: return 3;
    case PngColour::Rgba: return 4;
    default: return 1;
    }
}

// The zlib header of a stream deflated at `level`, as zlib writes it.
void ZlibHeader(int level, uint8_t header[2]) {
    // The pieces are raw deflate without a zlib header, so it is built here. The two top bits of
    // the second byte tell the level's class.
    const unsigned flags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    const unsigned cmf = 0x78;  // deflate, a 32 KiB window
    unsigned flg = flags << 6;
    // The two bytes read as a 16-bit number must be a multiple of 31. At level 6, 0x7880 leaves 3,
    // so 28 is added, giving 0x789C.
    flg += 31 - ((cmf << 8) + flg) % 31;
    header[0] = static_cast<uint8_t>(cmf);
    header[1] = static_cast<uint8_t>(flg);
}

}  // namespace

// Once submitted, a piece belongs to the pool's thread until Wait returns; out, adler and ok are
// not to be read before that.
struct PngWriter::Piece {
    std::vector<uint8_t> in;   // rows, let go once deflated
    std::vector<uint8_t> out;  // raw deflate, ending on a byte boundary
    // Kept apart because in is emptied after deflating, while joining the checksums still needs
    // the length.
    size_t inSize = 0;
    uint32_t adler = 1;
    bool last = false;
    // False until deflate has finished, so an early return or failed allocation counts as failure.
    bool ok = false;
    bool queued = false;
    size_t ticket = 0;
};

namespace {

// A piece into raw deflate on its own: the last one ends the stream, any
// other ends in a sync flush.
void DeflatePiece(PngWriter::Piece &piece, int level) noexcept {
    z_stream z{};
    // Negative window bits ask for raw deflate; 15 is the 32 KiB window that ZlibHeader states.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    try {
        piece.out.resize(deflateBound(&z, piece.in.size()) + 64);
        z.next_in = piece.in.data();
        z.avail_in = static_cast<uInt>(piece.in.size());
        size_t done = 0;
        for (;;) {
            z.next_out = piece.out.data() + done;
            z.avail_out = static_cast<uInt>(piece.out.size() - done);
            const int rc = deflate(&z, piece.last ? Z_FINISH : Z_SYNC_FLUSH);
            done = piece.out.size() - z.avail_out;
            if (rc == Z_STREAM_ERROR) break;
            // A sync flush is complete once the input is consumed and output room remains; with no
            // room left, bytes may still be pending, so the buffer grows and deflate is called
            // again. The last piece waits for Z_STREAM_END instead.
            if (piece.last ? rc == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0) {
                piece.ok = true;
                break;
            }
            piece.out.resize(piece.out.size() + piece.out.size() / 2 + 64);
        }
        piece.out.resize(done);
        // Taken over the undeflated rows, filter bytes included, as zlib's checksum demands.
        piece.adler = static_cast<uint32_t>(adler32(1, piece.in.data(), static_cast<uInt>(piece.in.size())));
    } catch (const std::bad_alloc &) {
        piece.ok = false;
    }
    deflateEnd(&z);
    // Swapping with an empty vector releases the memory, which clear() would keep while the piece
    // waits its turn.
    std::vector<uint8_t>().swap(piece.in);
}

}  // namespace

int PngDepthForBits(int bits) {
    if (bits <= 1) return 1;
    if (bits <= 2) return 2;
    if (bits <= 4) return 4;
    return 8;
}

PngWriter::PngWriter(PngSink &sink, int level, WorkerPool *pool) : sink_(sink), level_(level), pool_(pool) {}

PngWriter::~PngWriter() {
    for (const std::unique_ptr<Piece> &piece : flight_) {
        // The jobs hold plain pointers to these pieces, so freeing one still being deflated would
        // leave its thread writing to freed memory. Without a pool nothing is queued and pool_ is
        // not touched.
        if (piece->queued) pool_->Wait(piece->ticket);
    }
}

bool PngWriter::Chunk(const char *type, const uint8_t *data, size_t size, std::string &reason) {
    // One piece a chunk: a sink that flushes each piece flushes it once.
    chunk_.resize(12 + size);
    uint8_t *at = chunk_.data();
    PutBigEndian(at, static_cast<uint32_t>(size));
    std::memcpy(at + 4, type, 4);
    if (size > 0) std::memcpy(at + 8, data, size);
    // The CRC starts at the type, 4 bytes in, and leaves out the length. IEND passes size 0 and a
    // null pointer, which is why the copy above is conditional.
    PutBigEndian(at + 8 + size, static_cast<uint32_t>(crc32(0, at + 4, static_cast<uInt>(4 + size))));
    return sink_.Put(at, chunk_.size(), reason);
}

bool PngWriter::Begin(const PngFormat &format, std::string &reason) {
    const bool depthOk = format.colour == PngColour::Rgb || format.colour == PngColour::Rgba
                             ? format.bitDepth == 8
                             : (format.bitDepth == 1 || format.bitDepth == 2 || format.bitDepth == 4 ||
                                format.bitDepth == 8);
    const size_t entries = format.palette.size() / 3;
    const bool paletteOk = format.colour != PngColour::Palette ||
                           (entries >= 1 && entries <= (size_t{1} << format.bitDepth) &&
                            format.palette.size() % 3 == 0 && format.alpha.size() <= entries);
    const bool alphaOk = format.alpha.empty() || format.colour == PngColour::Palette;
    if (format.width == 0 || format.height == 0 || format.width > 0x7FFFFFFF || format.height > 0x7FFFFFFF ||
        !depthOk || !paletteOk || !alphaOk || level_ < 0 || level_ > 9 || begun_) {
        reason = "no PNG of that form can be written";
        return false;
    }
    format_ = format;
    begun_ = true;
    const size_t samples = static_cast<size_t>(format.width) * Channels(format.colour);
    rowBytes_ = 1 + (samples * format.bitDepth + 7) / 8;  // filter type 0: none, then the packed row
    // A piece is shipped as soon as it reaches PieceBytes, so it exceeds that by less than one row
    // and the buffer need not grow.
    rowsIn_.reserve(PieceBytes + rowBytes_);
    idat_.reserve(IdatSize);
    uint8_t header[2];
    ZlibHeader(level_, header);
    // The header only waits in idat_ here; it goes out at the front of the first IDAT chunk, after
    // PLTE and tRNS.
    idat_.assign(header, header + 2);

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t ihdr[13];
    PutBigEndian(ihdr, format.width);
    PutBigEndian(ihdr + 4, format.height);
    ihdr[8] = static_cast<uint8_t>(format.bitDepth);
    ihdr[9] = static_cast<uint8_t>(format.colour);
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filtering, not interlaced
    if (!sink_.Put(signature, sizeof signature, reason) || !Chunk("IHDR", ihdr, sizeof ihdr, reason)) return false;
    if (format.colour != PngColour::Palette) return true;
    return Chunk("PLTE", format.palette.data(), format.palette.size(), reason) &&
           (format.alpha.empty() || Chunk("tRNS", format.alpha.data(), format.alpha.size(), reason));
}

bool PngWriter::PutIdat(const uint8_t *data, size_t size, bool end, std::string &reason) {
    while (size > 0) {
        // idat_ is below IdatSize whenever the loop gets here, so take is at least 1. With 2 bytes
        // held and 100000 coming, 65534 fill a chunk and 34466 stay for the next.
        const size_t take = std::min(size, IdatSize - idat_.size());
        idat_.insert(idat_.end(), data, data + take);
        data += take;
        size -= take;
        if (idat_.size() == IdatSize) {
            if (!Chunk("IDAT", idat_.data(), idat_.size(), reason)) return false;
            idat_.clear();
        }
    }
    if (end && !idat_.empty()) {
        if (!Chunk("IDAT", idat_.data(), idat_.size(), reason)) return false;
        idat_.clear();
    }
    return true;
}

bool PngWriter::PutOldest(std::string &reason) {
    std::unique_ptr<Piece> piece = std::move(flight_.front());
    flight_.pop_front();
    if (piece->queued) pool_->Wait(piece->ticket);
    if (!piece->ok) {
        reason = "deflate failed (out of memory)";
        return false;
    }
    // Joins the checksum of the rows so far with this piece's without reading the rows again; it
    // depends on order, so pieces must be taken from the front.
    adler_ = static_cast<uint32_t>(adler32_combine(adler_, piece->adler, static_cast<z_off_t>(piece->inSize)));
    if (!PutIdat(piece->out.data(), piece->out.size(), false, reason)) return false;
    if (!piece->last) return true;
    // A zlib stream ends in the Adler-32 of its undeflated bytes, high byte first; end = true then
    // sends the partly filled chunk.
    uint8_t trailer[4];
    PutBigEndian(trailer, adler_);
    return PutIdat(trailer, sizeof trailer, true, reason);
}

bool PngWriter::Ship(bool last, std::string &reason) {
    auto piece = std::make_unique<Piece>();
    piece->in.swap(rowsIn_);
    piece->inSize = piece->in.size();
    piece->last = last;
    // The address stays valid while the queue changes, since flight_ holds pointers and the piece
    // itself does not move.
    Piece *raw = piece.get();
    flight_.push_back(std::move(piece));
    if (!last) rowsIn_.reserve(PieceBytes + rowBytes_);
    const int level = level_;
    if (pool_) {
        raw->ticket = pool_->Submit([raw, level] { DeflatePiece(*raw, level); });
        // Set after Submit has returned, so a piece without a ticket is not waited for.
        raw->queued = true;
    } else {
        DeflatePiece(*raw, level);
    }
    // With 4 threads up to 8 pieces stay in flight, which bounds the memory held. Without a pool
    // the limit is 0 and the piece just deflated is written at once. The last piece drains the
    // queue either way.
    const size_t inFlight = pool_ ? PiecesPerThread * std::max(1u, pool_->Threads()) : 0;
    while (flight_.size() > inFlight || (last && !flight_.empty())) {
        if (!PutOldest(reason)) return false;
    }
    return true;
}

bool PngWriter::Row(const uint8_t *samples, std::string &reason) {
    if (!begun_ || rows_ == format_.height) {
        reason = "a PNG row past the picture";
        return false;
    }
    const size_t count = static_cast<size_t>(format_.width) * Channels(format_.colour);
    const size_t at = rowsIn_.size();
    // The zeros matter twice: the first byte is filter type 0, and the packing below ORs samples
    // into bytes that must start clear.
    rowsIn_.resize(at + rowBytes_, 0);
    uint8_t *out = rowsIn_.data() + at + 1;
    const int depth = format_.bitDepth;
    if (depth == 8) {
        std::memcpy(out, samples, count);
    } else {
        // The first sample in the highest bits of each byte.
        const unsigned perByte = 8 / depth;
        const unsigned mask = (1u << depth) - 1;
        for (size_t k = 0; k < count; ++k) {
            const unsigned shift = 8 - depth * (1 + k % perByte);
            // At depth 4, samples 3 and 10 become 0x30 | 0x0A = 0x3A. The mask keeps a sample that
            // is too large from spilling into its neighbour.
            out[k / perByte] |= static_cast<uint8_t>((samples[k] & mask) << shift);
        }
    }
    ++rows_;
    return rowsIn_.size() < PieceBytes || Ship(false, reason);
}

bool PngWriter::Finish(std::string &reason) {
    if (!begun_ || rows_ != format_.height) {
        reason = "the PNG is missing rows";
        return false;
    }
    // The last piece may be empty, when the final row had just filled one; it is still needed, as
    // it carries the end of the deflate stream and brings out the checksum.
    return Ship(true, reason) && Chunk("IEND", nullptr, 0, reason);
}
