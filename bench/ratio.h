// Benchmark main with ratios: runs the registered benchmarks as usual, then prints one line per pair
// "ratio <ours> / <baseline> = X" (real time of ours over real time of the baseline, same run), so a
// result always reads against its baseline. A name is a benchmark's full name as the console shows it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// A size taken from the environment variable name (a positive decimal number), else fallback, so one
// benchmark can show how its cost grows: BENCH_X=4096 ./bench_y.
inline std::size_t env_size(const char* name, std::size_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (*end != '\0' || v == 0) {
        std::fprintf(stderr, "%s=%s is not a positive number; using %zu\n", name, text, fallback);
        return fallback;
    }
    return std::size_t(v);
}

// Records each benchmark's real time and hands every report on to the display reporter the flags ask
// for (--benchmark_format, --benchmark_color), so the console shows what a plain run shows.
class recording_reporter : public benchmark::BenchmarkReporter {
public:
    explicit recording_reporter(benchmark::BenchmarkReporter* display) : display_(display) {}
    bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        display_->ReportRuns(runs);
    }
    void Finalize() override { display_->Finalize(); }
    std::map<std::string, double> times;

private:
    benchmark::BenchmarkReporter* display_;  // the library's own, alive for the whole process
};

inline int run_with_ratios(int argc, char** argv,
                           const std::vector<std::pair<std::string, std::string>>& pairs) {
    benchmark::Initialize(&argc, argv);
    recording_reporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [ours, baseline] : pairs) {
        auto a = reporter.times.find(ours), b = reporter.times.find(baseline);
        if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
        std::printf("ratio %s / %s = %.3f\n", ours.c_str(), baseline.c_str(), a->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
