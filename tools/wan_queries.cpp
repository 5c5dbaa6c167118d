// get_wanface, get_wanip: the interface that carries WAN traffic now and the
// WAN's IPv4 address, printed without a line break for $(...) in scripts.
#include <cstdio>

#include "platform/utils/strings.h"
#include "platform/utils/wanface.h"
#include "tools/tools.h"

int get_wanface_main(int, char **) {
    // The firmware's 40-byte buffer: 39 characters at most.
    fputs(vl_cut(safe_get_wan_face(), 40).c_str(), stdout);
    return 0;
}

int get_wanip_main(int, char **) {
    fputs(get_wan_ipaddr().c_str(), stdout);
    return 0;
}
