// Crash handler. On SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT it writes
//   "PROG: fatal signal N (NAME) in step STEP" and a backtrace
// to standard error and appends the same to the crash file, then restores the
// default action and re-raises, so the process dies by the same signal.
//
// The handler runs on its own stack (a stack overflow still gets reported) and
// uses only async-signal-safe calls; everything it needs is prepared in
// airbag_init. VELMAR_CRASH_FILE, read at airbag_init, points the crash file
// elsewhere for tests.
#include "platform/utils/airbag.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>
#include <unwind.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/utils/own_file.h"
#include "platform/utils/strings.h"

namespace {

struct FatalSignal {
    int sig;
    const char *name;
};
constexpr FatalSignal FATAL_SIGNALS[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"},
    {SIGFPE, "SIGFPE"},   {SIGABRT, "SIGABRT"},
};

constexpr size_t STEP_SIZE = 64;
constexpr int MAX_FRAMES = 64;

char g_step[STEP_SIZE];
char g_crash_file[256];
char g_prog[64];
alignas(16) char g_alt_stack[64 * 1024];

const char *signal_name(int sig) {
    for (const FatalSignal &f : FATAL_SIGNALS)
        if (f.sig == sig)
            return f.name;
    return "?";
}

// Appends text at *pos of buf (bounded); async-signal-safe.
void put(char *buf, size_t size, size_t *pos, const char *text) {
    while (*text && *pos + 1 < size)
        buf[(*pos)++] = *text++;
    buf[*pos] = '\0';
}

void put_number(char *buf, size_t size, size_t *pos, int n) {
    char digits[12];
    int i = sizeof digits - 1;
    digits[i] = '\0';
    unsigned u = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    do
        digits[--i] = static_cast<char>('0' + u % 10);
    while ((u /= 10) != 0);
    if (n < 0)
        digits[--i] = '-';
    put(buf, size, pos, digits + i);
}

// Walks the stack with the unwinder linked into the program. The C library's
// backtrace() would load a shared unwinder with dlopen, a cost every service
// call would pay at start-up to keep that out of the signal handler.
struct FrameWalk {
    void **frames;
    int max;
    int count;
};

_Unwind_Reason_Code record_frame(_Unwind_Context *context, void *arg) {
    auto *walk = static_cast<FrameWalk *>(arg);
    if (walk->count >= walk->max)
        return _URC_END_OF_STACK;
    walk->frames[walk->count++] = reinterpret_cast<void *>(_Unwind_GetIP(context));
    return _URC_NO_REASON;
}

int stack_frames(void **frames, int max) {
    FrameWalk walk{frames, max, 0};
    _Unwind_Backtrace(record_frame, &walk);
    return walk.count;
}

void write_report(int fd, const char *line, size_t len, void *const *frames, int nframes) {
    ssize_t ignored = write(fd, line, len);
    (void)ignored;
    backtrace_symbols_fd(frames, nframes, fd);
}

void on_fatal_signal(int sig) {
    int saved_errno = errno;
    char line[256];
    size_t pos = 0;
    put(line, sizeof line, &pos, g_prog);
    put(line, sizeof line, &pos, ": fatal signal ");
    put_number(line, sizeof line, &pos, sig);
    put(line, sizeof line, &pos, " (");
    put(line, sizeof line, &pos, signal_name(sig));
    put(line, sizeof line, &pos, ") in step ");
    put(line, sizeof line, &pos, g_step[0] ? g_step : "(none)");
    put(line, sizeof line, &pos, "\n");

    void *frames[MAX_FRAMES];
    int nframes = stack_frames(frames, MAX_FRAMES);
    write_report(STDERR_FILENO, line, pos, frames, nframes);
    int fd = open_own_file(g_crash_file, OwnFileWrite::Append, 0644);
    if (fd >= 0) {
        write_report(fd, line, pos, frames, nframes);
        close(fd);
    }

    signal(sig, SIG_DFL);
    errno = saved_errno;
    raise(sig);  // delivered when the handler returns (a fault re-faults then)
}

void copy_bounded(char *dst, size_t size, const char *src) {
    dst[0] = '\0';
    vl_strncat(dst, src ? src : "", size);
}

}  // namespace

void airbag_init() {
    const char *crash_file = getenv("VELMAR_CRASH_FILE");
    copy_bounded(g_crash_file, sizeof g_crash_file, crash_file && *crash_file ? crash_file : AIRBAG_CRASH_FILE);
    copy_bounded(g_prog, sizeof g_prog, program_invocation_short_name);

    stack_t ss{};
    ss.ss_sp = g_alt_stack;
    ss.ss_size = sizeof g_alt_stack;
    sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sa.sa_flags = SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (const FatalSignal &f : FATAL_SIGNALS)
        sigaction(f.sig, &sa, nullptr);
}

void airbag_setpostinfo(const char *step) {
    copy_bounded(g_step, sizeof g_step, step);
}
