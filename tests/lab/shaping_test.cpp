// Shaping a user can feel, on the lab router behind its modem (20/5 Mbit/s
// with a 500 ms buffer). Without shaping, a bulk transfer fills the modem's
// buffer and a ping waits behind it; with the router shaping just below the
// line rate the queue is the router's own: the ping passes in the priority
// class, the transfer keeps most of the rate, and a Premium service beats a
// bulk one. Only the directions that hold on a busy machine are asserted;
// the figures themselves are bench/lab_shaping_bench's.
//
// The shaping is `service qos start` with the lab's settings once the row is
// built, and until then the lab's hand-made tree (lab/lab_shaping.h).
#include <iostream>

#include "lab/lab_load.h"
#include "lab/lab_shaping.h"
#include "tests/lab/lab_fixture.h"

namespace {

using namespace lab_test;
using lab::Direction;

int line_kbit(Direction d) { return d == Direction::up ? lab::LINE.up_kbit : lab::LINE.down_kbit; }

std::string figures(const lab::LoadResult &load) {
    std::string text = "pings: " + std::to_string(load.pings.received) + " of " + std::to_string(load.pings.sent) +
                       ", avg " + std::to_string(load.pings.avg_ms) + " ms, max " + std::to_string(load.pings.max_ms) +
                       " ms; transfers:";
    for (const lab::Transfer &t : load.transfers)
        text += " " + std::to_string(t.mbit) + " Mbit/s (sender RTT " + std::to_string(t.sender_rtt_ms) + " ms)";
    return text;
}

class ShapingScenario : public LabScenario {
protected:
    static void shape() {
        // The router's own QoS service shapes; the lab's hand-made tree is
        // only the benchmark's reference.
        ASSERT_EQ(lab::shape_router(sb(), lab::Shaper::service), "");
    }

    static lab::LoadResult bulk(Direction d) {
        lab::LoadResult load = lab::run_load(sb(), d, {{&lab::LAPTOP, lab::BULK_PORT}}, lab::LAPTOP);
        EXPECT_EQ(load.error, "");
        return load;
    }

    // Unshaped, the modem's buffer fills and the ping waits in it; shaped, it
    // does not, and the transfer still gets 80% of the shaped rate.
    static void latency_falls_and_rate_stays(Direction d) {
        const lab::Pings idle = lab::idle_pings(sb(), lab::LAPTOP);
        ASSERT_EQ(idle.error, "");
        const lab::LoadResult unshaped = bulk(d);
        ASSERT_EQ(unshaped.error, "");
        // The premise: a quarter of the modem's buffer at least.
        EXPECT_GT(unshaped.pings.avg_ms, idle.avg_ms + lab::LINE.buffer_ms / 4)
            << lab::direction_name(d) << " without shaping did not fill the modem's buffer; " << figures(unshaped);

        shape();
        const lab::LoadResult shaped = bulk(d);
        ASSERT_EQ(shaped.error, "");
        EXPECT_LT(shaped.pings.avg_ms, unshaped.pings.avg_ms / 4)
            << lab::direction_name(d) << " under load, shaped: " << figures(shaped)
            << "\nunshaped: " << figures(unshaped) << "\nidle ping " << idle.avg_ms << " ms\nqueues:\n"
            << sb().sh("tc -s qdisc show; tc -s class show dev " + std::string(lab::WAN_PORT)).out;
        const double rate = lab::shaped_kbit(line_kbit(d)) / 1000.0;
        EXPECT_GE(shaped.transfers[0].mbit, 0.8 * rate)
            << lab::direction_name(d) << " shaped at " << rate << " Mbit/s: " << figures(shaped);
    }
};

class LabShapingUpload : public ShapingScenario {};
class LabShapingDownload : public ShapingScenario {};
class LabShapingPremium : public ShapingScenario {};

TEST_F(LabShapingUpload, PingUnderLoadStopsWaitingInTheModemAndTheRateStays) {
    ASSERT_LAB_UP();
    latency_falls_and_rate_stays(Direction::up);
}

TEST_F(LabShapingDownload, PingUnderLoadStopsWaitingInTheModemAndTheRateStaysThroughTheIngressPath) {
    ASSERT_LAB_UP();
    latency_falls_and_rate_stays(Direction::down);
}

// The Premium service (the NAS on the Premium port) and a bulk transfer of
// the laptop at once: the Premium flow gets more than half, either way.
TEST_F(LabShapingPremium, PremiumFlowGetsMoreThanItsFairShareBesideBulk) {
    ASSERT_LAB_UP();
    shape();
    for (Direction d : {Direction::up, Direction::down}) {
        const lab::LoadResult load =
            lab::run_load(sb(), d, {{&lab::LAPTOP, lab::BULK_PORT}, {&lab::NAS, lab::PREMIUM_PORT}}, lab::LAPTOP);
        ASSERT_EQ(load.error, "") << lab::direction_name(d);
        const double bulk = load.transfers[0].mbit, premium = load.transfers[1].mbit;
        EXPECT_GT(premium, bulk) << lab::direction_name(d) << ": Premium " << premium << " Mbit/s beside bulk " << bulk
                                 << " Mbit/s; " << figures(load);
    }
}

}  // namespace
