// Whole-process cost of the commands the firmware runs most, beside /bin/true
// in the same run: an empty `service` start and `nvram get` on a store of
// 4,000 keys.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/nvram/nvram.h"

extern char **environ;

namespace {

#ifndef VELMAR_BIN_DIR
#define VELMAR_BIN_DIR "build/bin"
#endif

void spawn_and_wait(benchmark::State &state, std::vector<std::string> args) {
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot run the program");
            break;
        }
        int status;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&quiet);
}

// A store of 4,000 keys in a private directory, shared by the runs below.
void seed_store() {
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    static char dir[] = "/tmp/velmar-bench-XXXXXX";
    if (!mkdtemp(dir)) abort();
    setenv("NVRAM_RUNDIR", dir, 1);
    setenv("NVRAM_FLASHDIR", dir, 1);
    for (int i = 0; i < 4000; ++i)
        nvram_set(("bench_key_" + std::to_string(i)).c_str(), ("value " + std::to_string(i)).c_str());
}

void BM_bin_true(benchmark::State &state) { spawn_and_wait(state, {"/bin/true"}); }

void BM_service_empty_start(benchmark::State &state) {
    seed_store();
    spawn_and_wait(state, {VELMAR_BIN_DIR "/service", "wlconf", "start"});
}

void BM_nvram_get(benchmark::State &state) {
    seed_store();
    spawn_and_wait(state, {VELMAR_BIN_DIR "/nvram", "get", "bench_key_2718"});
}

BENCHMARK(BM_bin_true)->MinTime(2.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_service_empty_start)->MinTime(2.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_nvram_get)->MinTime(2.0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
