/*
 * Supplies the hostapd line that sets the EAP reauthentication period.
 */
#include "platform/wireless/eap_types.h"

std::string hostapd_eap_get_types() { return "eap_reauth_period=3600\n"; }
