// Shaping on the lab router behind its modem (not a test): brings up a lab
// of its own and prints, for upload and download, the round-trip times of
// pings LAN -> ISP idle and under a bulk load, without and with the router's
// shaping, the bulk flow's own round-trip time, the throughput against the
// line and the configured rate, and the share a Premium flow gets beside a
// bulk one. Each figure is the median of RUNS loads (default 3). With
// --by-hand the lab's hand-made class tree shapes instead of `service qos`
// (the reference the service is held against).
//
//   build/bin/lab_shaping_bench [RUNS] [--by-hand]
//
// Goals: with shaping, the priority class (the pings) within idle + 15 ms,
// bulk flows within idle + 50 ms, throughput at least 90% of the configured
// rate.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "lab/lab.h"
#include "lab/lab_load.h"
#include "lab/lab_shaping.h"

namespace {

using lab::Direction;

constexpr double PRIORITY_GOAL_MS = 15, BULK_GOAL_MS = 50, RATE_GOAL = 0.9;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[(v.size() - 1) / 2];
}

// The medians of RUNS loads of one kind.
struct Figures {
    double ping_ms = 0, ping_max_ms = 0;  // the pinging client's
    std::vector<double> mbit, rtt_ms;     // per flow: throughput, sender's round-trip time
};

bool measure(const lab::Lab &l, int runs, Direction d, const std::vector<lab::Flow> &flows, Figures &f) {
    std::vector<double> ping, ping_max;
    std::vector<std::vector<double>> mbit(flows.size()), rtt(flows.size());
    for (int i = 0; i < runs; ++i) {
        lab::LoadResult r = lab::run_load(l.sandbox(), d, flows, lab::LAPTOP);
        if (!r.error.empty()) {
            fprintf(stderr, "%s: %s\n", lab::direction_name(d), r.error.c_str());
            return false;
        }
        ping.push_back(r.pings.avg_ms);
        ping_max.push_back(r.pings.max_ms);
        for (size_t k = 0; k < flows.size(); ++k) {
            mbit[k].push_back(r.transfers[k].mbit);
            rtt[k].push_back(r.transfers[k].sender_rtt_ms);
        }
    }
    f.ping_ms = median(ping);
    f.ping_max_ms = median(ping_max);
    for (size_t k = 0; k < flows.size(); ++k) {
        f.mbit.push_back(median(mbit[k]));
        f.rtt_ms.push_back(median(rtt[k]));
    }
    return true;
}

const char *verdict(bool met) { return met ? "met" : "MISSED"; }

int line_kbit(Direction d) { return d == Direction::up ? lab::LINE.up_kbit : lab::LINE.down_kbit; }

}  // namespace

int main(int argc, char **argv) {
    int runs = 3;
    lab::Shaper how = lab::Shaper::service;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--by-hand")
            how = lab::Shaper::by_hand;
        else
            runs = std::max(1, atoi(argv[i]));
    }
    lab::Lab l([](const lab::Step &s) {
        if (!s.ok) fprintf(stderr, "lab step %s failed: %s\n", s.name.c_str(), s.detail.c_str());
    });
    if (!l.ok()) return 1;
    printf("line %s; router shaping at %d%%: %s/%s Mbit/s by %s; median of %d loads of %d s (after %d s warm-up)\n",
           lab::line_rates().c_str(), lab::SHAPED_PERCENT, lab::mbit(lab::shaped_kbit(lab::LINE.down_kbit)).c_str(),
           lab::mbit(lab::shaped_kbit(lab::LINE.up_kbit)).c_str(), lab::shaper_name(how), runs, lab::LOAD_S,
           lab::LOAD_WARMUP_S);

    const lab::Pings idle = lab::idle_pings(l.sandbox(), lab::LAPTOP, 25);
    if (!idle.error.empty()) {
        fprintf(stderr, "idle pings: %s\n", idle.error.c_str());
        return 1;
    }
    printf("idle RTT LAN -> ISP: avg %.2f ms (min %.2f, max %.2f)\n", idle.avg_ms, idle.min_ms, idle.max_ms);

    const std::vector<lab::Flow> bulk = {{&lab::LAPTOP, lab::BULK_PORT}};
    const Direction directions[] = {Direction::up, Direction::down};
    Figures unshaped[2], shaped[2];
    for (int i = 0; i < 2; ++i)
        if (!measure(l, runs, directions[i], bulk, unshaped[i])) return 1;
    const std::string err = lab::shape_router(l.sandbox(), how);
    if (!err.empty()) {
        fprintf(stderr, "shaping: %s\n", err.c_str());
        return 1;
    }
    for (int i = 0; i < 2; ++i)
        if (!measure(l, runs, directions[i], bulk, shaped[i])) return 1;

    for (int i = 0; i < 2; ++i) {
        const Direction d = directions[i];
        const double line = line_kbit(d) / 1000.0, configured = lab::shaped_kbit(line_kbit(d)) / 1000.0;
        const Figures &u = unshaped[i], &s = shaped[i];
        printf("%s, bulk load:\n", lab::direction_name(d));
        printf("  unshaped: ping avg %7.2f ms (max %6.1f), bulk RTT %7.2f ms, %5.2f Mbit/s of the line's %g (%.0f%%)\n",
               u.ping_ms, u.ping_max_ms, u.rtt_ms[0], u.mbit[0], line, 100 * u.mbit[0] / line);
        printf("  shaped:   ping avg %7.2f ms (max %6.1f), bulk RTT %7.2f ms, %5.2f Mbit/s of the configured %g (%.0f%%)\n",
               s.ping_ms, s.ping_max_ms, s.rtt_ms[0], s.mbit[0], configured, 100 * s.mbit[0] / configured);
        printf("  goals:    priority within idle + %.0f ms: %s (%+.2f ms); bulk within idle + %.0f ms: %s (%+.2f ms); "
               "throughput >= %.0f%%: %s\n",
               PRIORITY_GOAL_MS, verdict(s.ping_ms <= idle.avg_ms + PRIORITY_GOAL_MS), s.ping_ms - idle.avg_ms,
               BULK_GOAL_MS, verdict(s.rtt_ms[0] <= idle.avg_ms + BULK_GOAL_MS), s.rtt_ms[0] - idle.avg_ms,
               100 * RATE_GOAL, verdict(s.mbit[0] >= RATE_GOAL * configured));
    }

    const std::vector<lab::Flow> beside = {{&lab::LAPTOP, lab::BULK_PORT}, {&lab::NAS, lab::PREMIUM_PORT}};
    for (Direction d : directions) {
        Figures f;
        if (!measure(l, runs, d, beside, f)) return 1;
        printf("%s, Premium (port %d) beside bulk (port %d), shaped: Premium %.2f Mbit/s (%.0f%% of the two; fair "
               "share 50%%), RTT %.2f ms; bulk %.2f Mbit/s, RTT %.2f ms; ping avg %.2f ms\n",
               lab::direction_name(d), lab::PREMIUM_PORT, lab::BULK_PORT, f.mbit[1],
               100 * f.mbit[1] / (f.mbit[0] + f.mbit[1]), f.rtt_ms[1], f.mbit[0], f.rtt_ms[0], f.ping_ms);
    }
    printf("router queues: %s\n", lab::router_queues(l.sandbox()).c_str());
    return 0;
}
