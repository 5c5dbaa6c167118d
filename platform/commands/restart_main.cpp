// restart NAME [-f]: restarts one service row, as generated scripts call it
// ("restart firewall" after the routes of a VPN tunnel changed).
#include "platform/commands/service_call.h"

int main(int argc, char **argv) {
    return service_call::row_command(argc, argv, "restart", "restart NAME [-f]");
}
