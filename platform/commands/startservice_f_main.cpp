// startservice_f NAME: starts one service row, never skipping the start.
#include "platform/commands/service_call.h"

int main(int argc, char **argv) {
    if (argc != 2) return service_call::usage("startservice_f NAME");
    return service_call::exec_service(argv[0], {argv[1], "start", "-f"});
}
