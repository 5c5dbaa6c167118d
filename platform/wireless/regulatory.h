// Regulatory domains: country names of the settings and their two-letter
// codes, and what changes when the domain does.
#pragma once

// The two-letter code of a country name as the settings write it
// ("UNITED_STATES", "GERMANY", "KOREA_REPUBLIC"); null when there is none.
const char *getIsoName(const char *country);
// Radio n's channel rules follow the domain just set: its channel lists are
// read again on the next query.
void adjust_regulatory(int n);
