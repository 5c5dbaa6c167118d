// Copying the files of one folder into another.
#pragma once

// Copies every regular file directly in src into dst (same name, contents
// and permission bits; an existing file of that name is replaced whole).
// Hidden files (names starting with '.') are left out, as the shell's
// "src/*" leaves them out, and so are subfolders and other entries. Returns
// how many were copied; a missing src copies nothing.
int copy_dir_files(const char *src, const char *dst);
