// Loading the rule file, and what happens when the loader rejects it.
//
// A rejected table keeps the rules it had, and on a fresh boot it had none:
// the router would accept everything from the WAN. So a rejection is logged
// with the line the loader named, and a filter table that fails closed is
// loaded in its place: loopback, the LAN and established traffic in, nothing
// new from anywhere else, nothing forwarded but the LAN's own traffic and its
// replies. The nat and mangle tables stay as the loader left them; with this
// filter table they open nothing.
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>
#include <initializer_list>

#include "firewall/firewall_start.h"
#include "firewall/rule_file.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/volatile_file.h"

namespace {

constexpr const char *LOADER_OUTPUT = "/tmp/.ipt.out";
constexpr const char *FAIL_CLOSED_FILE = "/tmp/.ipt.closed";
constexpr size_t SHOWN_SIZE = 200;  // of a rejected line in the log

int run_loader(const char *path) {
    const char *argv[] = {"iptables-restore", path, nullptr};
    return _evalpid(argv, LOADER_OUTPUT, 0, nullptr);
}

// The number that follows marker somewhere in text and is followed by
// suffix, 0 when there is none.
int number_between(std::string_view text, std::string_view marker, std::string_view suffix) {
    for (size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) {
        size_t digits = at + marker.size(), end = digits;
        while (end < text.size() && isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        if (end > digits && end - digits < 10 && text.substr(end, suffix.size()) == suffix)
            return atoi(std::string(text.substr(digits, end - digits)).c_str());
    }
    return 0;
}

// The loader reports a line it cannot parse with "Error occurred at line: N"
// and one the kernel refused with "line N failed".
int rejected_line_number(std::string_view output) {
    int n = number_between(output, "at line: ", "");
    return n > 0 ? n : number_between(output, "line ", " failed");
}

// Line n (from 1) of text, "" when it has fewer lines.
std::string_view line_of(std::string_view text, int n) {
    size_t start = 0;
    for (int i = 1; i < n; ++i) {
        start = text.find('\n', start);
        if (start == std::string_view::npos)
            return {};
        ++start;
    }
    return text.substr(start, text.find('\n', start) - start);
}

// The loader's first message line: what it found wrong.
std::string first_message(std::string_view output) {
    std::string line(output.substr(0, output.find('\n')));
    for (char &c : line)
        if (!isprint(static_cast<unsigned char>(c)))
            c = '?';
    return line;
}


std::string fail_closed_rules(const std::string &lan_if) {
    std::string text = "*filter\n:INPUT DROP [0:0]\n:FORWARD DROP [0:0]\n:OUTPUT ACCEPT [0:0]\n"
                       "-A INPUT -i lo -j ACCEPT\n"
                       "-A INPUT -m state --state RELATED,ESTABLISHED -j ACCEPT\n";
    if (!lan_if.empty())
        text += "-A INPUT -i " + lan_if + " -j ACCEPT\n";
    text += "-A FORWARD -m state --state RELATED,ESTABLISHED -j ACCEPT\n";
    if (!lan_if.empty())
        text += "-A FORWARD -i " + lan_if + " -j ACCEPT\n";
    return text + "COMMIT\n";
}

// Without a file to load (the folder full or unwritable) the same rules go
// in by single commands: flush, policies, then the accepts.
int fail_closed_by_commands(const std::string &lan_if) {
    int status = 0;
    auto run = [&status](std::initializer_list<const char *> words) {
        std::vector<const char *> argv = {"iptables", "-t", "filter"};
        argv.insert(argv.end(), words);
        argv.push_back(nullptr);
        if (_evalpid(argv.data(), nullptr, 0, nullptr) != 0)
            status = -1;
    };
    run({"-P", "INPUT", "DROP"});
    run({"-P", "FORWARD", "DROP"});
    run({"-F"});
    run({"-X"});
    run({"-A", "INPUT", "-i", "lo", "-j", "ACCEPT"});
    run({"-A", "INPUT", "-m", "state", "--state", "RELATED,ESTABLISHED", "-j", "ACCEPT"});
    run({"-A", "FORWARD", "-m", "state", "--state", "RELATED,ESTABLISHED", "-j", "ACCEPT"});
    if (!lan_if.empty()) {
        run({"-A", "INPUT", "-i", lan_if.c_str(), "-j", "ACCEPT"});
        run({"-A", "FORWARD", "-i", lan_if.c_str(), "-j", "ACCEPT"});
    }
    return status;
}

}  // namespace

void report_rejection(const char *loader, const char *file, const char *output_file, int status) {
    std::string output = read_file(output_file).value_or("");
    int n = rejected_line_number(output);
    std::string loaded = read_file(file).value_or("");
    std::string line(line_of(loaded, n).substr(0, SHOWN_SIZE));
    if (n > 0)
        vl_loginfo("firewall", "error: %s rejected %s at line %d: \"%s\" (%s, status %d)", loader, file, n,
                   line.c_str(), first_message(output).c_str(), status);
    else
        vl_loginfo("firewall", "error: %s rejected %s (%s, status %d)", loader, file, first_message(output).c_str(),
                   status);
}

void load_fail_closed_rules(const FwContext &ctx) {
    int closed = write_volatile_file(FAIL_CLOSED_FILE, fail_closed_rules(ctx.lan_if), 0600);
    if (closed == 0)
        closed = run_loader(FAIL_CLOSED_FILE);
    else
        closed = fail_closed_by_commands(ctx.lan_if);
    if (closed == 0)
        vl_loginfo("firewall", "fail-closed rules loaded: only the loopback, %s and established traffic reach the router",
                   ctx.lan_if.empty() ? "no LAN" : ctx.lan_if.c_str());
    else
        vl_loginfo("firewall", "error: the fail-closed rules could not be loaded either (status %d)", closed);
}

int restore_rule_file(const FwContext &ctx) {
    int status = run_loader(RULE_FILE);
    if (status == 0)
        return 0;
    report_rejection("iptables-restore", RULE_FILE, LOADER_OUTPUT, status);
    load_fail_closed_rules(ctx);
    return status;
}
