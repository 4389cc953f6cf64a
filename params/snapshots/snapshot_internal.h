// Shared pieces of the snapshot files: the reader and writer records, interned keys and the
// target flags that change what is written.
#pragma once

#include <string>

#include "kiv/dictionary.h"
#include "kiv/snapshots.h"
#include "kiv/symbol.h"

struct _snapshotreader {
    object ob;
    t_dictionary* dict;
    t_dictionary* payload;  // borrowed from dict
    t_dictionary* list;     // borrowed from dict
    symbol* filetype;
    symbol* type;
    symbol* subtype;
    symbol* name;
    symbol* origin;
    t_atom_long version;
    t_atom_long minorversion;
    t_atom_long zipped;
    symbol* filename;
    symbol* filepath;
    t_atom_long filepos;
};

struct _snapshotwriter {
    object ob;
    symbol* name;
    symbol* origin;
    symbol* type;
    symbol* subtype;
    t_dictionary* dict;
    t_dictionary* payload;
    t_dictionary* list;
    symbol* filename;
    symbol* folder;
    t_atom_long filepos;
    char embed;
    char zipped;
    char takeover;
};

namespace kiv::params::snapshots {

// The file type of snapshot files, 'qv@s'.
constexpr t_uint32 kSnapshotFileType = 0x71764073;

struct Keys {
    symbol* filetype = gensym("filetype");
    symbol* version = gensym("version");
    symbol* minorversion = gensym("minorversion");
    symbol* name = gensym("name");
    symbol* origin = gensym("origin");
    symbol* type = gensym("type");
    symbol* subtype = gensym("subtype");
    symbol* embed = gensym("embed");
    symbol* zipped = gensym("snapshot_is_zipped");
    symbol* snapshot = gensym("snapshot");
    symbol* snapshotlist = gensym("snapshotlist");
    symbol* fileref = gensym("fileref");
    symbol* filename = gensym("filename");
    symbol* filepath = gensym("filepath");
    symbol* filepos = gensym("filepos");
    symbol* fileid = gensym("snapshotfileid");
    symbol* current = gensym("current_snapshot");
    symbol* entries = gensym("entries");
    symbol* momentary = gensym("momentary_snapshot");
    symbol* id = gensym("ID");
    symbol* list_type = gensym("list");
    symbol* empty = gensym("");
};
const Keys& keys();

// A runtime without the plug-in edition (target flag 4 without 8): snapshot files are neither
// written nor embedded there.
bool runtime_without_plugin();
bool plugin_edition();

// The dictionary's sub-dictionary under the key, or null.
t_dictionary* subdict(t_dictionary* d, symbol* key);
// The symbol under the key, or the empty symbol.
symbol* sym_or_empty(t_dictionary* d, symbol* key);
// The file's full name: the folder's absolute text joined with the file name.
std::string full_name(const std::string& folder, const std::string& filename);
// True when the name has a dot.
bool has_dot(const std::string& name);
// The JSON text of the file, or an empty string when it cannot be read.
bool read_text_file(const std::string& fullname, std::string& out);
// Writes the text, replacing the file but never through a symbolic link; 0 or an error code.
t_kiv_err write_text_file(const std::string& fullname, const std::string& text);
// Whether a file of that full name exists.
bool file_exists(const std::string& fullname);
// Whether a stored file reference names a plain file directly in the Snapshots folder: only
// such files are rewritten or deleted on the strength of a saved reference.
bool in_snapshot_folder(symbol* folder, symbol* filename);
// The name as one file name component: separators become '_'.
std::string as_file_component(const std::string& name);

}  // namespace kiv::params::snapshots
