// The host's LZW codec: hostile streams end in a defined result within the
// image, the encoder's output decodes to its pixels whatever the pieces fed,
// and interlaced rows land where the four passes put them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "lzw/lzw.h"
#include "support/lzw_codes.h"

namespace {

// What a decoder handed out: rows in order, each row's pixels.
struct Decoded {
    LzwStatus status = LzwStatus::Ok;
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> rowCounts;
    bool inOrder = true;
    bool fedPastEnd = false;  // Feed still wanted bytes after Finish's outcome
};

void Collect(void *context, uint32_t row, const uint8_t *pixels, uint32_t count) {
    auto *d = static_cast<Decoded *>(context);
    d->inOrder = d->inOrder && row == d->rowCounts.size();
    d->rowCounts.push_back(count);
    d->pixels.insert(d->pixels.end(), pixels, pixels + count);
}

// Decodes `data` fed in pieces of `piece` bytes (0: all at once).
Decoded Decode(int codeSize, uint32_t width, uint32_t height, const std::vector<uint8_t> &data, size_t piece = 0) {
    Decoded d;
    LzwDecoder decoder(codeSize, width, height, Collect, &d);
    const size_t step = piece ? piece : (data.empty() ? 1 : data.size());
    for (size_t at = 0; at < data.size(); at += step) {
        if (!decoder.Feed(data.data() + at, std::min(step, data.size() - at))) break;
    }
    d.status = decoder.Finish();
    d.fedPastEnd = decoder.Finish() != d.status || !decoder.Ended() || decoder.Feed(data.data(), data.size());
    return d;
}

std::vector<uint8_t> Encode(int codeSize, const std::vector<uint8_t> &pixels, size_t piece = 0) {
    std::vector<uint8_t> out;
    LzwEncoder encoder(codeSize, out);
    const size_t step = piece ? piece : (pixels.empty() ? 1 : pixels.size());
    for (size_t at = 0; at < pixels.size(); at += step) {
        EXPECT_TRUE(encoder.Put(pixels.data() + at, std::min(step, pixels.size() - at)));
    }
    EXPECT_TRUE(encoder.Finish());
    return out;
}

// Code size 2: clear 4, end 5, first entry 6. Images of 4 x 2 pixels.
constexpr uint32_t Clear = 4, End = 5;

struct HostileCase {
    const char *name;
    int codeSize;
    std::vector<uint8_t> data;
    LzwStatus status;
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> rowCounts;
};

void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.name; }

std::vector<uint8_t> FullImage() { return LzwCodeWriter(2).Codes({Clear, 1, 2, 3, 0, 1, 2, 3, 0, End}).Bytes(); }

