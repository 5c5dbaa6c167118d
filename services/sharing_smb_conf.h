// smb.conf of the SMB file server (row samba3), from the settings and the
// file-sharing records.
#pragma once

#include <string>
#include <vector>

#include "platform/utils/share_records.h"

// The folder shared when a share's folder is "/jffs" itself: "/jffs" holds the
// hook folders root runs and keeps its own mode, so the share gets a folder
// of its own on the flash file system.
constexpr const char *JFFS_SHARE_FOLDER = "/jffs/share";

// The whole file: the global section, then one section per share in list
// order that has a label and is public or names one of smb_users (the
// accepted SMB users). A value that would not stay one smb.conf value is
// left out (global lines) or its share skipped, each with a log line.
std::string smb_conf_text(const std::vector<samba3share> &shares, const std::vector<samba3user> &smb_users);
