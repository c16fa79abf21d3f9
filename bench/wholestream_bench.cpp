// A stream of 100,000 small images opened with the whole stream asked for
// (document tag 2361): the scan indexes every image. Shown with the bytes
// the index takes beyond the document record, per image and in all.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "cases.h"
#include "abi/entrytable.h"
#include "abi/gifformat.h"
#include "doc/document.h"
#include "fixtures.h"

namespace {

constexpr int FullImages = 100000;

// One-pixel images of two LZW bytes each behind a graphic control block:
// the scan's work is all in the blocks, none in the data.
const std::string &ManyImagesPath(int images) {
    static const std::string path = [images] {
        std::vector<uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
        for (int i = 0; i < images; ++i) {
            const uint8_t image[] = {GifExtensionIntroducer, GifLabelGraphicControl, 4, 0, 1, 0, 0, 0,
                                     GifImageSeparator, 0, 0, 0, 0, 1, 0, 1, 0, 0,
                                     2, 2, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0};
            bytes.insert(bytes.end(), image, image + sizeof image);
        }
        bytes.push_back(GifTrailer);
        const std::string p = ScratchPath("images" + std::to_string(images) + ".gif");
        FILE *f = std::fopen(p.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
            Fail("cannot write " + p);
        return p;
    }();
    return path;
}

void SetOne(TagList *tags, int number) {
    Tag *tag = TagNew(number, TagTypeLong, 0);
    if (TagListAdd(tags, tag) != 0 || TagSetValue(tag, 1) != 0) Fail("cannot set a document tag");
}

}  // namespace

void RegisterWholeStreamCases() {
    const int images = std::max(1000, static_cast<int>(FullImages * Scale()));
    RegisterCase("scan/whole_stream/images" + std::to_string(FullImages), [images](benchmark::State &state) {
        const std::string &path = ManyImagesPath(images);
        double indexBytes = 0;
        for (auto _ : state) {
            GifDocument *doc = nullptr;
            if (KavGifNew(&doc) != 0) Fail("KavGifNew failed");
            auto *tags = reinterpret_cast<TagList *>(KavGifDocTags(doc));
            SetOpenTags(tags, path, false);
            SetOne(tags, TagWholeStream);
            SetOne(tags, TagReportGifDetails);
            if (KavGifDocOpen(doc) != 0) Fail("KavGifDocOpen failed");
            if (KavGifDocPageCount(doc) != images) Fail("the scan found another page count");
            indexBytes = static_cast<double>(doc->morePagesRoom) * sizeof(GifPageSlot);
            KavGifFree(doc);
        }
        state.counters["index_MiB"] = indexBytes / (1 << 20);
        state.counters["index_bytes_per_image"] = indexBytes / images;
    });
}
