// GIFs made at test time by ImageMagick, Pillow, giflib's gifbuild, gifsicle
// and netpbm (make_gifs.sh, run first as a fixture): what the driver hands a
// host must be what giflib reads, and a copy made through the driver must
// decode, in giflib, to the same frames. The copies and each frame's colours are left
// for check_decoders.py, which opens them with ImageMagick and Pillow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "driver_pages.h"
#include "giflib_view.h"
#include "lzw/lzw.h"
#include "support/namedgif.h"

namespace {

namespace fs = std::filesystem;

struct MadeGif {
    const char *file;
    const char *maker;  // as make_gifs.sh names it in made.txt
    bool interlaced;
};

constexpr MadeGif MadeGifs[] = {
    {"im-1bit.gif", "imagemagick", false},   {"im-4bit.gif", "imagemagick", false},
    {"im-8bit.gif", "imagemagick", false},   {"im-interlaced.gif", "imagemagick", true},
    {"im-anim.gif", "imagemagick", false},   {"pil-2bit.gif", "pillow", false},
    {"pil-4bit.gif", "pillow", false},       {"pil-8bit.gif", "pillow", false},
    {"pil-interlaced.gif", "pillow", true},  {"pil-anim.gif", "pillow", false},
    {"gl-local.gif", "giflib", false},       {"gl-interlaced.gif", "giflib", true},
    {"gs-codesize2.gif", "gifsicle", false}, {"gs-details.gif", "gifsicle", false},
    {"nb-3colour.gif", "netpbm", false},
    {"nb-interlaced.gif", "netpbm", true},
};

std::string Env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

// made.txt: "NAME ok" or "NAME missing: why", one line per maker.
std::map<std::string, std::string> Makers(const fs::path &dir) {
    std::map<std::string, std::string> makers;
    std::ifstream in(dir / "made.txt");
    std::string name, rest;
    while (in >> name && std::getline(in, rest)) makers[name] = rest.substr(rest.find_first_not_of(' '));
    return makers;
}

bool WriteFile(const fs::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Where the copy `name` goes, its folder made; empty, and a failure, when
// the tests were not told where copies go.
std::string CopyPath(const std::string &name) {
    const std::string copies = Env("KAV_EXTERNAL_COPIES");
    if (copies.empty()) {
        ADD_FAILURE() << "KAV_EXTERNAL_COPIES is not set";
        return "";
    }
    fs::create_directories(copies);
    return (fs::path(copies) / name).string();
}

std::string CaseName(const testing::TestParamInfo<MadeGif> &info) {
    std::string name = info.param.file;
    for (char &c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

class MadeGifTest : public testing::TestWithParam<MadeGif> {
protected:
    void SetUp() override {
        const std::string dir = Env("KAV_EXTERNAL_GIFS");
        if (dir.empty()) GTEST_SKIP() << "KAV_EXTERNAL_GIFS is not set: run through ctest, which makes the GIFs first";
        const auto makers = Makers(dir);
        const auto it = makers.find(GetParam().maker);
        ASSERT_NE(it, makers.end()) << dir << "/made.txt does not name " << GetParam().maker;
        if (it->second != "ok") GTEST_SKIP() << GetParam().maker << " " << it->second;
        path = (fs::path(dir) / GetParam().file).string();
        giflib = GiflibRead(path);
        ASSERT_EQ(giflib.error, "") << path;
        ASSERT_FALSE(giflib.images.empty());
        bool interlaced = false;
        for (const GiflibImage &image : giflib.images) interlaced |= image.interlaced;
        // The maker must still make what the case is about.
        ASSERT_EQ(interlaced, GetParam().interlaced) << path;
    }

    std::string path;
    GiflibFile giflib;
};

using DriverReadsLikeGiflib = MadeGifTest;

TEST_P(DriverReadsLikeGiflib, EveryPageHasGiflibsSizeTableAndLzwBytes) {
    for (const int32_t chunk : {1, 77, 255, 65536}) {
        SCOPED_TRACE("read in calls of " + std::to_string(chunk) + " bytes");
        const DriverFile driver = DriverRead(path, chunk);
        ASSERT_EQ(driver.error, "");
        ASSERT_EQ(driver.pages.size(), giflib.images.size());
        for (size_t k = 0; k < driver.pages.size(); ++k) {
            SCOPED_TRACE("page " + std::to_string(k + 1));
            const PageData &page = driver.pages[k];
            const GiflibImage &image = giflib.images[k];
            EXPECT_EQ(page.width, image.width);
            EXPECT_EQ(page.height, image.height);
            // Without any table the bits come from the colour resolution.
            int bits = image.tableBits ? image.tableBits : giflib.colorResolution;
            std::vector<uint8_t> table = image.table;
            // Pillow writes code size 8 whatever its table, others a smaller
            // one than the table's when the image uses its first colours
            // only: the host needs the code size's bits to decode, and the
            // table is padded or cut to them.
            if (image.codeSize >= 2 && image.codeSize <= 8 && image.codeSize != (bits == 1 ? 2 : bits)) {
                bits = image.codeSize;
                if (!table.empty()) table.resize(3u << bits, 0);
            }
            EXPECT_EQ(page.bits, bits);
            EXPECT_EQ(page.colorMap, ColorMapOfTable(table));
            EXPECT_EQ(page.compression.value_or(-1), image.interlaced ? CompressionLzwInterlaced : CompressionLzw);
            EXPECT_EQ(page.left, 0);
            EXPECT_EQ(page.top, 0);
            EXPECT_EQ(page.data, image.lzw);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, DriverReadsLikeGiflib, testing::ValuesIn(MadeGifs), CaseName);

std::vector<MadeGif> NotInterlaced();

// The GIF details the driver reports, asked for, are giflib's extension
// blocks and descriptors: loop count, comments, background and aspect of the
// file, and every image's position and graphic control values.
void ExpectGiflibsDetails(const DriverFile &driver, const GiflibFile &giflib) {
    ASSERT_EQ(driver.error, "");
    EXPECT_EQ(driver.document.loopCount.value_or(-1), giflib.loopCount);
    EXPECT_EQ(driver.document.background, giflib.background);
    EXPECT_EQ(driver.document.aspect, giflib.aspect);
    EXPECT_EQ(driver.document.comment.has_value(), giflib.comments > 0);
    EXPECT_EQ(driver.document.comment.value_or(""), giflib.comment);
    ASSERT_EQ(driver.pages.size(), giflib.images.size());
    for (size_t k = 0; k < driver.pages.size(); ++k) {
        SCOPED_TRACE("page " + std::to_string(k + 1));
        const PageData &page = driver.pages[k];
        const GiflibImage &image = giflib.images[k];
        EXPECT_EQ(page.left, image.left);
        EXPECT_EQ(page.top, image.top);
        EXPECT_EQ(page.transparentIndex.value_or(-1), image.transparent);
        EXPECT_EQ(page.delay.value_or(-1), image.hasControl ? image.delay : -1);
        EXPECT_EQ(page.disposal.value_or(-1), image.hasControl ? image.disposal : -1);
        EXPECT_EQ(page.userInput.value_or(-1), image.hasControl ? (image.userInput ? 1 : 0) : -1);
    }
}

using DetailsLikeGiflib = MadeGifTest;

TEST_P(DetailsLikeGiflib, EveryPageAndTheFileCarryGiflibsExtensionBlocks) {
    ExpectGiflibsDetails(DriverRead(path, 4096, true), giflib);
}

INSTANTIATE_TEST_SUITE_P(Tools, DetailsLikeGiflib, testing::ValuesIn(MadeGifs), CaseName);

// A copy written with the details carries them: giflib finds in it the
// original's details and frames.
using CopyWithDetails = MadeGifTest;

TEST_P(CopyWithDetails, GiflibFindsTheOriginalsDetailsInTheCopy) {
    const std::string copy = CopyPath("details-" + std::string(GetParam().file));
    ASSERT_NE(copy, "");
    ASSERT_EQ(DriverCopyWithDetails(path, copy), "");
    const GiflibFile copied = GiflibRead(copy);
    ASSERT_EQ(copied.error, "") << copy;
    // The driver writes one loop block and one comment block.
    EXPECT_LE(copied.comments, 1);
    ExpectGiflibsDetails(DriverRead(path, 4096, true), copied);
    // The copy's screen is the original's, margin past the frames and
    // all, grown only where a frame reaches past it: viewers that clip to
    // it cut nothing.
    int right = giflib.screenWidth, bottom = giflib.screenHeight;
    for (const GiflibImage &image : giflib.images) {
        right = std::max(right, image.left + image.width);
        bottom = std::max(bottom, image.top + image.height);
    }
    EXPECT_EQ(copied.screenWidth, right);
    EXPECT_EQ(copied.screenHeight, bottom);
    ASSERT_EQ(copied.images.size(), giflib.images.size());
    for (size_t k = 0; k < giflib.images.size(); ++k) {
        EXPECT_EQ(copied.images[k].raster, giflib.images[k].raster) << "frame " << k + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, CopyWithDetails, testing::ValuesIn(NotInterlaced()), CaseName);

// The GIFs Debian's packages installed on this machine, listed by
// make_gifs.sh: each that giflib reads whole, the driver reads with giflib's
// details.
TEST(InstalledGifs, DetailsLikeGiflib) {
    const std::string dir = Env("KAV_EXTERNAL_GIFS");
    if (dir.empty()) GTEST_SKIP() << "KAV_EXTERNAL_GIFS is not set: run through ctest, which makes the GIFs first";
    std::ifstream list(fs::path(dir) / "installed.txt");
    ASSERT_TRUE(list.good()) << "make_gifs.sh left no installed.txt";
    int read = 0;
    for (std::string path; std::getline(list, path);) {
        SCOPED_TRACE(path);
        const GiflibFile giflib = GiflibRead(path);
        if (!giflib.error.empty()) continue;  // nothing to compare with
        ExpectGiflibsDetails(DriverRead(path, 4096, true), giflib);
        ++read;
    }
    if (read == 0) GTEST_SKIP() << "no GIF installed by a package that giflib reads";
}

std::vector<MadeGif> NotInterlaced() {
    std::vector<MadeGif> out;
    for (const MadeGif &g : MadeGifs) {
        if (!g.interlaced) out.push_back(g);
    }
    return out;
}

// A file written through the driver, read by giflib, must hold the original
// frames: each at 0, 0, not interlaced, with its raster and colours. The
// frames' sizes and colours are left beside it for check_decoders.py.
void ExpectTheFrames(const std::string &copy, const GiflibFile &giflib) {
    const GiflibFile result = GiflibRead(copy);
    ASSERT_EQ(result.error, "") << copy;
    ASSERT_EQ(result.images.size(), giflib.images.size());
    std::ofstream frames(copy + ".frames");
    for (size_t k = 0; k < giflib.images.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k + 1));
        const GiflibImage &original = giflib.images[k];
        const GiflibImage &copied = result.images[k];
        EXPECT_EQ(copied.width, original.width);
        EXPECT_EQ(copied.height, original.height);
        EXPECT_EQ(copied.left, 0);
        EXPECT_EQ(copied.top, 0);
        EXPECT_FALSE(copied.interlaced);
        EXPECT_EQ(copied.raster, original.raster);
        const std::vector<uint8_t> rgb = GiflibRgb(original);
        EXPECT_EQ(GiflibRgb(copied), rgb) << "the frame's colours differ";
        // For the other decoders: the frame's size and its colours.
        ASSERT_TRUE(WriteFile(copy + "." + std::to_string(k) + ".rgb", rgb));
        frames << k << ' ' << original.width << ' ' << original.height << '\n';
    }
    ASSERT_TRUE(frames.good());
}

using CopyThroughTheDriver = MadeGifTest;

// The copy keeps each image's own raster and colours; the driver reports
// positions as 0 and writes no extensions, so each frame is compared with
// the original frame itself, not with the composed animation.
TEST_P(CopyThroughTheDriver, GiflibDecodesTheSameFrames) {
    const std::string copy = CopyPath(GetParam().file);
    ASSERT_NE(copy, "");
    // The calls of `kavgif copy`: every page's tags and bytes read, then
    // written as a new file.
    std::vector<PageData> pages;
    ASSERT_EQ(ReadGifDocument(fs::path(path).u16string(), pages), 0);
    ASSERT_EQ(WriteGifDocument(fs::path(copy).u16string(), pages), 0);

    ExpectTheFrames(copy, giflib);
}

INSTANTIATE_TEST_SUITE_P(Tools, CopyThroughTheDriver, testing::ValuesIn(NotInterlaced()), CaseName);

// The colours of colour indexes through a colour map tag, 16-bit values
// narrowed to bytes; an index past the map shows as black.
std::vector<uint8_t> RgbThrough(const std::vector<uint16_t> &colorMap, const std::vector<uint8_t> &pixels) {
    const size_t n = colorMap.size() / 3;
    std::vector<uint8_t> rgb;
    rgb.reserve(3 * pixels.size());
    for (const uint8_t index : pixels) {
        for (size_t c = 0; c < 3; ++c) rgb.push_back(index < n ? static_cast<uint8_t>(colorMap[c * n + index] >> 8) : 0);
    }
    return rgb;
}

bool Interlaced(const PageData &page) { return page.compression == CompressionLzwInterlaced; }

using CodecDecodesLikeGiflib = MadeGifTest;

// What a host shows of each page: its LZW bytes decoded with the code size
// its bits per sample imply, interlaced rows put in place, colours through
// its colour map tag; giflib decodes the frame alone.
TEST_P(CodecDecodesLikeGiflib, EveryPageShowsGiflibsPixels) {
    const DriverFile driver = DriverRead(path, 4096);
    ASSERT_EQ(driver.error, "");
    ASSERT_EQ(driver.pages.size(), giflib.images.size());
    for (size_t k = 0; k < driver.pages.size(); ++k) {
        SCOPED_TRACE("page " + std::to_string(k + 1));
        const PageData &page = driver.pages[k];
        const GiflibImage &image = giflib.images[k];
        LzwPicture picture(LzwCodeSizeForBits(page.bits), static_cast<uint32_t>(page.width),
                           static_cast<uint32_t>(page.height), Interlaced(page));
        picture.Feed(page.data.data(), page.data.size());
        EXPECT_EQ(picture.Finish(), LzwStatus::Ok);
        ASSERT_EQ(picture.Pixels(), image.raster);
        if (!image.table.empty()) {
            EXPECT_EQ(RgbThrough(page.colorMap, picture.Pixels()), GiflibRgb(image));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, CodecDecodesLikeGiflib, testing::ValuesIn(MadeGifs), CaseName);

using CodecEncodesForGiflib = MadeGifTest;

// giflib's frames, encoded by the codec with the bits the driver reported
// and written through the driver, decode in giflib (and in the decoders of
// check_decoders.py) to the same frames.
TEST_P(CodecEncodesForGiflib, GiflibDecodesTheEncodedFrames) {
    const std::string copy = CopyPath(std::string(GetParam().file) + ".codec.gif");
    ASSERT_NE(copy, "");
    const DriverFile driver = DriverRead(path, 65536);
    ASSERT_EQ(driver.error, "");
    ASSERT_EQ(driver.pages.size(), giflib.images.size());
    std::vector<PageData> pages;
    for (size_t k = 0; k < driver.pages.size(); ++k) {
        const PageData &page = driver.pages[k];
        PageData spec;
        spec.bits = page.bits;
        spec.width = page.width;
        spec.height = page.height;
        spec.photometric = page.photometric;
        spec.colorMap = page.colorMap;
        LzwEncoder encoder(LzwCodeSizeForBits(page.bits), spec.data);
        ASSERT_TRUE(encoder.Put(giflib.images[k].raster.data(), giflib.images[k].raster.size()));
        ASSERT_TRUE(encoder.Finish());
        pages.push_back(std::move(spec));
    }
    ASSERT_EQ(WriteGifDocument(fs::path(copy).u16string(), pages), 0);
    ExpectTheFrames(copy, giflib);
}

INSTANTIATE_TEST_SUITE_P(Tools, CodecEncodesForGiflib, testing::ValuesIn(MadeGifs), CaseName);

}  // namespace
