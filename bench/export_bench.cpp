// `kavgif export IN all DIR` as a whole process, with -j 1 and with -j N,
// against ImageMagick's `convert IN OUT/page-%03d.png` and Pillow saving
// each frame, where those are installed: the medians of the wall time and
// the peak resident memory of each (counter peak_MiB), on many small pages,
// photo-like pages, one page of 4000 x 4000 and a file of some 50 MB.
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <system_error>
#include <string>
#include <tuple>
#include <vector>

#include "cases.h"
#include "fixtures.h"
#include "platform/platform.h"

namespace {

constexpr double MiB = 1024.0 * 1024.0;
// The -j of the parallel side: the processors this process may use, but no more than a shared
// machine's builds are given.
constexpr unsigned MaxJobs = 8;

// Pages of smooth shading with fine noise, as photos quantised to 256
// colours are, each its own: what export spends its time on, decoding and
// deflating, rather than on making files.
std::string PhotosGifPath(int pages, int width, int height) {
    const std::string path = ScratchPath("photos" + std::to_string(pages) + ".gif");
    int error = 0;
    GifFileType *gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) Fail("cannot make " + path);
    EGifSetGifVersion(gif, true);
    std::vector<GifColorType> colours(256);
    for (int k = 0; k < 256; ++k) {
        colours[k] = {static_cast<GifByteType>(k), static_cast<GifByteType>(255 - k), static_cast<GifByteType>(k / 2)};
    }
    ColorMapObject *map = GifMakeMapObject(256, colours.data());
    bool ok = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-6, 6);
    std::vector<GifPixelType> row(static_cast<size_t>(width));
    for (int page = 0; ok && page < pages; ++page) {
        ok = EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int shade = (x * 3 + y * 2 + page * 17) / 8 + noise(random);
                row[static_cast<size_t>(x)] = static_cast<GifPixelType>(std::clamp(shade % 256, 0, 255));
            }
            ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
        }
    }
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) != GIF_OK || !ok) Fail("cannot write " + path);
    return path;
}

struct Exporter {
    const char *side;
    std::vector<std::string> program;  // before IN; DIR follows IN unless `pattern`
    bool pattern;                      // DIR/page-%03d.png in place of DIR
    bool available;
};

bool Installed(const char *probe) { return std::system(probe) == 0; }

// The program's path as the shell would find it on PATH (the process
// starter searches no path); empty when it is not there.
std::string OnPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t at = 0; at <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::filesystem::path candidate = std::filesystem::path(dirs.substr(at, end - at)) / program;
        std::error_code error;
        if (end > at && std::filesystem::is_regular_file(candidate, error)) return candidate.string();
        at = end + 1;
    }
    return {};
}

// A photos GIF of each shape, made once on first use.
const std::string &PhotosGif(int pages, int width, int height) {
    static std::map<std::tuple<int, int, int>, std::string> made;
    const auto key = std::make_tuple(pages, width, height);
    auto found = made.find(key);
    if (found == made.end()) found = made.emplace(key, PhotosGifPath(pages, width, height)).first;
    return found->second;
}

// The shape at the run's scale: fewer pages, or a single page of fewer
// pixels.
std::string ScaledPhotosGif(int pages, int width, int height) {
    const double scale = Scale();
    if (pages == 1) {
        const double side = std::sqrt(scale);
        return PhotosGif(1, std::max(16, static_cast<int>(width * side)), std::max(16, static_cast<int>(height * side)));
    }
    return PhotosGif(std::max(2, static_cast<int>(pages * scale)), width, height);
}

}  // namespace

void RegisterExportCases(const std::string &programDirectory) {
    const std::string tool = programDirectory + "kavgif";
    const std::string peakRun = programDirectory + "peak_run";
    const unsigned jobs = std::min(platform::UsableProcessorCount(), MaxJobs);
    const char *pillowScript =
        "import sys\n"
        "from PIL import Image, ImageSequence\n"
        "for k, frame in enumerate(ImageSequence.Iterator(Image.open(sys.argv[1])), 1):\n"
        "    frame.save(f'{sys.argv[2]}/page-{k:03d}.png')\n";
    const std::string convert = OnPath("convert");
    const std::vector<Exporter> exporters = {
        {"kavgif_j1", {tool, "export", "-j", "1"}, false, true},
        {"kavgif_jN", {tool, "export", "-j", std::to_string(jobs)}, false, true},
        {"imagemagick", {convert}, true, !convert.empty()},
        {"pillow", {"/usr/bin/python3", "-c", pillowScript}, false,
         Installed("/usr/bin/python3 -c 'import PIL' > /dev/null 2>&1")},
    };
    struct ExportShape {
        const char *name;
        int pages, width, height;
    };
    // Many small pages, photos, one page of 16 million pixels, and a file
    // of some 50 MB.
    const ExportShape shapes[] = {
        {"photos48", 48, 640, 480}, {"frames256", 0, 0, 0}, {"photo4000", 1, 4000, 4000}, {"photos50MB", 48, 1000, 1000}};
    for (const ExportShape &shape : shapes) {
        for (const Exporter &e : exporters) {
            if (!e.available) continue;
            const std::string name = std::string("export/") + e.side + "/" + shape.name;
            // Each side against kavgif's own -j 1, which stands alone.
            const std::string peer = e.side == std::string("kavgif_j1") ? std::string()
                                                                       : std::string("export/kavgif_j1/") + shape.name;
            RegisterCase(name, [shape, e, peakRun, jobs](benchmark::State &state) {
                const std::string in =
                    shape.pages == 0 ? FramesGifPath() : ScaledPhotosGif(shape.pages, shape.width, shape.height);
                const std::string dir = ScratchPath(std::string("export_") + e.side);
                std::filesystem::create_directories(dir);
                std::vector<std::string> argv = e.program;
                argv.push_back(in);
                if (e.pattern) {
                    argv.push_back(dir + "/page-%03d.png");
                } else {
                    if (e.program.size() > 1 && e.program[1] == "export") argv.push_back("all");
                    argv.push_back(dir);
                }
                int64_t peak = 0;
                for (auto _ : state) peak = std::max(peak, RunToEnd(peakRun, argv));
                state.counters["peak_MiB"] = static_cast<double>(peak) / MiB;
                std::error_code error;
                state.counters["in_MiB"] = static_cast<double>(std::filesystem::file_size(in, error)) / MiB;
                state.counters["jobs"] = e.side == std::string("kavgif_jN") ? jobs : 1;
            }, peer)->Iterations(1);
        }
    }
    // The same 256 pages into a folder of 20,000 other files: the folder is
    // looked through for a killed run's leftovers once, not once a page.
    RegisterCase("export/kavgif_j1_crowded/frames256", [tool, peakRun](benchmark::State &state) {
        const std::string dir = ScratchPath("export_crowded");
        std::filesystem::create_directories(dir);
        for (int k = 0; k < 20000; ++k) {
            const std::string other = dir + "/other-" + std::to_string(k) + ".txt";
            if (!std::filesystem::exists(other)) std::ofstream(other).put('x');
        }
        const std::vector<std::string> argv = {tool, "export", "-j", "1", FramesGifPath(), "all", dir};
        int64_t peak = 0;
        for (auto _ : state) peak = std::max(peak, RunToEnd(peakRun, argv));
        state.counters["peak_MiB"] = static_cast<double>(peak) / MiB;
    }, "export/kavgif_j1/frames256", 1.2)->Iterations(1);
}
