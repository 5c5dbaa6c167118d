// Saving the settings: the persistent image written from one read snapshot,
// and the sorted list of all settings.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/nvram/nvram.h"
#include "platform/nvram/nvram_image.h"
#include "platform/nvram/nvram_internal.h"
#include "platform/utils/log.h"

namespace {

using namespace nvram_internal;

constexpr const char *LOG_FACILITY = "nvram";
constexpr int DEBUG_NVRAM = 1;  // debug category of the settings store
constexpr size_t TEMP_SUFFIX_LENGTH = 6;  // the XXXXXX of replace_file's temporary name
constexpr int MAX_UNREAD_IMAGES = 10;     // set-aside images kept before commits are refused

// Commits hold an exclusive lock on the flash directory from snapshot to
// rename, so that a later snapshot is never replaced by an earlier one.
int lock_dir(const std::string &dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX) == 0) return fd;
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
}

// Temporary images ("." + image name + "." + 6 characters, see
// replace_file) left by commits that were killed or lost power. Only called
// under the commit lock, when no commit is writing one.
void remove_stale_temporaries(const std::string &dir) {
    const std::string prefix = "." + image_path().substr(dir.size() + 1) + ".";
    DIR *d = opendir(dir.c_str());
    if (!d) return;
    while (const dirent *entry = readdir(d)) {
        std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + TEMP_SUFFIX_LENGTH || name.substr(0, prefix.size()) != prefix) continue;
        if (unlinkat(dirfd(d), entry->d_name, 0) == 0)
            vl_loginfo(LOG_FACILITY, "removed %s/%s left by an interrupted commit", dir.c_str(), entry->d_name);
    }
    closedir(d);
}

// Moves an image that exists but was never loaded to the first free name
// "nvram.img.unread", "nvram.img.unread.1", ...; an earlier one is never
// replaced. 0 when nothing is in the way any more, else -1 (commit refused).
int set_aside_unloaded_image() {
    const std::string path = image_path();
    if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) return 0;
    for (int n = 0; n < MAX_UNREAD_IMAGES; ++n) {
        std::string aside = path + ".unread" + (n ? "." + std::to_string(n) : "");
        if (access(aside.c_str(), F_OK) == 0 || errno != ENOENT) continue;
        if (rename(path.c_str(), aside.c_str()) != 0) break;
        std::string line = path + " was never loaded into the running settings; it is kept as " + aside +
                           " before this commit replaces it";
        vl_loginfo(LOG_FACILITY, "%s", line.c_str());
        line = "nvram: " + line + "\n";
        ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
        (void)ignored;
        return 0;
    }
    return fail("%s was never loaded and cannot be set aside; not committing over it", path.c_str());
}

// Writes the image unless the one on flash holds exactly these bytes (a
// commit with nothing changed costs the flash no erase cycle).
int write_image(const std::string &bytes) {
    std::string current;
    if (read_file(image_path(), current) == 0 && current == bytes) {
        vl_debug(DEBUG_NVRAM, "nvram: commit skipped, %s is unchanged", image_path().c_str());
        return 0;
    }
    // Settings include passwords: the image is readable by its owner only.
    return replace_file(image_path(), bytes, 0600);
}

void redirect_to_null(int fd) {
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    dup2(null, fd);
    close(null);
}

}  // namespace

int nvram_commit() {
    std::string dir = flash_dir();
    Store *s = writable_store();
    if (!s || ensure_dir(dir, "persistent settings") != 0) return -1;
    int lock = lock_dir(dir);
    if (lock < 0) return fail("cannot lock %s: %s", dir.c_str(), strerror(errno));
    remove_stale_temporaries(dir);
    // An image this store never loaded holds settings the store lacks.
    const bool unloaded = !store_filled(*s);
    int rc = unloaded ? set_aside_unloaded_image() : 0;
    ImageWriter image;
    if (rc == 0)
        rc = each_setting([&image](std::string_view key, std::string_view value) { image.add(key, value); });
    if (rc == 0) rc = write_image(image.finish());
    if (rc == 0 && unloaded) rc = mark_filled(*s);
    close(lock);
    return rc;
}

void nvram_remove_stale_temporaries() {
    std::string dir = flash_dir();
    int lock = lock_dir(dir);
    if (lock < 0) return;
    remove_stale_temporaries(dir);
    close(lock);
}

// The commit runs in a grandchild, so the caller neither waits for it nor
// leaves a zombie; it reports a failure on standard error.
int nvram_async_commit() {
    pid_t child = fork();
    if (child < 0) return fail("cannot start the background commit: %s", strerror(errno));
    if (child == 0) {
        if (fork() == 0) {
            setsid();
            redirect_to_null(STDIN_FILENO);
            redirect_to_null(STDOUT_FILENO);
            int rc = nvram_commit();
            nvram_close();  // frees the reader slot, which _exit would leave behind
            if (rc == 0) _exit(0);
            std::string line = std::string("nvram: background commit failed: ") + nvram_last_error() + "\n";
            ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
            (void)ignored;
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

std::vector<std::pair<std::string, std::string>> nvram_getall() {
    std::vector<std::pair<std::string, std::string>> all;
    if (each_setting([&all](std::string_view key, std::string_view value) { all.emplace_back(key, value); }) != 0)
        all.clear();
    return all;
}
