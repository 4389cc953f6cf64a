// File references inside the kernel: filling them from the platform, the path-object forms
// that make them, and the hooks to the file-format registry and collectives.
#pragma once

#include <sys/stat.h>

#include "files/path_object.h"
#include "kiv/fileref.h"

namespace kiv::files {

// What the file layer needs of layers built later; a null hook answers its default.
struct FileRefHooks {
    // Whether the folder named is a package; *type gets the type registered for its suffix,
    // else the type the registry reports. Default: no package.
    bool (*ispackage)(const char* name, const char* native, uint32_t* type) = nullptr;
    // The type of a file by its name and folder, reading its first bytes when sniff is set.
    // Default 0 (no type).
    uint32_t (*filetype)(const char* name, short folder, const char* native, bool sniff) = nullptr;
    // The folder and file name of a collective volume's file. Default: no collective (-1).
    short (*collective_file)(short volume, short* path, char* name) = nullptr;
};

// Installs the hooks (null: every default); the caller keeps the record alive.
void set_fileref_hooks(const FileRefHooks* hooks);
const FileRefHooks& fileref_hooks();

// What a file reference needs to know of an item (its catalog information).
struct CatInfo {
    bool folder = false;
    bool link = false;
    uint64_t created = 0;
    uint64_t modified = 0;
    uint64_t accessed = 0;
    uint64_t size = 0;
};

// The catalog information of the item itself (a link is not followed); false when missing.
bool catinfo_read(const char* native, CatInfo* out);
// Fills ref for the item at the native path without following a last link; the item must
// exist.
bool fsref_make_nofollow(const char* native, t_fsref* ref);
// The same for the item named base (no "/", ".", "..") of the folder at real_folder, a path
// with every link resolved, as realpath() gives it; with info, also the item's catalog
// information, read by the same look (catinfo_read of the joined path).
bool fsref_make_in(const char* real_folder, const char* base, t_fsref* ref, CatInfo* info = nullptr);

// The native path (MAX_PATH_CHARS bytes) of a path name in any form and the reference of
// the item there (a last link not followed): the name as written, else in the composed
// normal form. False when neither names an item.
bool find_item_native(const char* name, char* native, t_fsref* fsref);
// Splits a native path at its last "/" (a final "/" ignored): folder (when given, at least
// MAX_PATH_CHARS bytes) gets the folder's path, "/" for an item of the root, and last (at
// least MAX_FILENAME_CHARS bytes) the item's name. Unlike path_splitnames, ":" and "\\" are
// part of names here.
void native_split(const char* native, char* folder, char* last);

// Four-character code.
constexpr uint32_t fourcc(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

}  // namespace kiv::files

// Fills ref from a platform reference and, when given, its catalog information; resolving
// follows a link. The name becomes the name symbol, the folder gives the folder id. 0 or -1.
short fileref_fromfsref_catinfo_doit(t_fileref* ref, const t_fsref* fsref, const kiv::files::CatInfo* catinfo,
                                     const char* name, t_pathobject* folder, short resolve);
// The reference of the item a path name names. 0, or -1 when it is missing.
short fileref_fromstring_impl(t_fileref* ref, const char* name, short resolve);
// Replaces a link by its target; *isfolder and *aliased (when given) tell what was found.
// 0, or -1 when the item cannot be tested.
short fileref_resolvealias(t_fileref* ref, long flags, short* isfolder, short* aliased);

// The folder's absolute name (default style). 0 or -1.
short pathobject_tostring(t_pathobject* obj, char* out);
// The folder's last name. 0 or -1.
short pathobject_getname(t_pathobject* obj, char* out);
// Splits a path name into its folder (id left 0) and last name: a folder that is no package
// gives itself and "". 0, or -1 when the item is missing.
short pathobject_parse(const char* name, t_pathobject* out, char* filename, short flags);
// Fills ref for filename in obj's folder ("" for the folder itself). 0 or -1.
short pathobject_getfileref_name_doit(t_pathobject* obj, t_fileref* ref, const char* filename, short resolve);
// As pathobject_genpath_dir.
short pathobject_genpath_pack(t_pathobject* obj);
