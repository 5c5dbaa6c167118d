#include "services/sharing_smb_conf.h"

#include <strings.h>

#include <cstring>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"

namespace {

constexpr const char *FACILITY = "samba3";

// One line of the global section: a fixed value, or the value of a setting.
struct GlobalLine {
    const char *directive;
    const char *value;    // fixed text, or null
    const char *setting;  // the setting that gives the value
};

// "printing = none" of the firmware's build is refused by the Samba builds
// of ordinary distributions (the value is not one of theirs, and the whole
// file is rejected); "disable spoolss = yes" turns the print service off in
// every build, beside "load printers = No".
constexpr GlobalLine GLOBAL_LINES[] = {
    {"log level", "1", nullptr},
    {"netbios name", nullptr, "router_name"},
    {"server string", nullptr, "samba3_srvstr"},
    {"syslog", "10", nullptr},
    {"encrypt passwords", "true", nullptr},
    {"preferred master", "yes", nullptr},
    {"use sendfile", "yes", nullptr},
    {"aio read size", "2048", nullptr},
    {"aio write size", "2048", nullptr},
    {"large readwrite", "yes", nullptr},
    {"security", "user", nullptr},
    {"oplocks", "no", nullptr},
    {"mangled names", "no", nullptr},
    {"max stat cache size", "64", nullptr},
    {"workgroup", nullptr, "samba3_workgrp"},
    {"bind interfaces only", "yes", nullptr},
    {"guest account", "nobody", nullptr},
    {"map to guest", nullptr, "samba3_guest"},
    {"smb passwd file", "/var/samba/smbpasswd", nullptr},
    {"private dir", "/var/samba", nullptr},
    {"passdb backend", "smbpasswd", nullptr},
    {"log file", "/var/smbd.log", nullptr},
    {"max log size", "1000", nullptr},
    {"socket options", "TCP_NODELAY IPTOS_LOWDELAY SO_SNDBUF=262144 SO_RCVBUF=262144", nullptr},
    {"read raw", "yes", nullptr},
    {"write raw", "yes", nullptr},
    {"max xmit", "65536", nullptr},
    {"dead time", "15", nullptr},
    {"getwd cache", "yes", nullptr},
    {"lpq cache time", "30", nullptr},
    {"min protocol", nullptr, "samba3_min_proto"},
    {"max protocol", nullptr, "samba3_max_proto"},
    {"disable spoolss", "yes", nullptr},
    {"load printers", "No", nullptr},
    {"usershare allow guests", "Yes", nullptr},
};

// Section names the server gives a meaning of their own: a share of that
// name would set options for every share or the home folders.
constexpr const char *RESERVED_LABELS[] = {"global", "homes", "printers", "print$"};

void global_section(ConfFile &conf) {
    conf.add("[global]");
    for (const GlobalLine &l : GLOBAL_LINES) {
        std::string_view value = l.value ? l.value : nvram_safe_get(l.setting);
        if (!samba_value_safe(value)) {
            vl_loginfo(FACILITY, "%s is no valid smb.conf value, left out", l.setting);
            continue;
        }
        conf.line(l.directive, value, l.setting ? l.setting : l.directive);
    }
}

// Why the label cannot name a section, or null.
const char *label_fault(std::string_view label) {
    if (!samba_value_safe(label) || label.find_first_of("[]") != std::string_view::npos)
        return "is no valid share name";
    for (const char *reserved : RESERVED_LABELS)
        if (label.size() == strlen(reserved) && strncasecmp(label.data(), reserved, label.size()) == 0)
            return "is a name the server reserves";
    return nullptr;
}

// The folder the share serves, "" when it cannot be shared (logged). The
// server expands "%" sequences in a path (a user's home, a client's name),
// which could lead it off the disc.
std::string share_folder(const samba3share &share) {
    std::string path = share_path_below(share.mp, share.sd, FACILITY, share.label);
    if (path == "/jffs") {
        mkdir_p(JFFS_SHARE_FOLDER, 0755);
        path = share_path_below(JFFS_SHARE_FOLDER, "", FACILITY, share.label);
    }
    if (!path.empty() && (!samba_value_safe(path) || path.find_first_of("%\"") != std::string::npos)) {
        vl_loginfo(FACILITY, "share %s: folder name the server cannot take as it is, not shared", share.label.c_str());
        return "";
    }
    return path;
}

void share_section(ConfFile &conf, const samba3share &share, const std::string &folder,
                   const std::vector<std::string> &names) {
    conf.add("[" + share.label + "]");
    conf.add("comment = \"" + share.label + "\"");
    conf.add("path = \"" + folder + "\"");
    conf.add(std::string("read only = ") + (share.access == "ro" ? "yes" : "no"));
    conf.add(std::string("guest ok = ") + (share.is_public == 1 ? "yes" : "no"));
    if (share.is_public) {
        conf.add("");
    } else {
        std::string line = "valid users =";
        for (size_t i = 0; i < names.size(); ++i)
            line += (i ? ", " : " ") + names[i];
        conf.add(line);
    }
    conf.add("force user = root");
}

}  // namespace

std::string smb_conf_text(const std::vector<samba3share> &shares, const std::vector<samba3user> &smb_users) {
    ConfFile conf{FACILITY, samba_line};
    global_section(conf);
    for (const samba3share &share : shares) {
        if (share.label.empty()) continue;
        const std::vector<std::string> names = share_enabled_users(share, smb_users, SHARE_USER_SMB);
        if (!share.is_public && names.empty()) continue;
        if (const char *fault = label_fault(share.label)) {
            vl_loginfo(FACILITY, "a share label %s, share not written", fault);
            continue;
        }
        const std::string folder = share_folder(share);
        if (folder.empty()) continue;
        share_section(conf, share, folder, names);
    }
    return conf.text;
}
