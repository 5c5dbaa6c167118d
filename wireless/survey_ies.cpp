// The information elements of one BSS: a table by element id with the
// lengths each accepts, the vendor elements by OUI and type, and the
// extension elements by extension id. A handler reads only inside its
// element: every offset beyond the table's minimum length is checked.
#include <cstdio>
#include <cstring>

#include "wireless/survey.h"

namespace {

using Data = const unsigned char *;

void copy_ssid(site_survey_data &rec, Data data, size_t len) {
    const size_t n = len < sizeof rec.SSID - 1 ? len : sizeof rec.SSID - 1;
    memcpy(rec.SSID, data, n);
    rec.SSID[n] = '\0';
}

void on_ssid(site_survey_data &rec, Data data, size_t len) {
    if (!(rec.extcap & SURVEY_FLAG_MESH)) copy_ssid(rec, data, len);
}

void on_mesh_id(site_survey_data &rec, Data data, size_t len) {
    copy_ssid(rec, data, len);
    rec.extcap |= SURVEY_FLAG_MESH;
}

void on_rates(site_survey_data &rec, Data, size_t len) { rec.rate_count += static_cast<uint32_t>(len); }

void on_ds(site_survey_data &rec, Data data, size_t) { rec.channel = data[0]; }

void on_tim(site_survey_data &rec, Data data, size_t) { rec.dtim_period = data[1]; }

// The MCS bitmap (77 bits from byte 3): a contiguous run of streams ending at
// MCS 7, 15, 23 or 31 gives the top rate of 1 to 4 streams. Bit 32 (the
// 40 MHz duplicate rate) does not break the run.
void ht_mcs_rate(site_survey_data &rec, Data mcs) {
    int prev = -1;
    bool ok = false;
    for (int i = 0; i < 77; i++) {
        if (!(mcs[i / 8] & (1u << (i % 8)))) continue;
        if (i == 32) {
            ok = true;
            continue;
        }
        ok = i == prev + 1;
        prev = i;
    }
    if (ok && prev % 8 == 7 && prev <= 31) rec.rate_count = 150 * static_cast<uint32_t>(prev / 8 + 1);
}

void on_ht_capa(site_survey_data &rec, Data data, size_t) {
    const unsigned capa = data[0] | (data[1] << 8);
    rec.extcap |= SURVEY_FLAG_HT;
    if (capa & 0x02) {
        rec.channel |= SURVEY_CHAN_40;
        append_survey_word(rec, capa & 0x40 ? "HT40SGI" : "HT40");
    } else {
        append_survey_word(rec, capa & 0x20 ? "HT20SGI" : "HT20");
    }
    ht_mcs_rate(rec, data + 3);
}

void on_rsn(site_survey_data &rec, Data data, size_t len) { parse_rsn_element(rec, "CCMP", len, data, true); }

void on_ht_oper(site_survey_data &rec, Data data, size_t) {
    rec.channel |= SURVEY_CHAN_OPERATION;
    rec.extcap |= SURVEY_FLAG_HT;
    if (data[1] & 0x03) rec.extcap |= SURVEY_FLAG_HT_SECONDARY;
}

void on_vht_capa(site_survey_data &rec, Data data, size_t) {
    rec.extcap |= SURVEY_FLAG_VHT;
    switch ((data[0] >> 2) & 3) {
    case 0:
        append_survey_word(rec, data[0] & 0x20 ? "VHT80SGI" : "VHT80");
        break;
    case 1:
        append_survey_word(rec, data[0] & 0x40 ? "VHT160SGI" : "VHT160");
        rec.channel |= SURVEY_CHAN_80;
        break;
    case 2:
        append_survey_word(rec, "VHT160");
        append_survey_word(rec, "VHT80+80");
        rec.channel |= SURVEY_CHAN_160_8080;
        break;
    default:
        break;
    }
}

void on_vht_oper(site_survey_data &rec, Data data, size_t) {
    rec.channel |= SURVEY_CHAN_OPERATION;
    if (data[0] == 1) rec.channel |= SURVEY_CHAN_80;
    if (data[0] == 2 || data[0] == 3) rec.channel |= SURVEY_CHAN_160_OPER;
    rec.extcap |= SURVEY_FLAG_VHT;
}

// Copies n name bytes (cut at a NUL, at most 15) into the access-point name.
void set_radioname(site_survey_data &rec, Data name, size_t n) {
    if (n > 15) n = 15;
    const size_t len = strnlen(reinterpret_cast<const char *>(name), n);
    memcpy(rec.radioname, name, len);
    rec.radioname[len] = '\0';
}

// Element 133: the access point's name at bytes 12-26, its station count
// (big-endian) at bytes 28-29.
void on_ap_name(site_survey_data &rec, Data data, size_t len) {
    if (len >= 27) set_radioname(rec, data + 12, 15);
    if (len >= 30) rec.numsta = static_cast<int16_t>((data[28] << 8) | data[29]);
}

void on_vendor(site_survey_data &rec, Data data, size_t len);
void on_extension(site_survey_data &rec, Data data, size_t len);

struct ElementKind {
    unsigned id;
    const char *name;
    size_t min_len, max_len;
    void (*decode)(site_survey_data &, Data, size_t);  // null: named, no effect
};

constexpr size_t ANY = 255;
const ElementKind ELEMENTS[] = {
    {0, "SSID", 0, 32, on_ssid},
    {1, "Supported rates", 0, ANY, on_rates},
    {3, "DS Parameter set", 1, 1, on_ds},
    {5, "TIM", 4, ANY, on_tim},
    {7, "Country", 3, ANY, nullptr},
    {32, "Power constraint", 1, 1, nullptr},
    {42, "ERP", 1, ANY, nullptr},
    {45, "HT capabilities", 26, 26, on_ht_capa},
    {48, "RSN", 2, ANY, on_rsn},
    {50, "Extended supported rates", 0, ANY, on_rates},
    {61, "HT operation", 22, 22, on_ht_oper},
    {114, "MESH ID", 0, 32, on_mesh_id},
    {127, "Extended capabilities", 0, ANY, nullptr},
    {133, "", 0, ANY, on_ap_name},
    {191, "VHT capabilities", 12, ANY, on_vht_capa},
    {192, "VHT operation", 5, ANY, on_vht_oper},
    {221, "", 4, ANY, on_vendor},
    {255, "", 1, ANY, on_extension},
};

// Vendor elements: data starts at the OUI, type at byte 3.
const unsigned char OUI_BROADCOM[3] = {0x00, 0x10, 0x18};
const unsigned char OUI_ROUTEROS[3] = {0x00, 0x0c, 0x42};
const unsigned char OUI_MS[3] = {0x00, 0x50, 0xf2};
const unsigned char OUI_WFA[3] = {0x50, 0x6f, 0x9a};

// 00:10:18 type 2: station count at byte 6; bit 7 of byte 8 marks the flags 16.
void vendor_station_count(site_survey_data &rec, Data data, size_t len) {
    if (len >= 7) rec.numsta = data[6];
    if (len >= 9 && (data[8] & 0x80)) rec.extcap = 16;
}

// 00:0c:42: the name at byte 20, its length at byte 19; bit 0x04 of byte 10
// marks the flags 32.
void vendor_radio_name(site_survey_data &rec, Data data, size_t len) {
    if (len >= 20 && data[19] <= 15 && len >= 20u + data[19]) set_radioname(rec, data + 20, data[19]);
    if (len >= 11 && (data[10] & 0x04)) rec.extcap = 32;
}

void vendor_wpa(site_survey_data &rec, Data data, size_t len) {
    if (len - 4 >= 2) parse_rsn_element(rec, "TKIP", len - 4, data + 4, false);
}

void vendor_owe(site_survey_data &rec, Data, size_t) { append_survey_word(rec, "OWE"); }

struct VendorKind {
    const unsigned char *oui;
    int type;  // -1: any
    void (*decode)(site_survey_data &, Data, size_t);
};
const VendorKind VENDORS[] = {
    {OUI_BROADCOM, 2, vendor_station_count},
    {OUI_ROUTEROS, -1, vendor_radio_name},
    {OUI_MS, 1, vendor_wpa},
    {OUI_WFA, 28, vendor_owe},
};

void on_vendor(site_survey_data &rec, Data data, size_t len) {
    for (const VendorKind &v : VENDORS)
        if (!memcmp(data, v.oui, 3) && (v.type < 0 || v.type == data[3])) {
            v.decode(rec, data, len);
            return;
        }
}

constexpr unsigned EXT_HE_CAPABILITIES = 35;

void on_extension(site_survey_data &rec, Data data, size_t len) {
    if (data[0] == EXT_HE_CAPABILITIES && len >= 21 && len <= 54) rec.extcap |= SURVEY_FLAG_HE;
}

}  // namespace

void parse_ies(site_survey_data &rec, const unsigned char *ies, size_t len, bool print) {
    while (len >= 2 && len - 2 >= ies[1]) {
        const unsigned id = ies[0];
        const size_t elen = ies[1];
        const unsigned char *data = ies + 2;
        for (const ElementKind &k : ELEMENTS) {
            if (k.id != id) continue;
            if (elen < k.min_len || elen > k.max_len) break;
            if (print && *k.name) fprintf(stderr, "\t%s (%zu bytes)\n", k.name, elen);
            if (k.decode) k.decode(rec, data, elen);
            break;
        }
        len -= 2 + elen;
        ies += 2 + elen;
    }
}
