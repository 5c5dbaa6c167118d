/*
 * Turns a hardware address into the bytes of a link-layer DUID and replaces the DUID file with
 * them, leaving no file behind when the address does not parse.
 */
#include "wan/duid.h"

#include <cstdint>
#include <cstring>

#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/mac.h"

namespace wan {

namespace {

// Counts the type (2), the hardware type (2) and the address (6), not the length field itself.
constexpr uint16_t DUID_LEN = 10;
constexpr uint16_t DUID_TYPE_LL = 3;
constexpr uint16_t HWTYPE_ETHERNET = 1;

void put_network_order(std::string &out, uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xff);
}

}  // namespace

std::optional<std::string> duid_file_bytes(std::string_view mac) {
    std::optional<EtherAddr> addr = ether_atoe(mac);
    if (!addr)
        return std::nullopt;
    std::string out(sizeof DUID_LEN, '\0');
    // Copied as it lies in memory to keep the host's byte order: 0A 00 on a little-endian machine,
    // whereas put_network_order writes the type as 00 03.
    memcpy(out.data(), &DUID_LEN, sizeof DUID_LEN);
    put_network_order(out, DUID_TYPE_LL);
    put_network_order(out, HWTYPE_ETHERNET);
    out.append(reinterpret_cast<const char *>(addr->data()), addr->size());
    return out;
}

void write_duid_file(const char *path, std::string_view mac) {
    // Removed first, so a bad address cannot leave the previous identifier in place.
    remove_file(path);
    std::optional<std::string> bytes = duid_file_bytes(mac);
    if (!bytes) {
        vl_loginfo("dhcp6", "no hardware address for %s, none written", path);
        return;
    }
    write_file_atomic(path, *bytes);
}

}  // namespace wan
