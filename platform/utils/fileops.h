// File operations beyond files.h that the services need.
#pragma once

#include <sys/types.h>

// Opens path for appending (creating it with mode 0644; see open_own_file)
// and closes it again: true when the file can be written there.
bool can_append(const char *path);
// chmod; 0 on success.
int set_file_mode(const char *path, mode_t mode);
// Opens the folder path for what root does to folders others can change
// (the folders of shared discs): no component of path may be a symbolic link,
// so a link planted there (or swapped in after path was checked) leads
// nowhere else. A descriptor (close it), or -1 with errno (ELOOP for a link).
int open_folder_no_links(const char *path);
// Hands the folder path to group gid for writing: its group becomes gid and
// it gains group read, write and search and set-group-id, so what members
// create there belongs to the group as well. Owner and other bits stay. The
// folder is opened with open_folder_no_links. 0 on success, -1 with errno (a
// file system without owners refuses).
int grant_folder_to_group(const char *path, gid_t gid);
// Deletes a file; 0 when it is gone (also when it never existed).
int remove_file(const char *path);
// Makes path a file only its owner reads and writes (mode 0600), creating it
// empty when missing and keeping what it holds; a link there is refused.
// 0 on success.
int make_private_file(const char *path);
