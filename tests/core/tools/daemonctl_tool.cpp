// Test tool: runs the daemon control helpers inside the sandbox.
//
//   daemonctl_tool stop NAME DESCRIPTION   prints stop_process's result
//   daemonctl_tool reload NAME             prints reload_process's result
#include <cstdio>
#include <cstring>

#include "core/daemon_control.h"

int main(int argc, char **argv) {
    if (argc == 4 && strcmp(argv[1], "stop") == 0) {
        printf("%d\n", stop_process(argv[2], argv[3]));
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "reload") == 0) {
        printf("%d\n", reload_process(argv[2]));
        return 0;
    }
    fprintf(stderr, "usage: daemonctl_tool stop NAME DESCRIPTION | reload NAME\n");
    return 255;
}
