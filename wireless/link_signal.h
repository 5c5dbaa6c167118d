// beep and ledtracking: the link quality of a client interface as the beat
// of a GPIO buzzer or LED. The pauses of their loops, from the signal-to-noise
// ratio (SNR, dB) of the first associated peer.
#pragma once

// beep: the buzzer's half period in microseconds for an SNR of 0 to 30,
// (31 - snr) x 66 ms.
long beep_half_period_us(int snr);

// ledtracking's scale for snr-max: the SNR below which the LED blinks
// slowest (snr-max / 6) and the span above it in which it speeds up.
struct TrackingScale {
    long minimum, range;
};
TrackingScale tracking_scale(long snr_max);
// The pause before the next LED change in microseconds: 1000 - x x 875 /
// range (x = snr above the minimum, at least 0) half-milliseconds while x is
// below the range, 100 at or above it (the LED then stays at its rest level).
long tracking_pause_us(long snr, const TrackingScale &scale);
