// Static leases: `static_leases` holds `static_leasenum` blank-separated
// records MAC=HOSTNAME=ADDRESS=LEASE (LEASE in minutes, may be empty). Each
// written record is also a name in "/tmp/hosts".
#include <optional>
#include <string>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netaddr.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "services/dns.h"
#include "services/dnsmasq_conf.h"

namespace {

struct StaticLease {
    std::string mac, hostname, address, lease;
};

// Splits one record at its first three '='; with fewer than three fields,
// or a field that is not what it should be, the record is skipped.
std::optional<StaticLease> parse_record(const std::string &record, int index) {
    size_t e1 = record.find('=');
    size_t e2 = e1 == std::string::npos ? e1 : record.find('=', e1 + 1);
    if (e2 == std::string::npos) return std::nullopt;
    size_t e3 = record.find('=', e2 + 1);
    StaticLease l{record.substr(0, e1), record.substr(e1 + 1, e2 - e1 - 1),
                  record.substr(e2 + 1, e3 == std::string::npos ? e3 : e3 - e2 - 1),
                  e3 == std::string::npos ? "" : record.substr(e3 + 1)};
    if (l.mac.empty() || l.hostname.empty() || l.address.empty()) return std::nullopt;
    if (!valid_mac(l.mac) || !valid_hostname(l.hostname) || !sv_valid_ipaddr(l.address) ||
        (!l.lease.empty() && !decimal_text(l.lease))) {
        vl_loginfo(DNSMASQ_LOG, "static lease %d skipped: bad MAC, host name, address or lease time", index);
        return std::nullopt;
    }
    return l;
}

}  // namespace

void dnsmasq_static_leases(ConfFile &conf, const DnsmasqRun &run) {
    int count = nvram_geti("static_leasenum");
    if (count <= 0) return;
    std::vector<std::string> records = foreach_words(nvram_safe_get("static_leases"), " ");
    bool hosts_rebuilt = false;
    for (int i = 0; i < count && static_cast<size_t>(i) < records.size(); ++i) {
        std::optional<StaticLease> l = parse_record(records[i], i);
        if (!l) continue;
        conf.add("dhcp-host=" + l->mac + "," + l->hostname + "," + l->address + "," +
                     (l->lease.empty() ? "infinite" : l->lease + "m"));
        // A changed static lease must not keep the dynamic lease remembered
        // for its address.
        std::string remembered = vl_cut("dnsmasq_lease_" + l->address, 64);
        if (run.leases_changed && nvram_exists(remembered.c_str())) nvram_unset(remembered.c_str());
        if (!hosts_rebuilt) {
            write_hosts_file();
            hosts_rebuilt = true;
        }
        append_hosts_entry(l->hostname.c_str(), l->address.c_str(), true);
    }
}