std::vector<HostileCase> HostileCases() {
    const std::vector<uint8_t> image = {1, 2, 3, 0, 1, 2, 3, 0};
    std::vector<uint8_t> trailing = FullImage();
    trailing.insert(trailing.end(), {0xFF, 0x00, 0x37, 0xFF});
    return {
        {"WholeImage", 2, FullImage(), LzwStatus::Ok, image, {4, 4}},
        {"NoLeadingClear", 2, LzwCodeWriter(2).Codes({1, 2, 3, 0, 1, 2, 3, 0, End}).Bytes(), LzwStatus::Ok, image, {4, 4}},
        // The string of the entry being made: the previous string and its first pixel.
        {"CodeOfTheEntryBeingMade", 2, LzwCodeWriter(2).Codes({Clear, 1, 6, 7, 0, 2, End}).Bytes(), LzwStatus::Ok,
         {1, 1, 1, 1, 1, 1, 0, 2}, {4, 4}},
        {"FirstCodeNotALiteral", 2, LzwCodeWriter(2).Codes({Clear, 6, 1, 2}).Bytes(), LzwStatus::BadCode, {}, {}},
        {"FirstCodeAfterAClearNotALiteral", 2, LzwCodeWriter(2).Codes({Clear, 1, 2, Clear, 7, 3}).Bytes(),
         LzwStatus::BadCode, {1, 2}, {2}},
        {"CodePastTheTable", 2, LzwCodeWriter(2).Codes({Clear, 1, 2, 3, 0, 1, 11, 2}).Bytes(), LzwStatus::BadCode,
         {1, 2, 3, 0, 1}, {4, 1}},
        {"EndCodeFirst", 2, LzwCodeWriter(2).Codes({Clear, End, 1, 2}).Bytes(), LzwStatus::Short, {}, {}},
        {"EndCodeBeforeTheLastPixel", 2, LzwCodeWriter(2).Codes({Clear, 1, 2, 3, 0, 1, End, 2, 3}).Bytes(),
         LzwStatus::Short, {1, 2, 3, 0, 1}, {4, 1}},
        // Cut inside the code after the last one listed.
        {"DataEndsEarly", 2, LzwCodeWriter(2).Codes({Clear, 1, 2}).Cut(), LzwStatus::Short, {1}, {1}},
        {"DataEndsEarlyInTheSecondRow", 2, LzwCodeWriter(2).Codes({Clear, 1, 2, 3, 0, 1, 2, 3}).Cut(), LzwStatus::Short,
         {1, 2, 3, 0, 1, 2}, {4, 2}},
        {"NoData", 2, {}, LzwStatus::Short, {}, {}},
        {"OnlyClears", 2, LzwCodeWriter(2).Codes({Clear, Clear, Clear, Clear, Clear, Clear, Clear, Clear}).Cut(),
         LzwStatus::Short, {}, {}},
        {"DataAfterTheEndCode", 2, trailing, LzwStatus::Ok, image, {4, 4}},
        // The image is full before the end code: the rest is not decoded.
        {"MorePixelsThanTheImage", 2, LzwCodeWriter(2).Codes({Clear, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, End}).Bytes(),
         LzwStatus::Ok, image, {4, 4}},
        {"StringPastTheLastPixel", 2, LzwCodeWriter(2).Codes({Clear, 1, 6, 7, 8, 9, End}).Bytes(), LzwStatus::Ok,
         {1, 1, 1, 1, 1, 1, 1, 1}, {4, 4}},
        {"CodeAfterTheLastPixelIsBad", 2, LzwCodeWriter(2).Codes({Clear, 1, 2, 3, 0, 1, 2, 3, 0}).Raw(31, 5).Bytes(),
         LzwStatus::Ok, image, {4, 4}},
        {"CodeSize0", 0, FullImage(), LzwStatus::Unusable, {}, {}},
        {"CodeSize1", 1, FullImage(), LzwStatus::Unusable, {}, {}},
        {"CodeSize9", 9, FullImage(), LzwStatus::Unusable, {}, {}},
        {"CodeSize12", 12, FullImage(), LzwStatus::Unusable, {}, {}},
    };
}

