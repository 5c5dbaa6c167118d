// startservice NAME [-f]: starts one service row; "-f" starts it even when
// nothing it depends on changed.
#include "platform/commands/service_call.h"

int main(int argc, char **argv) {
    return service_call::row_command(argc, argv, "start", "startservice NAME [-f]");
}
