// The shaping measurements' reading of ping and iperf3 output (lab/lab_load.h),
// on outputs of the programs as they print them here.
#include <gtest/gtest.h>

#include "lab/lab_load.h"
#include "tests/harness/host_command.h"

namespace {

// Sequence number 3 has no reply, which is the one lost packet of the five sent. The summary's
// average covers all four replies: 702.3 / 4 = 175.575 ms.
const char *const REPLIES =
    "PING 198.18.0.80 (198.18.0.80): 56 data bytes\n"
    "64 bytes from 198.18.0.80: seq=0 ttl=63 time=400.100 ms\n"
    "64 bytes from 198.18.0.80: seq=1 ttl=63 time=300.200 ms\n"
    "64 bytes from 198.18.0.80: seq=2 ttl=63 time=1.500 ms\n"
    "64 bytes from 198.18.0.80: seq=4 ttl=63 time=0.500 ms\n"
    "\n--- 198.18.0.80 ping statistics ---\n"
    "5 packets transmitted, 4 packets received, 20% packet loss\n"
    "round-trip min/avg/max = 0.500/175.575/400.100 ms\n";

TEST(LabLoadFigures, PingsAreCountedFromTheFirstSequenceNumberAsked) {
    struct Case {
        int from_seq, sent, received;
        double min_ms, avg_ms, max_ms;
    };
    // Counting from 2 drops seq 0 and 1 from both totals: 5 - 2 = 3 sent, and seq 2 and 4
    // received, so the average is (1.5 + 0.5) / 2 = 1.0 ms. The summary line's own figures would
    // be wrong here, as they include the two slow replies.
    const Case cases[] = {
        {0, 5, 4, 0.5, 175.575, 400.1},
        {2, 3, 2, 0.5, 1.0, 1.5},  // the warm-up's two replies left out, the lost one counted as sent
    };
    for (const Case &c : cases) {
        const lab::Pings p = lab::parse_pings(REPLIES, c.from_seq);
        EXPECT_EQ(p.error, "") << "from seq " << c.from_seq;
        EXPECT_EQ(p.sent, c.sent) << "from seq " << c.from_seq;
        EXPECT_EQ(p.received, c.received) << "from seq " << c.from_seq;
        EXPECT_DOUBLE_EQ(p.min_ms, c.min_ms) << "from seq " << c.from_seq;
        // The average is the result of arithmetic, so it gets a tolerance for rounding; the
        // minimum and maximum are expected as printed.
        EXPECT_NEAR(p.avg_ms, c.avg_ms, 1e-9) << "from seq " << c.from_seq;
        EXPECT_DOUBLE_EQ(p.max_ms, c.max_ms) << "from seq " << c.from_seq;
    }
}

TEST(LabLoadFigures, PingsWithoutRepliesOrWithoutSummaryAreErrors) {
    const char *const outputs[] = {
        "PING 198.18.0.80 (198.18.0.80): 56 data bytes\n\n--- 198.18.0.80 ping statistics ---\n"
        "3 packets transmitted, 0 packets received, 100% packet loss\n",
        "ping: sendto: Network unreachable\n",
        // replies, but only before the counted time
        "64 bytes from 198.18.0.80: seq=0 ttl=63 time=1.0 ms\n1 packets transmitted, 1 packets received, 0% packet loss\n",
    };
    // Counting from 1 leaves the last output, whose only reply is seq 0, with nothing to count.
    for (const char *out : outputs) EXPECT_NE(lab::parse_pings(out, 1).error, "") << out;
}

// TRANSFER_FIGURES through the real jq: an upload's sender is the client, a
// download's the server (its figures come in the server's output).
TEST(LabLoadFigures, TransferFiguresTakeTheSendersRoundTripTime) {
    struct Case {
        const char *what, *json;
        double mbit, rtt_ms;
        const char *error;
    };
    // The JSON gives bits per second and microseconds, the expectations Mbit/s and milliseconds:
    // 4300000 becomes 4.3 and 24000 becomes 24. In the download the client's own mean_rtt is 0, so
    // 23.5 can only come from server_output_json, while the rate is still the client's
    // sum_received.
    const Case cases[] = {
        {"upload",
         R"({"end":{"streams":[{"sender":{"sender":true,"mean_rtt":24000}}],
            "sum_received":{"bits_per_second":4300000},"sender_tcp_congestion":"reno"}})",
         4.3, 24, ""},
        {"download",
         R"({"end":{"streams":[{"sender":{"sender":false,"mean_rtt":0}}],
            "sum_received":{"bits_per_second":17200000},"sender_tcp_congestion":"reno"},
            "server_output_json":{"end":{"streams":[{"sender":{"sender":true,"mean_rtt":23500}}]}}})",
         17.2, 23.5, ""},
        {"refused", R"({"start":{},"error":"unable to connect to server: Connection refused"})", 0, 0,
         "unable to connect to server: Connection refused"},
    };
    for (const Case &c : cases) {
        harness::RunResult r = harness::run_host({"/usr/bin/jq", "-r", lab::TRANSFER_FIGURES}, c.json);
        // The filter must succeed on the refused run too, although that JSON has no "end" object.
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        // The parser gets the first output line without its newline.
        const lab::Transfer t = lab::parse_transfer_figures(r.out.substr(0, r.out.find('\n')));
        EXPECT_EQ(t.error, c.error) << c.what;
        EXPECT_NEAR(t.mbit, c.mbit, 1e-9) << c.what;
        EXPECT_NEAR(t.sender_rtt_ms, c.rtt_ms, 1e-9) << c.what;
        // A non-empty expected error means that no congestion algorithm is reported.
        EXPECT_EQ(t.congestion, *c.error ? "" : "reno") << c.what;
    }
}

}  // namespace
