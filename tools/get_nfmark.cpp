// get_nfmark: the firewall mark text of a service's mark number, for scripts
// that add their own mark rules ("iptables ... --set-mark $(get_nfmark QOS 10)").
#include <cstdio>
#include <cstdlib>

#include "platform/qos/qos_marks.h"
#include "tools/tools.h"

int get_nfmark_main(int argc, char **argv) {
    if (argc < 3) {
        fputs("usage: get_nfmark <service> <mark>\n\n\tservices: FORWARD\n\t\t  HOTSPOT\n\t\t  QOS\n\n"
              "\teg: get_nfmark QOS 10\n",
              stderr);
        return 1;
    }
    printf("%s\n", get_NFServiceMark(argv[1], strtol(argv[2], nullptr, 10)).c_str());
    return 0;
}
