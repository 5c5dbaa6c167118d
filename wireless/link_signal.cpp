// Mains beep and ledtracking: the link quality of a client interface as the
// beat of a GPIO buzzer or LED, from the signal-to-noise ratio (SNR, dB) of
// its first associated peer. Both run until killed; every text goes to
// standard error, and each pause is a debug line (DEBUG_WIRELESS).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "platform/utils/gpio.h"
#include "platform/utils/log.h"
#include "platform/wireless/stations.h"
#include "wireless/wireless.h"
#include "wireless/wireless_log.h"

namespace {

constexpr int PERFECT_SNR = 31;
constexpr long BEEP_STEP_US = 66000;
// After a measurement that sets no beat (invalid, or the buzzer steadily on)
// the loop measures again after this long instead of spinning.
constexpr long REMEASURE_US = 1000000;
constexpr int NOT_ASSOCIATED_WAIT_S = 5;
// Numbers from the command line are kept within what an SNR can be, so the
// pause arithmetic cannot overflow.
constexpr long SNR_LIMIT = 1000000;

long snr_argument(const char *text) { return std::clamp(atol(text), -SNR_LIMIT, SNR_LIMIT); }

// beep: the buzzer's half period for an SNR of 0 to 30, (31 - snr) x 66 ms.
long beep_half_period_us(int snr) { return (PERFECT_SNR - snr) * BEEP_STEP_US; }

// ledtracking's scale for snr-max: the SNR below which the LED blinks
// slowest (snr-max / 6) and the span above it in which it speeds up.
struct TrackingScale {
    long minimum, range;
};

TrackingScale tracking_scale(long snr_max) {
    const long minimum = snr_max / 6;
    return {minimum, snr_max - minimum};
}

// The pause before the next LED change: 1000 - x x 875 / range
// half-milliseconds (x = snr above the minimum, at least 0) while x is below
// the range, 100 at or above it.
long tracking_pause_us(long snr, const TrackingScale &scale) {
    const long x = std::max(snr - scale.minimum, 0L);
    const long half_ms = x < scale.range ? 1000 - x * 875 / scale.range : 100;
    return half_ms * 500;
}

void pause_us(const char *prog, long us) {
    vl_debug(DEBUG_WIRELESS, "%s: pause %ld us", prog, us);
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

// The SNR of the first peer associated with ifname; none (after a wait of 5
// seconds) while there is no peer.
std::optional<long> measured_snr(const char *ifname) {
    const std::vector<EtherAddr> peers = getassoclist(ifname);
    if (peers.empty()) {
        fprintf(stderr, "not associated, wait 5 seconds\n");
        std::this_thread::sleep_for(std::chrono::seconds(NOT_ASSOCIATED_WAIT_S));
        return std::nullopt;
    }
    return static_cast<long>(getWifiInfo(ifname, peers[0], WIFI_INFO_SIGNAL)) -
           getWifiInfo(ifname, peers[0], WIFI_INFO_NOISE);
}

}  // namespace

int beep_main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "%s <interface> <gpio> <polarity>\n", argv[0]);
        return 1;
    }
    const char *ifname = argv[1];
    const int gpio = atoi(argv[2]), polarity = atoi(argv[3]);
    for (;;) {
        const std::optional<long> snr = measured_snr(ifname);
        if (!snr) continue;
        if (*snr < 0) {
            fprintf(stderr, "snr is %ld, invalid\n", *snr);
            pause_us(argv[0], REMEASURE_US);
        } else if (*snr < PERFECT_SNR) {
            const long half = beep_half_period_us(static_cast<int>(*snr));
            fprintf(stderr, "snr is %ld, beep interval %ld\n", *snr, half / 1000);
            set_gpio(gpio, 1 - polarity);
            pause_us(argv[0], half);
            set_gpio(gpio, polarity);
            pause_us(argv[0], half);
        } else {
            fprintf(stderr, "snr perfect, full beep (%ld)\n", *snr);
            set_gpio(gpio, 1 - polarity);
            pause_us(argv[0], REMEASURE_US);
        }
    }
}

int ledtracking_main(int argc, char **argv) {
    if (argc < 5) {
        fprintf(stderr, "%s <interfacex> <gpio> <polarity> <snr-max>\n", argv[0]);
        return 1;
    }
    const char *ifname = argv[1];
    const int gpio = atoi(argv[2]), polarity = atoi(argv[3]);
    const TrackingScale scale = tracking_scale(snr_argument(argv[4]));
    std::optional<long> test_snr;
    if (argc > 5) {
        test_snr = snr_argument(argv[5]);
        fprintf(stderr, "use testsnr %ld\n", *test_snr);
    }
    int state = polarity;
    for (;;) {
        const std::optional<long> snr = test_snr ? test_snr : measured_snr(ifname);
        if (!snr) continue;
        if (*snr < 0) {
            fprintf(stderr, "snr is %ld, invalid\n", *snr);
            pause_us(argv[0], REMEASURE_US);
            continue;
        }
        if (std::max(*snr - scale.minimum, 0L) < scale.range) {
            fprintf(stderr, "else\n");
            state = 1 - state;
        } else {
            fprintf(stderr, "snr >= snr_max - snr_min\n");
            state = polarity;
        }
        pause_us(argv[0], tracking_pause_us(*snr, scale));
        set_gpio(gpio, state);
        fprintf(stderr, "%d,%d\n", gpio, state);
    }
}
