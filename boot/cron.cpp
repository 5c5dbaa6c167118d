// cron: the scheduler, with the system's job files and the user's own.
#include <string>

#include "boot/boot.h"
#include "boot/cron_jobs.h"
#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/dir_copy.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/timezone.h"

namespace {

// The user's job files, copied over the generated ones.
constexpr const char *USER_JOB_DIRS[] = {"/tmp/mycron.d", "/jffs/mycron.d", "/mmc/mycron.d"};

}  // namespace

void start_cron() {
    if (nvram_matchi("cron_enable", 0)) return;
    vl_system("grep -q crontabs /etc/passwd || echo \"crontabs:*:0:0:Contab User,,,:/var:/bin/false\" >> /etc/passwd");
    stop_cron();
    update_timezone();
    if (!f_exists("/var/spool")) {
        mkdir_p("/var/spool", 0700);
        mkdir_p("/var/spool/cron", 0700);
    }
    mkdir_p(CRON_JOBS_DIR, 0700);

    write_cron_jobs();
    for (const char *dir : USER_JOB_DIRS) copy_dir_files(dir, CRON_JOBS_DIR);
    log_eval_va("cron");
}

void stop_cron() { stop_process("cron", "daemon"); }
