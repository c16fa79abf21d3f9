// The benchmark program: Google Benchmark's flags, and --kav_scale=F to
// multiply every file's size by F for a short run that only shows that
// every case works.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "cases.h"
#include "fixtures.h"
#include "platform/platform.h"

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        constexpr const char *ScaleFlag = "--kav_scale=";
        if (std::strncmp(argv[i], ScaleFlag, std::strlen(ScaleFlag)) == 0) {
            SetScale(std::atof(argv[i] + std::strlen(ScaleFlag)));
        } else {
            Fail(std::string("unknown argument ") + argv[i]);
        }
    }
    RegisterTransferCases();
    RegisterCopyCases(platform::ProgramDirectory());
    RegisterCodecCases();
    RegisterWholeStreamCases();
    RegisterExportCases(platform::ProgramDirectory());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
