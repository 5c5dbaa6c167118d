// getmask, getipmask: the prefix length of a netmask, and an interface's
// address in ADDRESS/BITS form, printed without a line break for scripts.
#include <cstdio>

#include "platform/utils/ifparams.h"
#include "platform/utils/ipv4.h"
#include "tools/tools.h"

int getmask_main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "%s <netmask>\n", argv[0]);
        return 1;
    }
    printf("%d", getmask(argv[1]));
    return 0;
}

int getipmask_main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "%s <ifname>\n", argv[0]);
        return 1;
    }
    fputs(get_ipfrominterface(argv[1]).c_str(), stdout);
    return 0;
}
