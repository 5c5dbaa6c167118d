// Row quagga_writememory: the routing daemons' current files (as the daemons
// or the user left them in "/tmp") become the custom texts, used as they
// stand from the next start on.
#include <optional>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/files.h"
#include "services/routing.h"

namespace {

struct KeptFile {
    const char *path, *copt, *conf;
};

constexpr KeptFile FILES[] = {
    {"/tmp/zebra.conf", "zebra_copt", "zebra_conf"},    {"/tmp/ospfd.conf", "ospfd_copt", "ospfd_conf"},
    {"/tmp/ospf6d.conf", "ospf6d_copt", "ospf6d_conf"}, {"/tmp/bgpd.conf", "bgpd_copt", "bgpd_conf"},
    {"/tmp/ripd.conf", "ripd_copt", "ripd_conf"},
};

}  // namespace

void start_quagga_writememory() {
    for (const KeptFile &f : FILES) {
        if (std::optional<std::string> text = read_file(f.path)) {
            nvram_set(f.copt, "1");
            nvram_set(f.conf, text->c_str());
        } else {
            nvram_set(f.copt, "0");
            nvram_unset(f.conf);
        }
    }
    nvram_async_commit();
}
