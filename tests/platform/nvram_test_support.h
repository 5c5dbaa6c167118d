// Shared by the settings store tests: a fresh store per test, the real nvram
// command, and child processes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/nvram/nvram.h"

namespace nvram_test {

inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Exit status of a child: its exit code, or 128+N when killed by signal N.
inline int wait_child(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A forked child running fn and exiting with its result. A child not waited
// for (a test that stopped at a failed assertion) is killed on scope exit.
class Child {
public:
    template <typename Fn>
    explicit Child(Fn fn) : pid_(fork()) {
        if (pid_ == 0) _exit(fn());
    }
    Child(Child &&other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        wait_child(pid_);
    }
    pid_t pid() const { return pid_; }
    // The child's exit status (see wait_child).
    int wait() {
        int status = wait_child(pid_);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
};

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Each test gets its own run and flash directories, named to this process
// and to the nvram commands it runs through NVRAM_RUNDIR and NVRAM_FLASHDIR.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/nvram-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        run_dir_ = dir_ + "/run";
        flash_dir_ = dir_ + "/flash";
        for (Override &o : overrides_) {
            const char *before = getenv(o.name);
            o.had_value = before != nullptr;
            o.before = before ? before : "";
        }
        setenv("NVRAM_RUNDIR", run_dir_.c_str(), 1);
        setenv("NVRAM_FLASHDIR", flash_dir_.c_str(), 1);
        nvram_close();
    }
    void TearDown() override {
        nvram_close();
        std::filesystem::remove_all(dir_);
        for (const Override &o : overrides_) {
            if (o.had_value) setenv(o.name, o.before.c_str(), 1);
            else unsetenv(o.name);
        }
    }

    std::string image() const { return flash_dir_ + "/nvram.img"; }

    // What a reboot does to the running store: gone, handle and files.
    void wipe_running_store() {
        nvram_close();
        std::filesystem::remove_all(run_dir_);
    }

    // Runs the nvram command of this build; output is collected in files, so
    // any amount of it is fine.
    CliResult cli(const std::vector<std::string> &args) {
        std::string out = dir_ + "/cli.out", err = dir_ + "/cli.err";
        pid_t pid = fork();
        if (pid == 0) {
            int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out_fd, STDOUT_FILENO);
            dup2(err_fd, STDERR_FILENO);
            std::vector<char *> argv;
            std::string program = VELMAR_BIN_DIR "/nvram";
            argv.push_back(program.data());
            std::vector<std::string> copies(args);
            for (std::string &arg : copies) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        CliResult result;
        result.status = wait_child(pid);
        result.out = slurp(out);
        result.err = slurp(err);
        return result;
    }

    std::string dir_, run_dir_, flash_dir_;

private:
    // The environment as it was, for the tests that run after this one.
    struct Override {
        const char *name;
        bool had_value = false;
        std::string before;
    };
    Override overrides_[2] = {{"NVRAM_RUNDIR", false, ""}, {"NVRAM_FLASHDIR", false, ""}};
};

// A store test whose log lines go to a file of its own.
class LoggedStoreTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        log_ = dir_ + "/log";
        setenv("VELMAR_LOG_FILE", log_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VELMAR_LOG_FILE");
        StoreTest::TearDown();
    }
    std::string log() const { return slurp(log_); }
    std::string log_;
};

}  // namespace nvram_test
