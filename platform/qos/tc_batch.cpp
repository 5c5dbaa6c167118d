/*
 * Collects tc commands as lines of text in one process-wide queue, then writes them to a file for
 * a single tc process. The error output is read back, and the line numbers in it lead from a
 * refusal to its command. Both run functions empty the queue before tc starts, so a failed run is
 * not repeated by the next one. The queue has no lock of its own.
 */
#include "platform/qos/tc_batch.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"
#include "platform/utils/volatile_file.h"

namespace {

struct TcLine {
    std::string text;
    TcCheck check;
};

// The commands of this build so far.
std::vector<TcLine> &queued() {
    static std::vector<TcLine> lines;
    return lines;
}

bool batch_word(std::string_view w) {
    if (w.empty() || w[0] == '-')
        return false;
    // The cast matters where char is signed: bytes above 0x7f would be negative there and count as
    // control characters.
    for (char c : w)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '"' || c == '\'' || c == '\\' || c == '#')
            return false;
    return true;
}

struct Refusal {
    size_t line;          // 1-based
    std::string message;  // what tc said before giving up on it
};

// tc reports each refused line as "Command failed FILE:N", after its message.
std::vector<Refusal> refusals(const std::string &output, const std::string &path) {
    std::vector<Refusal> out;
    const std::string tag = "Command failed " + path + ":";
    std::string last;
    for (const std::string &line : foreach_words(output, "\n")) {
        if (line.rfind(tag, 0) == 0) {
            out.push_back({static_cast<size_t>(std::atol(line.c_str() + tag.size())), last});
            // Cleared so that a refusal without a message does not repeat the previous one's.
            last.clear();
        } else {
            last = line;
        }
    }
    return out;
}

// Writes and runs the queue; the refusals, or nullopt when tc did not run.
std::optional<std::vector<Refusal>> run_queue(const std::vector<TcLine> &lines, const char *path) {
    std::string text;
    // One command per line: line N of the file is lines[N - 1], which the callers rely on.
    for (const TcLine &l : lines) text += l.text + "\n";
    std::string err_path = std::string(path) + ".err";
    if (write_volatile_file(path, text, 0600) != 0) {
        log_file_failure("qos", "tc commands not run", "write", path);
        return std::nullopt;
    }
    const char *argv[] = {"tc", "-force", "-batch", path, nullptr};
    int status = _evalpid(argv, err_path.c_str(), 0, nullptr);
    // Other non-zero statuses go on to the refusals, since a refused command does not mean that tc
    // failed to run.
    if (status < 0 || status == 127)
        return std::nullopt;
    return refusals(read_file(err_path.c_str()).value_or(""), path);
}

}  // namespace

bool tc_cmd(const std::vector<std::string> &words, TcCheck check) {
    std::string text;
    for (const std::string &w : words) {
        if (!batch_word(w)) {
            std::string shown;
            for (const std::string &v : words) shown += (shown.empty() ? "" : " ") + v;
            vl_loginfo("qos", "tc command refused, a word would not stay one word: %s", shown.c_str());
            return false;
        }
        if (!text.empty())
            text += ' ';
        text += w;
    }
    queued().push_back({std::move(text), check});
    return true;
}

size_t tc_pending() {
    return queued().size();
}

int tc_run() {
    std::vector<TcLine> lines = std::move(queued());
    // A moved-from vector has no specified content; clearing it makes the queue certainly empty.
    queued().clear();
    if (lines.empty())
        return 0;
    std::optional<std::vector<Refusal>> refused = run_queue(lines, QOS_TC_BATCH);
    if (!refused) {
        vl_loginfo("qos", "tc could not run: %zu commands not applied", lines.size());
        return -1;
    }
    int reported = 0;
    for (const Refusal &r : *refused)
        if (r.line >= 1 && r.line <= lines.size() && lines[r.line - 1].check == TcCheck::Report) {
            vl_loginfo("qos", "tc refused line %zu: %s (%s)", r.line, lines[r.line - 1].text.c_str(),
                       r.message.c_str());
            ++reported;
        }
    return reported;
}

std::vector<bool> tc_run_probe() {
    std::vector<TcLine> lines = std::move(queued());
    queued().clear();
    std::vector<bool> ok(lines.size(), false);
    std::optional<std::vector<Refusal>> refused = run_queue(lines, QOS_TC_PROBE);
    if (!refused)
        return ok;
    ok.assign(lines.size(), true);
    for (const Refusal &r : *refused)
        if (r.line >= 1 && r.line <= ok.size())
            ok[r.line - 1] = false;
    return ok;
}