class HostileStream : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileStream, EndsInADefinedResultWithinTheImage) {
    const HostileCase &c = GetParam();
    for (const size_t piece : {size_t{0}, size_t{1}, size_t{3}}) {
        SCOPED_TRACE("fed in pieces of " + std::to_string(piece) + " bytes");
        const Decoded d = Decode(c.codeSize, 4, 2, c.data, piece);
        EXPECT_EQ(d.status, c.status) << LzwStatusText(d.status);
        EXPECT_EQ(d.pixels, c.pixels);
        EXPECT_EQ(d.rowCounts, c.rowCounts);
        EXPECT_TRUE(d.inOrder);
        EXPECT_FALSE(d.fedPastEnd);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileStream, testing::ValuesIn(HostileCases()),
                         [](const testing::TestParamInfo<HostileCase> &i) { return std::string(i.param.name); });

// Literals alone, each code after the first making the entry "previous
// pixel, this pixel", fill the table to 4096 entries; the decoder then goes
// on at 12 bits without new entries, and a clear starts again at 3 bits.
TEST(LzwDecoder, AFullTableKeepsDecodingAtTwelveBits) {
    LzwCodeWriter w(2);
    w.Code(Clear);
    std::vector<uint8_t> literals;
    for (uint32_t k = 0; k < 4095; ++k) literals.push_back(static_cast<uint8_t>((k * 7 + k / 5) % 4));
    for (uint8_t p : literals) w.Code(p);
    // Entry 6 + k - 1 holds literals k - 1 and k; 4095 is the last one.
    const auto entry = [&](uint32_t code) { return std::vector<uint8_t>{literals[code - 6], literals[code - 5]}; };
    std::vector<uint8_t> expected = literals;
    for (uint32_t code : {4095u, 6u, 3u, 4095u}) {
        w.Code(code);
        if (code < Clear) {
            expected.push_back(static_cast<uint8_t>(code));
        } else {
            for (uint8_t p : entry(code)) expected.push_back(p);
        }
    }
    w.Code(Clear).Codes({2, 1, 6}).Code(End);
    expected.insert(expected.end(), {2, 1, 2, 1});
    const std::vector<uint8_t> data = w.Bytes();
    const uint32_t width = static_cast<uint32_t>(expected.size());
    for (const size_t piece : {size_t{0}, size_t{1}, size_t{5}}) {
        const Decoded d = Decode(2, width, 1, data, piece);
        EXPECT_EQ(d.status, LzwStatus::Ok);
        EXPECT_EQ(d.pixels, expected);
    }
}

// Strings far longer than a row: entries of growing runs of one pixel.
TEST(LzwDecoder, StringsAcrossManyRows) {
    LzwCodeWriter w(2);
    w.Codes({Clear, 3});
    uint32_t run = 1, total = 1;
    for (uint32_t code = 6; total + run + 1 <= 3000 && code < 4000; ++code) {
        w.Code(code);  // each names the run before it plus one pixel
        run += 1;
        total += run;
    }
    const std::vector<uint8_t> data = w.Code(End).Bytes();
    const Decoded d = Decode(2, 3, total / 3 + 1, data);
    EXPECT_EQ(d.status, LzwStatus::Short);
    EXPECT_EQ(d.pixels, std::vector<uint8_t>(total, 3));
    EXPECT_TRUE(d.inOrder);
}

struct StreamCase {
    const char *name;
    int codeSize;
    uint32_t width;
    size_t codes;
    int making;         // percent of codes naming the entry being made
    size_t clearEvery;  // 0: the table fills and stays full
    bool moves;         // long enough for the decoder's window to move on
};

void PrintTo(const StreamCase &c, std::ostream *os) { *os << c.name; }

class LzwAgainstPlain : public testing::TestWithParam<StreamCase> {};

// Random streams of valid codes, held to the plain decoder: strings copied
// from where they were written last, the entry being made right behind its
// copy, strings across rows, and past History + Run pixels a window that
// moves on and leaves entries behind to be spelt out. Each stream decodes
// into an image it fills before it ends (ok) and one it ends inside (short).
TEST_P(LzwAgainstPlain, DecodesAsThePlainDecoder) {
    const StreamCase &c = GetParam();
    const std::vector<uint8_t> data =
        LzwCodeWriter(c.codeSize).Codes(LzwRandomCodes(c.codeSize, c.codes, c.width, c.making, c.clearEvery)).Bytes();
    const size_t all = LzwPlainDecode(c.codeSize, c.width, 65535, data.data(), data.size()).pixels.size();
    ASSERT_LT(all, size_t{c.width} * 65535);
    if (c.moves) {
        ASSERT_GT(all, size_t{LzwDecoder::History} + LzwDecoder::Run + c.width);
    }
    const uint32_t rows = static_cast<uint32_t>(all / c.width);
    for (const uint32_t height : {std::max(1u, rows * 2 / 3), rows + 1}) {
        const LzwPlainResult plain = LzwPlainDecode(c.codeSize, c.width, height, data.data(), data.size());
        ASSERT_EQ(plain.status, height > rows ? LzwStatus::Short : LzwStatus::Ok);
        for (const size_t piece : {size_t{0}, size_t{1}, size_t{61}}) {
            SCOPED_TRACE(std::to_string(height) + " rows, pieces of " + std::to_string(piece) + " bytes");
            const Decoded d = Decode(c.codeSize, c.width, height, data, piece);
            EXPECT_EQ(d.status, plain.status) << LzwStatusText(d.status);
            EXPECT_TRUE(d.pixels == plain.pixels) << d.pixels.size() << " pixels, the plain decoder " << plain.pixels.size();
            EXPECT_TRUE(d.inOrder);
            EXPECT_FALSE(d.fedPastEnd);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, LzwAgainstPlain,
                         testing::Values(StreamCase{"SmallImageHeldWhole", 2, 5, 300, 30, 0, false},
                                         StreamCase{"ClearsOften", 8, 97, 20000, 20, 500, false},
                                         StreamCase{"FullTableMovingWindow", 8, 1000, 100000, 30, 0, true},
                                         StreamCase{"NarrowRowsMovingWindow", 3, 7, 30000, 25, 0, true},
                                         StreamCase{"WidestRowsMovingWindow", 8, 65535, 60000, 40, 0, true},
                                         StreamCase{"LongStrings", 2, 3000, 20000, 80, 0, true}),
                         [](const testing::TestParamInfo<StreamCase> &i) { return std::string(i.param.name); });

std::vector<uint8_t> RandomPixels(size_t n, int codeSize, uint32_t seed, int runs) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    uint8_t value = 0;
    for (size_t k = 0; k < n; ++k) {
        if (runs == 0 || rng() % static_cast<uint32_t>(runs) == 0) value = static_cast<uint8_t>(rng() % (1u << codeSize));
        out[k] = value;
    }
    return out;
}

struct RoundTripCase {
    int codeSize;
    uint32_t width;
    uint32_t height;
    int runs;  // 0: noise; n: a new value one pixel in n
};

void PrintTo(const RoundTripCase &c, std::ostream *os) {
    *os << "code size " << c.codeSize << ", " << c.width << "x" << c.height << ", runs " << c.runs;
}

class LzwRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(LzwRoundTrip, DecodesToThePixelsWhateverThePieces) {
    const RoundTripCase &c = GetParam();
    const std::vector<uint8_t> pixels = RandomPixels(size_t{c.width} * c.height, c.codeSize, 11u * c.width + c.codeSize, c.runs);
    const std::vector<uint8_t> data = Encode(c.codeSize, pixels);
    EXPECT_EQ(Encode(c.codeSize, pixels, 1), data);
    EXPECT_EQ(Encode(c.codeSize, pixels, 333), data);
    for (const size_t piece : {size_t{0}, size_t{1}, size_t{254}}) {
        const Decoded d = Decode(c.codeSize, c.width, c.height, data, piece);
        EXPECT_EQ(d.status, LzwStatus::Ok);
        EXPECT_EQ(d.pixels, pixels);
        EXPECT_EQ(d.rowCounts, std::vector<uint32_t>(c.height, c.width));
    }
}

INSTANTIATE_TEST_SUITE_P(Images, LzwRoundTrip,
                         testing::Values(RoundTripCase{2, 1, 1, 0}, RoundTripCase{2, 17, 9, 3},
                                         RoundTripCase{3, 64, 64, 0}, RoundTripCase{4, 5, 300, 4},
                                         RoundTripCase{5, 200, 50, 0}, RoundTripCase{6, 1, 700, 2},
                                         RoundTripCase{7, 123, 45, 8}, RoundTripCase{8, 300, 300, 0},
                                         RoundTripCase{8, 640, 480, 20}, RoundTripCase{8, 65535, 2, 1000},
                                         RoundTripCase{2, 1000, 1000, 0}));

TEST(LzwEncoder, AnEmptyImageIsAClearAndTheEndCode) {
    EXPECT_EQ(Encode(2, {}), LzwCodeWriter(2).Codes({Clear, End}).Bytes());
    EXPECT_EQ(Encode(8, {}), LzwCodeWriter(8).Codes({256, 257}).Bytes());
    EXPECT_EQ(Decode(2, 0, 0, Encode(2, {})).status, LzwStatus::Ok);
}

TEST(LzwEncoder, RefusesWhatItCannotCode) {
    std::vector<uint8_t> out;
    LzwEncoder encoder(2, out);
    const uint8_t pixels[] = {1, 3, 4, 0};
    EXPECT_FALSE(encoder.Put(pixels, 4));
    EXPECT_FALSE(encoder.Put(pixels, 1));
    EXPECT_FALSE(encoder.Finish());
    for (const int size : {0, 1, 9, 12, -1}) {
        std::vector<uint8_t> none;
        LzwEncoder unusable(size, none);
        EXPECT_FALSE(unusable.Put(pixels, 1)) << size;
        EXPECT_FALSE(unusable.Finish()) << size;
        EXPECT_TRUE(none.empty()) << size;
    }
}

// The largest page GIF holds: rows come out as they complete, with no
// buffer for the whole picture (width x height would be 4 GiB).
TEST(LzwDecoder, TheLargestPageStreamsRowByRow) {
    const std::vector<uint8_t> rows = RandomPixels(size_t{65535} * 3, 8, 5, 6);
    const std::vector<uint8_t> data = Encode(8, rows);
    const Decoded d = Decode(8, 65535, 65535, data, 4096);
    EXPECT_EQ(d.status, LzwStatus::Short);
    EXPECT_EQ(d.pixels, rows);
    EXPECT_EQ(d.rowCounts, std::vector<uint32_t>(3, 65535));
    // Cut inside the third row: two whole rows and what came of the third.
    const std::vector<uint8_t> cut(data.begin(), data.begin() + static_cast<long>(data.size() * 5 / 6));
    const Decoded c = Decode(8, 65535, 65535, cut, 4096);
    EXPECT_EQ(c.status, LzwStatus::Short);
    ASSERT_EQ(c.rowCounts.size(), 3u);
    EXPECT_EQ(c.rowCounts[1], 65535u);
    EXPECT_LT(c.rowCounts[2], 65535u);
    EXPECT_TRUE(std::equal(c.pixels.begin(), c.pixels.end(), rows.begin()));
    EXPECT_TRUE(c.inOrder);
}

TEST(LzwDecoder, AWidthAboveWhatGifHoldsIsRefused) {
    EXPECT_EQ(Decode(2, 65536, 1, FullImage()).status, LzwStatus::Unusable);
    EXPECT_EQ(Decode(2, 65536, 1, FullImage()).pixels.size(), 0u);
}

TEST(LzwCodeSize, FromBitsPerSample) {
    EXPECT_EQ(LzwCodeSizeForBits(1), 2);
    for (int bits = 2; bits <= 8; ++bits) EXPECT_EQ(LzwCodeSizeForBits(bits), bits);
}

TEST(LzwInterlace, RowsOfTheFourPasses) {
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> cases = {
        {1, {0}},
        {2, {0, 1}},
        {3, {0, 2, 1}},
        {5, {0, 4, 2, 1, 3}},
        {8, {0, 4, 2, 6, 1, 3, 5, 7}},
        {11, {0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9}},
    };
    for (const auto &c : cases) {
        std::vector<uint32_t> rows;
        for (uint32_t k = 0; k < c.first; ++k) rows.push_back(LzwInterlacedRow(k, c.first));
        EXPECT_EQ(rows, c.second) << "height " << c.first;
        EXPECT_EQ(LzwInterlacedRow(c.first, c.first), c.first);
    }
    // Every row once, for heights up to 100.
    for (uint32_t h = 1; h <= 100; ++h) {
        std::vector<int> hits(h, 0);
        for (uint32_t k = 0; k < h; ++k) ++hits[LzwInterlacedRow(k, h)];
        EXPECT_EQ(hits, std::vector<int>(h, 1)) << "height " << h;
    }
}

}  // namespace
