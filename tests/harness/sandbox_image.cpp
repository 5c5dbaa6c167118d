// What a freshly flashed router has besides our programs: the image files
// and the factory defaults from the source tree, and shims for the commands
// only the firmware has.
#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/harness/layout.h"
#include "tests/harness/sandbox.h"

namespace harness {

namespace {

// Copies every regular file below source_dir to the same relative path below
// inside_dir, keeping its mode.
void copy_tree(const Sandbox &sb, const std::string &source_dir, const std::string &inside_dir) {
    DIR *d = opendir(source_dir.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string from = source_dir + "/" + name, to = inside_dir + "/" + name;
        struct stat st;
        if (stat(from.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            copy_tree(sb, from, to);
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(from, std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            sb.write(to, content.str(), st.st_mode & 07777);
        }
    }
    closedir(d);
}

}  // namespace

void Sandbox::install_image() const {
    copy_tree(*this, std::string(VELMAR_SOURCE_DIR) + layout::IMAGE_SOURCE, "");
    copy_tree(*this, std::string(VELMAR_SOURCE_DIR) + layout::DEFAULTS_SOURCE, layout::DEFAULTS_DIR);
    for (const char *name : layout::FIRMWARE_ONLY_COMMANDS) shim(name);
}

}  // namespace harness
