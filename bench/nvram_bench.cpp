// In-process cost of the settings store on a 4000-key store: reads of
// unchanged settings, reads right after a write, and writes.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/nvram/nvram.h"

namespace {

constexpr int KEYS = 4000;

// A store of KEYS realistic settings in a temporary directory, for the
// whole benchmark run.
struct BenchStore {
    std::string dir;
    std::vector<std::string> keys;

    BenchStore() {
        char pattern[] = "/tmp/nvram-bench-XXXXXX";
        if (!mkdtemp(pattern)) abort();
        dir = pattern;
        setenv("NVRAM_RUNDIR", (dir + "/run").c_str(), 1);
        setenv("NVRAM_FLASHDIR", (dir + "/flash").c_str(), 1);
        nvram_close();
        for (int i = 0; i < KEYS; ++i) {
            char key[48], value[64];
            snprintf(key, sizeof key, "wl%d_setting_%04d", i % 4, i);
            snprintf(value, sizeof value, "value %d for a setting of the bench store", i);
            keys.emplace_back(key);
            if (nvram_set(key, value) != 0) abort();
        }
    }
    ~BenchStore() {
        nvram_close();
        std::filesystem::remove_all(dir);
    }
};

BenchStore &bench_store() {
    static BenchStore store;
    return store;
}

void BM_nvram_safe_get(benchmark::State &state) {
    const auto &keys = bench_store().keys;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nvram_safe_get(keys[i].c_str()));
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_nvram_safe_get);

// Every key read once after one write to the store: each read takes a
// fresh snapshot. Reported per read (the one write is spread over 4000).
void BM_nvram_safe_get_after_write(benchmark::State &state) {
    const auto &keys = bench_store().keys;
    int n = 0;
    for (auto _ : state) {
        nvram_seti("bench_counter", ++n);
        for (const std::string &key : keys) benchmark::DoNotOptimize(nvram_safe_get(key.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_nvram_safe_get_after_write);

void BM_nvram_set(benchmark::State &state) {
    const auto &keys = bench_store().keys;
    size_t i = 0;
    int n = 0;
    for (auto _ : state) {
        nvram_seti(keys[i].c_str(), ++n);
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_nvram_set);

}  // namespace

BENCHMARK_MAIN();
