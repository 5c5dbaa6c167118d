// check_sierradirectip, check_sierrappp: run the firmware's status script of
// a Sierra Wireless modem on its control device (`3gcontrol`), in direct-IP
// or PPP mode.
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "tools/tools.h"

namespace {
constexpr const char *SIERRA_STATUS = "/etc/comgt/sierrastatus.sh";
}  // namespace

void start_check_sierradirectip() { eval_va(SIERRA_STATUS, nvram_safe_get("3gcontrol"), "dip"); }

void start_check_sierrappp() { eval_va(SIERRA_STATUS, nvram_safe_get("3gcontrol")); }
