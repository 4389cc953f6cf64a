// What the tool files and the binbuf file forms need of the file layer, until the paths and
// files layer exists: resolving a file name in a folder to a Linux path, opening, creating,
// reading and writing files, replacing one file by another, and the kernel's last file
// error. Errors are errno values.
#pragma once

#include <string>

namespace kiv::files {

// The kernel's last file error: set by a failed open, create, read, write or replace
// (0: none).
short last_file_error();
void set_last_file_error(short err);

// The Linux path of name in the folder path. Path 0 is the current directory; an absolute
// name stands for itself there. Other folder ids go to the installed resolver; without one,
// or when it refuses, false and ENOENT, as for an empty or null name.
bool path_seam_resolve(const char* name, short path, std::string& out);
// Resolves a non-empty name in a non-zero folder id to a Linux path; false when it cannot.
using PathSeamResolver = bool (*)(const char* name, short path, std::string& out);
// Installs the resolver of folder ids (null: folder ids are refused). The path layer's
// start-up installs its own.
void set_path_seam_resolver(PathSeamResolver resolver);
// The name, in the same folder path, of the file that name leads to through symbolic links
// (itself when it is no link; the missing target of a dangling link). False, with the error
// (ELOOP for too many links), when it cannot be found.
bool path_seam_follow_links(const char* name, short path, std::string& out);
// Whether the name holds a folder separator.
bool path_seam_has_separators(const char* name);

// An open file.
struct SysFile;

// Opens the file for reading; null on failure (the last file error set).
SysFile* sysfile_seam_open_read(const char* name, short path);
// Creates the file, or empties an existing one, for writing; null on failure.
SysFile* sysfile_seam_create(const char* name, short path);
// Creates a new file for writing; fails (EEXIST) when the name exists, also as a link.
SysFile* sysfile_seam_create_new(const char* name, short path);
// Reads up to *count bytes, setting *count to the number read; 0, or the error (the bytes
// read are still valid).
long sysfile_seam_read(SysFile* f, long* count, void* buffer);
// Writes *count bytes, setting *count to the number written; 0 or the error.
long sysfile_seam_write(SysFile* f, long* count, const void* buffer);
// Sets the position from the start; 0 or the error.
long sysfile_seam_setpos(SysFile* f, long position);
// The file's length; 0 or the error.
long sysfile_seam_geteof(SysFile* f, long* length);
// Writes the file's data through to the disk; 0 or the error.
long sysfile_seam_sync(SysFile* f);
// Closes the file and frees the reference; 0 or the error.
long sysfile_seam_close(SysFile* f);

// Renames the file temporary over the file name, both in the folder path (the replaced
// file's permissions are kept); 0 or the error, also made the last file error.
short path_seam_replace(const char* temporary, short path, const char* name);
// Deletes the file; 0 or the error.
short path_seam_delete(const char* name, short path);

}  // namespace kiv::files
