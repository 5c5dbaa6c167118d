// Row ses_led_control: a radio's security LED is lit while one of its access
// points (the radio's own or a virtual one) is secured.
#include <string>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/led.h"
#include "platform/wireless/radios.h"
#include "wireless/radio_common.h"
#include "wireless/wireless.h"

namespace {

// Key-management words of a secured access point; "wep" counts only alone.
constexpr const char *SECURE_AKM_WORDS[] = {"psk",      "psk2",     "psk3",        "owe",         "psk2-sha256",
                                            "wpa",      "wpa2",     "wpa3",        "wpa3-128",    "wpa3-192",
                                            "wpa2-sha256", "wpa2-sha384"};
constexpr std::string_view ACCESS_POINT_MODES[] = {"ap", "wdsap", "apup"};

bool secured(const std::string &ifname) {
    const std::string key = ifname + "_akm";
    for (const char *word : SECURE_AKM_WORDS)
        if (nvhas(key.c_str(), word)) return true;
    return nvram_match(key.c_str(), "wep");
}

void light_security_led(int n) {
    if (const int led = radio_security_led(n)) led_control(led, LED_ON);
}

}  // namespace

void start_ses_led_control() {
    for (int n = 0; n < 2; ++n) led_control(radio_security_led(n), LED_OFF);
    for (int n = 0; n < getdevicecount(); ++n) {
        const std::string radio = radio_ifname(n);
        if (nvram_nmatch("disabled", "%s_net_mode", radio.c_str())) continue;
        if (one_of(nvram_nget("%s_mode", radio.c_str()), ACCESS_POINT_MODES) && secured(radio)) light_security_led(n);
        for (const std::string &vif : interface_vifs(radio.c_str()))
            if (secured(vif)) light_security_led(n);
    }
}
