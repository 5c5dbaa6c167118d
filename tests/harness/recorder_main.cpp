// The recording shim. /sbin/NAME is a link to this program; each call appends
// its arguments (and the environment variables the shim was told to record)
// to /.harness/calls/NAME, then exits with the configured status or runs the
// real NAME: the one a shim replaced in /sbin (kept in /.harness/real), else
// the first NAME on PATH that is not this program.
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/call_record.h"
#include "tests/harness/layout.h"
#include "tests/harness/record_io.h"
#include "tests/harness/shim_config.h"

namespace {

using namespace harness;

// The name the shim was called by: the file name execve got, which stays
// right even when the caller passes an unusual argv[0].
std::string called_name(char **argv) {
    const char *path = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
    if (path == nullptr || *path == '\0') path = argv[0];
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> call_fields(int argc, char **argv, const Shim &how) {
    std::vector<std::string> fields(argv + 1, argv + argc);
    for (const auto &name : how.env) {
        const char *value = getenv(name.c_str());
        fields.push_back(value ? name + "=" + value : name);  // bare name: unset
    }
    return fields;
}

bool same_file(const std::string &path, const struct stat &self) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_dev == self.st_dev && st.st_ino == self.st_ino;
}

bool runnable(const std::string &path, const struct stat &self) {
    return access(path.c_str(), X_OK) == 0 && !same_file(path, self);
}

std::string real_program(const std::string &name) {
    struct stat self;
    if (stat("/proc/self/exe", &self) != 0) return "";
    std::string replaced = std::string(layout::REAL_DIR) + "/" + name;
    if (runnable(replaced, self)) return replaced;
    const char *path = getenv("PATH");
    std::stringstream dirs(path ? path : layout::PATH);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty() || dir == "/sbin") continue;
        std::string candidate = dir + "/" + name;
        if (runnable(candidate, self)) return candidate;
    }
    return "";
}

}  // namespace

int main(int argc, char **argv) {
    const std::string name = called_name(argv);
    const Shim how = parse_shim(read_file(std::string(layout::SHIMS_DIR) + "/" + name));
    const std::string calls = std::string(layout::CALLS_DIR) + "/" + name;
    if (!append_locked(calls.c_str(), encode_call(call_fields(argc, argv, how)))) {
        fprintf(stderr, "recorder: cannot record the call in %s: %s\n", calls.c_str(),
                strerror(errno));
        return 125;
    }
    if (!how.run_real) return how.status;

    const std::string real = real_program(name);
    if (real.empty()) {
        fprintf(stderr, "recorder: no real %s on PATH after /sbin\n", name.c_str());
        return 127;
    }
    execv(real.c_str(), argv);
    fprintf(stderr, "recorder: cannot run %s: %s\n", real.c_str(), strerror(errno));
    return 126;
}
