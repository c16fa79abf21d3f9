// Registration of the benchmark cases, each with the case it is compared
// with (see fixtures.h for the naming and the labels).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Registers `name`, timed in milliseconds of wall time. `peer` names the
// case it is compared with (empty: none), `goal` the ratio of medians it
// must not exceed and `peakGoalMiB` the peak memory (counter "peak_MiB")
// it must stay under (0: no goal). `reference` names a case shown beside
// it for comparison only, never with a goal.
benchmark::internal::Benchmark *RegisterCase(const std::string &name, std::function<void(benchmark::State &)> run,
                                             const std::string &peer = {}, double goal = 0, double peakGoalMiB = 0,
                                             const std::string &reference = {});

// The scan, read-all and write-all cases of every shape.
void RegisterTransferCases();
// Whole-process copies of a file, with their peak memory; the programs are
// in `programDirectory` (with its trailing separator).
void RegisterCopyCases(const std::string &programDirectory);
// `kavgif export ... all` with -j 1 and -j N against ImageMagick and Pillow
// writing the same pages, as whole processes with their peak memory.
void RegisterExportCases(const std::string &programDirectory);
// Runs the program to its end through peak_run (Fail unless it exits 0);
// its peak resident memory in bytes.
int64_t RunToEnd(const std::string &peakRun, const std::vector<std::string> &program);
// A stream of 100,000 images opened whole (TagWholeStream).
void RegisterWholeStreamCases();
// The host's LZW codec against giflib's on the same pixels.
void RegisterCodecCases();
// giflib's GIF of the codec's frames256 (256 decodable images of 96 x 64),
// written once to the scratch directory.
std::string FramesGifPath();
