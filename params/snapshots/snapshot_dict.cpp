// Questions and changes of one snapshot dictionary: its names, embedding, file reference and
// file id, its file, and the folder and names of new snapshot files.
#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/signedtext.h"
#include "kiv/stdfolders.h"
#include "kiv/sysmem.h"
#include "kiv/systime.h"
#include "objects/app_interfaces_files.h"
#include "snapshots/snapshot_internal.h"

namespace kiv::params::snapshots {
namespace {

// Never fails outright: a text that is too long or that the path layer refuses comes back
// unchanged, and a null or empty folder gives an empty string.
std::string conformed(symbol* folder)
{
    if (!folder || !*folder->name)
        return {};
    const std::string text = folder->name;
    if (text.size() >= MAX_PATH_CHARS)
        return text;
    char out[MAX_PATH_CHARS] = "";
    if (path_nameconform(text.c_str(), out, 0, 10) != 0)
        return text;
    return out;
}

// The folder's path id, parsed from its text.
bool folder_id(const std::string& folder, short& path)
{
    char name[MAX_FILENAME_CHARS] = "";
    // The closing slash makes the whole text read as a folder; without it the last part of "/a/b"
    // would be taken as a file name. The length limit leaves room for that slash and the
    // terminating zero.
    return !folder.empty() && folder.size() < MAX_PATH_CHARS - 1 &&
           path_frompathname((folder.back() == '/' ? folder : folder + "/").c_str(), &path, name) == 0;
}

std::string folder_text(short path)
{
    char out[MAX_PATH_CHARS] = "";
    if (path_topotentialname(path, "", out, 0) != 0)
        return {};
    std::string s = out;
    // Closing slashes are dropped, since callers add their own before a file name, but a lone "/"
    // is kept so the root does not turn into an empty text.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

std::string strip_extension(const std::string& name)
{
    const auto dot = name.rfind('.');
    // Cuts at the last dot only: "a.b.kivsnap" gives "a.b". A name whose only dot comes first,
    // such as ".kivsnap", is kept whole rather than becoming empty.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace
}  // namespace kiv::params::snapshots

using namespace kiv::params::snapshots;

extern "C" {

symbol* snapshot_getname(t_dictionary* s)
{
    return sym_or_empty(s, keys().name);
}

symbol* snapshot_getorigin(t_dictionary* s)
{
    return sym_or_empty(s, keys().origin);
}

symbol* snapshot_gettype(t_dictionary* s)
{
    return sym_or_empty(s, keys().type);
}

symbol* snapshot_getsubtype(t_dictionary* s)
{
    return sym_or_empty(s, keys().subtype);
}

// The name is held twice, at the top and in the file reference, and both have to agree. No
// reference is made if there is none.
void snapshot_setname(t_dictionary* s, symbol* name)
{
    if (!s || !name)
        return;
    dictionary_appendsym(s, keys().name, name);
    if (t_dictionary* ref = subdict(s, keys().fileref))
        dictionary_appendsym(ref, keys().name, name);
}

// A missing entry or a null dictionary counts as not embedded, and any nonzero value comes back as
// 1.
char snapshot_getembed(t_dictionary* s)
{
    t_atom_long v = 0;
    if (s)
        dictionary_getdeflong(s, keys().embed, &v, 0);
    return v ? 1 : 0;
}

symbol* snapshot_getfileid(t_dictionary* s)
{
    return sym_or_empty(subdict(s, keys().fileref), keys().fileid);
}

void snapshot_getfilepathandname(t_dictionary* s, symbol** folder, symbol** filename)
{
    const Keys& k = keys();
    t_dictionary* ref = subdict(s, k.fileref);
    if (folder) {
        // snapshot_append_fileref stores the folder as a string, so that form is tried first and a
        // symbol is the fallback. With no file reference, both results are the empty symbol, never
        // null.
        const char* text = nullptr;
        *folder = ref && dictionary_getstring(ref, k.filepath, &text) == 0 && text ? gensym(text)
                                                                                 : sym_or_empty(ref, k.filepath);
    }
    if (filename)
        *filename = sym_or_empty(ref, k.filename);
}

// Returns 0 only when the path layer resolves the stored folder and name. On failure *filename is
// the empty symbol and *path is not written, so a caller must check the result before using the
// path.
t_kiv_err snapshot_getfilenameandvol(t_dictionary* s, symbol** filename, short* path)
{
    symbol* folder = nullptr;
    symbol* name = nullptr;
    snapshot_getfilepathandname(s, &folder, &name);
    if (filename)
        *filename = keys().empty;
    if (!name || !*name->name)
        return -1;
    const std::string full = std::string(folder->name) + "/" + name->name;
    short p = 0;
    char out[MAX_FILENAME_CHARS] = "";
    if (full.size() >= MAX_PATH_CHARS)
        return -1;
    const short err = path_frompathname(full.c_str(), &p, out);
    if (err != 0)
        return err;
    if (filename)
        *filename = gensym(out);
    if (path)
        *path = p;
    return 0;
}

t_atom_long snapshot_fileexists(t_dictionary* s)
{
    return snapshot_getfilenameandvol(s, nullptr, nullptr) == 0 ? 1 : 0;
}

void snapshot_deletefile(t_dictionary* s)
{
    symbol* name = nullptr;
    short path = 0;
    symbol* folder = nullptr;
    symbol* filename = nullptr;
    snapshot_getfilepathandname(s, &folder, &filename);
    // The stored reference must pass in_snapshot_folder before anything is deleted; a reference to
    // a file elsewhere is left alone.
    if (!in_snapshot_folder(folder, filename) || snapshot_getfilenameandvol(s, &name, &path) != 0)
        return;
    char full[MAX_PATH_CHARS] = "";
    // The absolute name is worked out before the delete, and the database entry is removed only if
    // both steps succeeded.
    const bool named = path_toabsolutesystempath(path, name->name, full) == 0;
    if (path_deletefile(name->name, path) == 0 && named)
        interface_kivdb_removefile(full);
}

// Mind the sense of mode: 0 turns embedding on, 1 moves the payload out to a file and turns it
// off, and 2 rereads the content without touching the flag. Other values do nothing.
void snapshot_setembed(t_dictionary* s, t_atom_long mode)
{
    if (!s || runtime_without_plugin())
        return;
    const Keys& k = keys();
    // The old state has to be read before the flag is rewritten below, as it decides whether there
    // is anything to load or to write out.
    const char was = snapshot_getembed(s);
    // Brings payload and list into s through a reader. If no reader can be made, or one part is
    // not there, the entries already in s stay.
    const auto reload = [&] {
        t_snapshotreader* r = snapshotreader_from_dictionary(s);
        if (!r)
            return;
        t_dictionary* d = nullptr;
        if (snapshotreader_getpayload(r, &d) == 0)
            dictionary_appenddictionary(s, k.snapshot, reinterpret_cast<object*>(d));
        if (snapshotreader_getlist(r, &d) == 0)
            dictionary_appenddictionary(s, k.snapshotlist, reinterpret_cast<object*>(d));
        object_free(r);
    };
    if (mode == 2) {
        reload();
    } else if (mode == 0) {
        dictionary_appendlong(s, k.embed, 1);
        if (!was)
            reload();
    } else if (mode == 1) {
        // The flag is already 0 while the writer is built from s. If s was not embedded before,
        // that is all that happens.
        dictionary_appendlong(s, k.embed, 0);
        if (was) {
            t_snapshotwriter* w = snapshotwriter_fromsnapshot(s);
            const t_kiv_err err = w ? snapshotwriter_writefilesnapshot(w) : -1;
            // The order protects the content: the file is written, the reference in s is pointed
            // at it, and only then are the embedded payload and list dropped.
            if (err == 0) {
                snapshotwriter_createdict(w, 1);
                // s gets a clone because w is released below.
                if (t_dictionary* ref = subdict(w->dict, k.fileref))
                    dictionary_appenddictionary(s, k.fileref, reinterpret_cast<object*>(dictionary_clone(ref)));
                dictionary_deleteentry(s, k.snapshot);
                dictionary_deleteentry(s, k.snapshotlist);
            } else {
                dictionary_appendlong(s, k.embed, 1);  // the file could not be written: keep the payload
            }
            if (w)
                object_free(w);
        }
    }
}

// Writes a file for a snapshot that has none. Both results stay empty unless this call wrote one,
// so empty can also mean that the file was already there.
void snapshot_ensurefilesnapshot(t_dictionary* s, symbol** filename, symbol** folder)
{
    if (filename)
        *filename = keys().empty;
    if (folder)
        *folder = keys().empty;
    if (!s || runtime_without_plugin() || snapshot_fileexists(s))
        return;
    t_snapshotwriter* w = snapshotwriter_fromsnapshot(s);
    if (!w)
        return;
    if (snapshotwriter_writefilesnapshot(w) == 0) {
        if (filename)
            *filename = w->filename;
        if (folder)
            *folder = w->folder;
    }
    object_free(w);
}

void snapshot_append_fileref(t_dictionary* d, symbol* name, symbol* filename, symbol* folder, symbol* origin,
                             t_atom_long pos)
{
    if (!d)
        return;
    const Keys& k = keys();
    const std::string folder_conformed = conformed(folder);
    t_dictionary* ref = dictionary_new();
    dictionary_appendsym(ref, k.name, name ? name : k.empty);
    dictionary_appendsym(ref, k.filename, filename ? filename : k.empty);
    dictionary_appendstring(ref, k.filepath, folder_conformed.c_str());
    dictionary_appendlong(ref, k.filepos, pos);
    short path = 0;
    // From here on path 0 stands for a folder without an id, and it picks how the file id is made.
    if (!folder_id(folder_conformed, path))
        path = 0;
    dictionary_appendsym(ref, k.fileid,
                         path ? snapshot_createfileid(filename ? filename->name : "", path, origin, pos)
                              : gensym(""));
    if (!path) {
        // A folder the path layer does not know: the id is made from the text as written.
        const std::string text = full_name(folder_conformed, filename ? filename->name : "") +
                                 (origin ? origin->name : "") + std::to_string(pos);
        char* digest = nullptr;
        if (md5_hash(text.data(), static_cast<t_atom_long>(text.size()), &digest) == 0 && digest) {
            // Replaces the empty id stored above. If the hash fails, the empty one remains.
            dictionary_appendsym(ref, k.fileid, gensym(digest));
            sysmem_freeptr(digest);
        }
    }
    dictionary_appenddictionary(d, k.fileref, reinterpret_cast<object*>(ref));
}

// The id is the MD5 of full path, origin and position run together without separators:
// "/S/a.kivsnap", "Pat" and 2 hash as "/S/a.kivsnapPat2". Equal inputs give an equal id, so moving
// the file or changing its origin or position gives another.
symbol* snapshot_createfileid(const char* filename, short path, symbol* origin, t_atom_long pos)
{
    char full[MAX_PATH_CHARS] = "";
    path_topotentialname(path, filename ? filename : "", full, 0);
    char number[32];
    snprintf(number, sizeof number, "%d", static_cast<int>(pos));
    const std::string text = std::string(full) + (origin ? origin->name : "") + number;
    char* digest = nullptr;
    if (md5_hash(text.data(), static_cast<t_atom_long>(text.size()), &digest) != 0 || !digest)
        return gensym("");
    symbol* id = gensym(digest);
    sysmem_freeptr(digest);
    return id;
}

// Tries in turn the existing Snapshots folder, a newly made one, and the desktop; if none is
// there, the result is the empty symbol. Asking for the folder can therefore create it.
symbol* snapshot_snapshotfolder(void)
{
    short user = path_userkivfolder();
    if (user) {
        char full[MAX_PATH_CHARS] = "";
        short made = 0;
        // With 1 as last argument the call succeeds only for something that exists, so a failure
        // here leads to creating the folder.
        if (path_topotentialname(user, "Snapshots", full, 1) == 0)
            return gensym(full);
        const short err = path_createfolder(user, "Snapshots", &made);
        if (err == 0 && made)
            return gensym(folder_text(made).c_str());
        error("could not create '%s' folder in the Kiv folder (%i)", "Snapshots", static_cast<int>(err));
    }
    if (short desktop = path_desktopfolder())
        return gensym(folder_text(desktop).c_str());
    return gensym("");
}

// Finds an unused file name and returns it without its folder. The name "a/b" is tried as
// "a_b.kivsnap", then with the day added, then with _1, _2 and so on after the day. The writer's
// name must not be null; its folder may be null or empty, and the default folder is then used.
symbol* snapshot_newname(t_snapshotwriter* x)
{
    if (!x)
        return gensym("");
    const std::string folder = x->folder && *x->folder->name ? x->folder->name : snapshot_snapshotfolder()->name;
    const std::string candidate = folder + "/" + as_file_component(x->name->name) + ".kivsnap";
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    if (folder.empty() || candidate.size() >= MAX_PATH_CHARS ||
        path_frompotentialpathname(candidate.c_str(), &path, name) != 0)
        return gensym("");
    // Failure is the good answer here: the path layer found nothing under that name.
    const auto free_name = [&](const std::string& n) {
        char full[MAX_PATH_CHARS] = "";
        return path_topotentialname(path, n.c_str(), full, 1) != 0;
    };
    if (free_name(name))
        return gensym(name);
    t_datetime now{};
    systime_datetime(&now);
    char date[32];
    // Month and day are padded to two digits, so month 3 and day 7 give 0307 and names sort by
    // day.
    snprintf(date, sizeof date, "%d%02d%02d", static_cast<int>(now.year), static_cast<int>(now.month),
             static_cast<int>(now.day));
    std::string dated = strip_extension(name) + "_" + date + ".kivsnap";
    if (free_name(dated))
        return gensym(dated.c_str());
    const std::string stem = strip_extension(dated) + "_";
    // The loop has no upper limit and ends at the first number not in use.
    for (long n = 1;; ++n) {
        const std::string numbered = stem + std::to_string(n) + ".kivsnap";
        if (free_name(numbered))
            return gensym(numbered.c_str());
    }
}

// The result 0 says that a path was given, not that it could be resolved. An unresolved or
// overlong path leaves filename as an empty text and outpath unwritten.
t_kiv_err snapshot_userpathtofilename(symbol* path, symbol* name, char* filename, short* outpath)
{
    (void)name;
    if (path && *path->name) {
        if (filename)
            filename[0] = 0;
        char buf[MAX_FILENAME_CHARS] = "";
        short p = 0;
        if (strlen(path->name) < MAX_PATH_CHARS && path_frompotentialpathname(path->name, &p, buf) == 0) {
            if (filename)
                snprintf(filename, MAX_FILENAME_CHARS, "%s", buf);
            if (outpath)
                *outpath = p;
        }
        return 0;
    }
    return -1;  // no save dialog in this layer: as cancelled
}

}  // extern "C"
