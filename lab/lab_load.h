// Load and latency measured from the LAN: bulk TCP transfers with iperf3
// between LAN clients and the ISP's speed-test servers, and pings from a
// client to the ISP while they run.
//
// The transfers use reno: this host's default congestion control (BBR) keeps
// its own queue short and so hides a deep buffer, and cubic cannot be chosen
// inside a namespace. Each transfer runs LOAD_WARMUP_S seconds before it is
// counted (iperf3 -O: slow start fills the queues), then LOAD_S seconds; the
// pings of the warm-up are left out the same way.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "lab/lab_network.h"
#include "lab/lab_plan.h"
#include "tests/harness/sandbox.h"

namespace lab {

inline constexpr int LOAD_WARMUP_S = 2;
inline constexpr int LOAD_S = 5;
inline constexpr double PING_INTERVAL_S = 0.2;

// --- Parsing

// One transfer as iperf3 -J reported it.
struct Transfer {
    double mbit = 0;           // received, Mbit/s (10^6 bit/s of TCP payload)
    double sender_rtt_ms = 0;  // the sending side's smoothed round-trip time, mean over the transfer
    std::string congestion;    // the sender's congestion control
    std::string error;         // "" when the transfer ran
};

// The jq program that turns iperf3 -J output into "MBIT RTT_US CONGESTION"
// (or "error TEXT"). A download's sender is the server: its figures come in
// the server's own output.
inline constexpr const char *TRANSFER_FIGURES =
    "if .error then \"error \" + .error else"
    " (.server_output_json.end.streams[0].sender // {}) as $srv"
    " | (.end.streams[0].sender | if .sender then . else $srv end) as $snd"
    " | \"\\(.end.sum_received.bits_per_second / 1e6) \\($snd.mean_rtt // 0) \\(.end.sender_tcp_congestion)\" end";

inline Transfer parse_transfer_figures(const std::string &line) {
    Transfer t;
    if (line.rfind("error ", 0) == 0) {
        t.error = line.substr(6);
        return t;
    }
    std::istringstream words(line);
    double rtt_us = 0;
    if (!(words >> t.mbit >> rtt_us >> t.congestion)) t.error = "unreadable iperf3 figures: " + line;
    t.sender_rtt_ms = rtt_us / 1000;
    return t;
}

// Pings, counted from a given sequence number on.
struct Pings {
    int sent = 0, received = 0;
    double min_ms = 0, avg_ms = 0, max_ms = 0;  // of the replies received
    std::string error;                          // "" when at least one reply came
};

// Busybox ping's output: one "... seq=N ttl=T time=MS ms" line per reply
// and a "N packets transmitted, ..." summary.
inline Pings parse_pings(const std::string &out, int from_seq = 0) {
    Pings p;
    int transmitted = -1;
    double sum = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        int seq = 0;
        double ms = 0;
        const size_t at = line.find("seq=");
        if (at != std::string::npos && sscanf(line.c_str() + at, "seq=%d ttl=%*d time=%lf ms", &seq, &ms) == 2) {
            if (seq < from_seq) continue;
            if (p.received == 0 || ms < p.min_ms) p.min_ms = ms;
            if (ms > p.max_ms) p.max_ms = ms;
            sum += ms;
            ++p.received;
        }
        sscanf(line.c_str(), "%d packets transmitted", &transmitted);
    }
    p.sent = transmitted - from_seq;
    if (p.received > 0) p.avg_ms = sum / p.received;
    if (transmitted < 0) p.error = "no ping summary in:\n" + out;
    else if (p.received == 0) p.error = "no reply among " + std::to_string(p.sent) + " pings:\n" + out;
    return p;
}

// --- Running

enum class Direction { up, down };  // up: the LAN client sends

inline const char *direction_name(Direction d) { return d == Direction::up ? "upload" : "download"; }

// One bulk transfer of a load: from (or to) a LAN client, to one server port.
struct Flow {
    const Client *client;
    int port;
};

struct LoadResult {
    std::vector<Transfer> transfers;  // in the order of the flows
    Pings pings;                      // of the pinging client during the counted time
    std::string error;                // the first thing that went wrong, "" when all ran
};

inline std::string transfer_output(const Flow &f) {
    return std::string(RUN_DIR) + "/iperf3." + f.client->ns + "." + std::to_string(f.port) + ".json";
}

inline std::vector<std::string> ping_argv(const Client &from, int count) {
    char interval[16];
    snprintf(interval, sizeof interval, "%.1f", PING_INTERVAL_S);
    return enter_argv(from.ns, {"busybox", "ping", "-i", interval, "-c", std::to_string(count), "-w",
                                std::to_string(static_cast<int>(count * PING_INTERVAL_S) + 3), SPEED_HOST_IP});
}

// Pings from a client without load: the idle round-trip time.
inline Pings idle_pings(const harness::Sandbox &sb, const Client &from, int count = 10) {
    harness::RunResult r = sb.run(ping_argv(from, count));
    return parse_pings(r.out + r.err);
}

// Runs the flows at once in the given direction and pings from `pinger`
// while they run; returns when every transfer has ended.
inline LoadResult run_load(const harness::Sandbox &sb, Direction direction, const std::vector<Flow> &flows,
                           const Client &pinger) {
    LoadResult result;
    std::vector<pid_t> pids;
    for (const Flow &f : flows) {
        std::vector<std::string> argv = {"sh", "-c", "exec \"$@\" >\"$0\" 2>&1", transfer_output(f)};
        for (const std::string &a :
             enter_argv(f.client->ns, {"iperf3", "-c", SPEED_HOST_IP, "-p", std::to_string(f.port), "-C", "reno", "-O",
                                       std::to_string(LOAD_WARMUP_S), "-t", std::to_string(LOAD_S), "-J",
                                       "--get-server-output"}))
            argv.push_back(a);
        if (direction == Direction::down) argv.push_back("-R");
        pids.push_back(sb.spawn(argv));
    }
    const int warmup_pings = static_cast<int>(LOAD_WARMUP_S / PING_INTERVAL_S);
    harness::RunResult ping = sb.run(ping_argv(pinger, warmup_pings + static_cast<int>(LOAD_S / PING_INTERVAL_S)));
    result.pings = parse_pings(ping.out + ping.err, warmup_pings);
    if (!result.pings.error.empty()) result.error = "pings from " + std::string(pinger.ns) + ": " + result.pings.error;

    for (size_t i = 0; i < flows.size(); ++i) {
        const Flow &f = flows[i];
        const std::string what = std::string(direction_name(direction)) + " " + f.client->ns + " port " +
                                 std::to_string(f.port);
        const bool ended = pids[i] > 0 && harness::Sandbox::wait_until([&] { return !sb.alive(pids[i]); },
                                                                         LOAD_WARMUP_S + LOAD_S + 15);
        harness::RunResult figures = sb.run({"jq", "-r", TRANSFER_FIGURES, transfer_output(f)});
        Transfer t = parse_transfer_figures(figures.out.substr(0, figures.out.find('\n')));
        if (!ended) {
            if (pids[i] > 0) sb.run({"kill", "-9", std::to_string(pids[i])});  // the server is free for the next load
            t.error = "did not end";
        }
        else if (figures.status != 0) t.error = "no iperf3 result (" + figures.err + "): " +
                                                sb.read(transfer_output(f)).value_or("(no output)");
        else if (t.error.empty() && t.congestion != "reno") t.error = "sent with " + t.congestion + ", not reno";
        if (!t.error.empty() && result.error.empty()) result.error = what + ": " + t.error;
        result.transfers.push_back(t);
    }
    return result;
}

}  // namespace lab
