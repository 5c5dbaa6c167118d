// Copying the files of one folder into another.
#pragma once

// Copies every regular file directly in src into dst (same name, contents
// and permission bits; an existing file of that name is replaced whole).
// Subfolders and other entries are left out. Returns how many were copied;
// a missing src copies nothing.
int copy_dir_files(const char *src, const char *dst);
