// The PC's pixel benchmark: every side of every pair of the shared table
// (gfx_pairs.h: the framework's pixel code, SDL 1.2's own blitters and
// fills, and the memcpy/memset floor) timed with Google Benchmark. At the
// end one table shows megapixels per second for each side, the ratio of the
// times per pixel ours / SDL (at most 1.0: ours is at least as fast) and
// ours / floor; and, given --device-counts=FILE (the device build's counts
// that scripts/count.sh writes), beside them the instructions per pixel of
// each side on the device build and the same two ratios of those.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gfx_pairs.h"

namespace {

void registerSides(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const GfxPair* pair = &gfx_pairs[i];
        for (const char* which : GFX_SIDES) {
            const GfxSide* side = &gfx_side(*pair, which);
            if (side->draw == nullptr) continue;
            benchmark::RegisterBenchmark(
                (std::string(pair->name) + "/" + which).c_str(),
                [pair, side](benchmark::State& state) {
                    for (auto _ : state) {
                        side->draw(*pair);
                        benchmark::ClobberMemory();
                    }
                    state.SetItemsProcessed(state.iterations() * side->pixels);
                });
        }
    }
}

// Instructions per pixel of each side of each pair on the device build,
// from the lines "pair<TAB>side<TAB>pixels<TAB>instructions..." of the file.
using DeviceCounts = std::map<std::string, std::map<std::string, double>>;

DeviceCounts readDeviceCounts(const std::string& path) {
    DeviceCounts counts;
    std::ifstream in(path);
    if (!in) {
        fprintf(stderr, "bench: cannot read the device counts %s\n", path.c_str());
        exit(1);
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string pair, side, pixels, insns;
        if (!std::getline(fields, pair, '\t') || !std::getline(fields, side, '\t') ||
            !std::getline(fields, pixels, '\t') || !std::getline(fields, insns, '\t'))
            continue;
        const double p = atof(pixels.c_str());
        if (p > 0) counts[pair][side] = atof(insns.c_str()) / p;
    }
    return counts;
}

// Prints a dot per run on standard error while the benchmarks run; at the
// end it prints the pairs side by side, in the table's order, each side's
// rate the median of its repetitions.
class PairTable : public benchmark::BenchmarkReporter {
public:
    PairTable(int32_t count, DeviceCounts device) : count_(count), device_(std::move(device)) {}
    bool ReportContext(const Context&) override {
        fprintf(stderr, "bench: running the pairs");
        return true;
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        fputc('.', stderr);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            auto items = run.counters.find("items_per_second");
            if (items == run.counters.end()) continue;
            const std::string name = run.benchmark_name();
            const size_t slash = name.rfind('/');
            rates_[name.substr(0, slash)][name.substr(slash + 1)].push_back(items->second.value /
                                                                            1e6);
        }
    }
    void Finalize() override {
        fputc('\n', stderr);
        printf("%-44s %11s %11s %8s %11s %10s", "pair", "ours MPix/s", "SDL MPix/s", "ours/SDL",
               "floor MPix/s", "ours/floor");
        if (!device_.empty())
            printf(" | %9s %9s %8s %9s %10s", "dev ours", "dev SDL", "ours/SDL", "dev floor",
                   "ours/floor");
        printf("\n");
        if (!device_.empty())
            printf("%-44s %11s %11s %8s %11s %10s | %s\n", "", "", "", "(times)", "", "",
                   "(device build: instructions per pixel under qemu-arm)");
        for (int32_t i = 0; i < count_; ++i) {
            const std::string pair = gfx_pairs[i].name;
            if (!rates_.count(pair)) continue;  // filtered out
            std::map<std::string, std::vector<double>>& sides = rates_[pair];
            const double ours = median(sides[GFX_OURS]);
            printf("%-44s %11.1f ", pair.c_str(), ours);
            rateColumn(sides, GFX_SDL, ours);
            rateColumn(sides, GFX_FLOOR, ours);
            if (!device_.empty()) {
                std::map<std::string, double>& counted = device_[pair];
                const double mine = counted.count(GFX_OURS) ? counted[GFX_OURS] : 0;
                printf("| %9s ", mine > 0 ? fixed(mine).c_str() : "-");
                countColumn(counted, GFX_SDL, mine);
                countColumn(counted, GFX_FLOOR, mine);
            }
            printf("\n");
        }
    }

private:
    static double median(std::vector<double> rates) {
        if (rates.empty()) return 0;
        std::sort(rates.begin(), rates.end());
        const size_t n = rates.size();
        return n % 2 ? rates[n / 2] : (rates[n / 2 - 1] + rates[n / 2]) / 2;
    }
    static std::string fixed(double v) {
        char text[32];
        snprintf(text, sizeof text, "%.3f", v);
        return text;
    }
    // A side's rate and the ratio of times per pixel ours / that side.
    static void rateColumn(std::map<std::string, std::vector<double>>& sides, const char* which,
                           double ours) {
        const double rate = sides.count(which) ? median(sides[which]) : 0;
        if (rate > 0 && ours > 0)
            printf("%11.1f %9.2f  ", rate, rate / ours);
        else
            printf("%11s %9s  ", "-", "-");
    }
    // A side's instructions per pixel and the ratio ours / that side.
    static void countColumn(std::map<std::string, double>& counted, const char* which,
                            double ours) {
        const double theirs = counted.count(which) ? counted[which] : 0;
        if (theirs > 0 && ours > 0)
            printf("%9.3f %8.2f  ", theirs, ours / theirs);
        else
            printf("%9s %8s  ", "-", "-");
    }

    int32_t count_;
    DeviceCounts device_;
    std::map<std::string, std::map<std::string, std::vector<double>>> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    // --device-counts=FILE is ours; everything else goes to Google Benchmark.
    constexpr const char* kDeviceOption = "--device-counts=";
    std::string devicePath;
    std::vector<char*> args = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], kDeviceOption, strlen(kDeviceOption)) == 0)
            devicePath = argv[i] + strlen(kDeviceOption);
    }
    if (!gfx_start()) return 1;
    const int32_t count = gfx_makePairs();
    registerSides(count);
    // Five short repetitions of every side, interleaved at random, so that a
    // moment of load on the machine falls on a few runs of either side and
    // the medians stay put; options given on the command line come later
    // and override these.
    for (const char* option : {"--benchmark_repetitions=5", "--benchmark_min_time=0.1",
                               "--benchmark_enable_random_interleaving=true"})
        args.push_back(const_cast<char*>(option));
    for (int i = 1; i < argc; ++i)
        if (strncmp(argv[i], kDeviceOption, strlen(kDeviceOption)) != 0) args.push_back(argv[i]);
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    PairTable table(count, devicePath.empty() ? DeviceCounts{} : readDeviceCounts(devicePath));
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    return 0;
}
