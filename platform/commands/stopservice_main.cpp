// stopservice NAME [-f]: stops one service row. Callers pass "-f" by habit
// ("stopservice dhcp6c -f"); it is handed on and means nothing to a stop.
#include "platform/commands/service_call.h"

int main(int argc, char **argv) {
    return service_call::row_command(argc, argv, "stop", "stopservice NAME [-f]");
}
