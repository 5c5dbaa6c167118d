// `service`: the one command through which the firmware starts, stops and
// restarts its services; under the names of its command links
// (command_links.h), the command of that name.
#include "app/command_links.h"
#include "core/dispatcher.h"
#include "core/row_calls.h"

int main(int argc, char **argv) {
    // The table also answers the calls that subsystems make up the floors.
    install_row_table(service_table, service_table_size);
    int status;
    if (!run_command_link(argc, argv, status))
        status = service_dispatch(argc, argv, service_table, service_table_size);
    // -1 from the dispatcher leaves the process as exit status 255.
    return status & 0xff;
}
