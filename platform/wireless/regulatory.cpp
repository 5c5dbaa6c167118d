/*
 * Translates the country names of the settings into two-letter codes, and has the channel rules
 * read again after a change of domain. The lookup is a plain search of a constant table. The
 * refresh drops the cached channel lists. Neither function sets the domain itself, so the caller
 * does that between the two.
 */
#include "platform/wireless/regulatory.h"

#include <cstring>

#include "platform/wireless/channels.h"

namespace {

// Both pointers refer to string literals, so a returned code stays valid for the whole run and is
// not freed.
struct Country {
    const char *name;
    const char *code;
};

// The names are lookup keys: changing a spelling such as "CZECH" leaves settings that hold it
// without a code. The order of rows does not matter to the search as long as no name occurs twice;
// with duplicates the first would win.
constexpr Country COUNTRIES[] = {
    {"ALBANIA", "AL"}, {"ALGERIA", "DZ"}, {"ARGENTINA", "AR"}, {"ARMENIA", "AM"}, {"AUSTRALIA", "AU"},
    {"AUSTRIA", "AT"}, {"AZERBAIJAN", "AZ"}, {"BAHRAIN", "BH"}, {"BELARUS", "BY"}, {"BELGIUM", "BE"},
    {"BELIZE", "BZ"}, {"BOLIVIA", "BO"}, {"BOSNIA_AND_HERZEGOVINA", "BA"}, {"BRAZIL", "BR"},
    {"BRUNEI_DARUSSALAM", "BN"}, {"BULGARIA", "BG"}, {"CANADA", "CA"}, {"CHILE", "CL"}, {"CHINA", "CN"},
    {"COLOMBIA", "CO"}, {"COSTA_RICA", "CR"}, {"CROATIA", "HR"}, {"CYPRUS", "CY"}, {"CZECH", "CZ"},
    {"DENMARK", "DK"}, {"DOMINICAN_REPUBLIC", "DO"}, {"ECUADOR", "EC"}, {"EGYPT", "EG"}, {"EL_SALVADOR", "SV"},
    {"ESTONIA", "EE"}, {"FINLAND", "FI"}, {"FRANCE", "FR"}, {"GEORGIA", "GE"}, {"GERMANY", "DE"},
    {"GREECE", "GR"}, {"GUATEMALA", "GT"}, {"HONDURAS", "HN"}, {"HONG_KONG", "HK"}, {"HUNGARY", "HU"},
    {"ICELAND", "IS"}, {"INDIA", "IN"}, {"INDONESIA", "ID"}, {"IRAN", "IR"}, {"IRELAND", "IE"},
    {"ISRAEL", "IL"}, {"ITALY", "IT"}, {"JAMAICA", "JM"}, {"JAPAN", "JP"}, {"JORDAN", "JO"},
    {"KAZAKHSTAN", "KZ"}, {"KENYA", "KE"}, {"KOREA_REPUBLIC", "KR"}, {"KUWAIT", "KW"}, {"LATVIA", "LV"},
    {"LEBANON", "LB"}, {"LIECHTENSTEIN", "LI"}, {"LITHUANIA", "LT"}, {"LUXEMBOURG", "LU"}, {"MACAU", "MO"},
    {"MACEDONIA", "MK"}, {"MALAYSIA", "MY"}, {"MALTA", "MT"}, {"MEXICO", "MX"}, {"MONACO", "MC"},
    {"MOROCCO", "MA"}, {"NETHERLANDS", "NL"}, {"NEW_ZEALAND", "NZ"}, {"NORWAY", "NO"}, {"OMAN", "OM"},
    {"PAKISTAN", "PK"}, {"PANAMA", "PA"}, {"PERU", "PE"}, {"PHILIPPINES", "PH"}, {"POLAND", "PL"},
    {"PORTUGAL", "PT"}, {"PUERTO_RICO", "PR"}, {"QATAR", "QA"}, {"ROMANIA", "RO"}, {"RUSSIA", "RU"},
    {"SAUDI_ARABIA", "SA"}, {"SERBIA", "RS"}, {"SINGAPORE", "SG"}, {"SLOVAKIA", "SK"}, {"SLOVENIA", "SI"},
    {"SOUTH_AFRICA", "ZA"}, {"SPAIN", "ES"}, {"SRI_LANKA", "LK"}, {"SWEDEN", "SE"}, {"SWITZERLAND", "CH"},
    {"SYRIA", "SY"}, {"TAIWAN", "TW"}, {"THAILAND", "TH"}, {"TRINIDAD_AND_TOBAGO", "TT"}, {"TUNISIA", "TN"},
    {"TURKEY", "TR"}, {"UKRAINE", "UA"}, {"UNITED_ARAB_EMIRATES", "AE"}, {"UNITED_KINGDOM", "GB"},
    {"UNITED_STATES", "US"}, {"URUGUAY", "UY"}, {"UZBEKISTAN", "UZ"}, {"VENEZUELA", "VE"}, {"VIETNAM", "VN"},
    {"YEMEN", "YE"}, {"ZIMBABWE", "ZW"},
};

}  // namespace

const char *getIsoName(const char *country) {
    // strcmp must not be given null, so a missing country is answered here.
    if (!country) return nullptr;
    // The comparison is exact: "GERMANY" gives "DE", while "Germany" or a name with a trailing
    // space gives null.
    for (const Country &c : COUNTRIES)
        if (strcmp(c.name, country) == 0) return c.code;
    return nullptr;
}

// Call it after the new domain is in force. A query made in between would fill the cache with the
// old rules again.
void adjust_regulatory(int n) {
    // The lists of every radio hang on one read of the radios; radio n's
    // rules cannot be read again apart from the others'.
    (void)n;
    invalidate_channelcache();
}
