// The snapshot reader: parses a snapshot dictionary, from memory or from a ".kivsnap" file,
// and hands out copies of its payload and list.
#include <string>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/atomarray.h"
#include "kiv/fileformat.h"
#include "kiv/json.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/fileref.h"
#include "snapshots/snapshot_internal.h"

namespace kiv::params::snapshots {
namespace {

using kiv::objects::as_method;

// dict is the one dictionary the reader owns. payload and list are found inside it by
// snapshotreader_parse, so they must not be freed here as well.
void reader_free(t_snapshotreader* x)
{
    if (x->dict)
        object_free(x->dict);
    x->dict = nullptr;
}

kivclass* reader_class()
{
    // The lambda runs on the first call alone, so the class is built and registered once and later
    // calls return the same pointer.
    static kivclass* c = [] {
        kivclass* k = class_new("snapshotreader", nullptr, as_method(&reader_free), sizeof(t_snapshotreader),
                                nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

void reset(t_snapshotreader* x)
{
    // dict is deliberately left out, because snapshotreader_parse stores the new dictionary just
    // before calling this. Text fields get the shared empty symbol instead of null, so later code
    // can compare them with keys().empty by pointer.
    const Keys& k = keys();
    x->payload = x->list = nullptr;
    x->filetype = x->type = x->subtype = x->name = x->origin = k.empty;
    x->version = x->minorversion = x->zipped = 0;
    x->filename = x->filepath = k.empty;
    x->filepos = -1;
}

t_dictionary* copy_of(t_dictionary* d)
{
    return d ? dictionary_clone(d) : nullptr;
}

}  // namespace
}  // namespace kiv::params::snapshots

using namespace kiv::params::snapshots;

extern "C" {

t_snapshotreader* snapshotreader_new(void)
{
    auto* x = static_cast<t_snapshotreader*>(object_alloc(reader_class()));
    if (x) {
        // reset does not touch dict, so it is cleared separately; both snapshotreader_parse and
        // reader_free test it before freeing.
        x->dict = nullptr;
        reset(x);
    }
    return x;
}

// Takes ownership of d as soon as it is stored, even when a later check returns -1, so the caller
// must free the reader and not d. With a null x or d nothing is taken. Fields are filled in order:
// a failure leaves the earlier ones set and the rest at their reset values.
t_kiv_err snapshotreader_parse(t_snapshotreader* x, t_dictionary* d)
{
    if (!x || !d)
        return -1;
    // Parsing the dictionary the reader already holds is allowed, and snapshotreader_from_userpath
    // does so; without the comparison d would be freed before it is read.
    if (x->dict && x->dict != d)
        object_free(x->dict);
    x->dict = d;
    reset(x);
    const Keys& k = keys();
    symbol* s = nullptr;
    atom version;
    if (dictionary_getsym(d, k.filetype, &s) != 0 || !s)
        return -1;
    x->filetype = s;
    if (dictionary_getsym(d, k.type, &s) != 0 || !s)
        return -1;
    x->type = s;
    // A missing or non-numeric version fails the parse, whereas a missing minorversion further
    // down just becomes 0.
    if (dictionary_getatom(d, k.version, &version) != 0 ||
        (atom_gettype(&version) != atomtype_long && atom_gettype(&version) != atomtype_float))
        return -1;
    x->version = atom_getlong(&version);
    dictionary_getdeflong(d, k.minorversion, &x->minorversion, 0);
    // The writer stamps version 2, so 2 and lower pass and 3 is refused.
    if (x->version > 2)
        return -1;
    if (dictionary_getsym(d, k.name, &s) != 0 || !s)
        return -1;
    x->name = s;
    x->origin = sym_or_empty(d, k.origin);
    x->subtype = sym_or_empty(d, k.subtype);
    dictionary_getdeflong(d, k.zipped, &x->zipped, 0);
    // Both pointers stay valid just as long as x->dict does. A snapshot with neither still parses,
    // since its content may be in the file that its reference names.
    x->payload = subdict(d, k.snapshot);
    x->list = subdict(d, k.snapshotlist);
    if (t_dictionary* ref = subdict(d, k.fileref)) {
        x->filename = sym_or_empty(ref, k.filename);
        const char* text = nullptr;
        // The folder may be stored as a string or as a symbol. The string form is tried first and
        // interned, so that it can be compared by pointer like the other names.
        if (dictionary_getstring(ref, k.filepath, &text) == 0 && text)
            x->filepath = gensym(text);
        else
            x->filepath = sym_or_empty(ref, k.filepath);
        dictionary_getdeflong(ref, k.filepos, &x->filepos, -1);
    }
    return 0;
}

t_snapshotreader* snapshotreader_from_dictionary(t_dictionary* d)
{
    if (!d)
        return nullptr;
    t_snapshotreader* x = snapshotreader_new();
    // The clone leaves the caller's d untouched. It is made after x is known to exist, so it has
    // an owner from the start, and freeing x on failure releases it too.
    if (x && snapshotreader_parse(x, dictionary_clone(d)) != 0) {
        object_free(x);
        return nullptr;
    }
    return x;
}

t_snapshotreader* snapshotreader_from_filename(const char* filename, short path)
{
    char full[MAX_PATH_CHARS] = "";
    if (!filename || path_toabsoluteplatformpath(path, filename, full, 1) != 0)
        return nullptr;
    std::string text;
    if (!read_text_file(full, text))
        return nullptr;
    t_dictionary* d = dictionary_fromjson(text.c_str());
    if (!d)
        return nullptr;
    t_snapshotreader* x = snapshotreader_new();
    if (!x) {
        // Before snapshotreader_parse has run, d still belongs to this function; after that call,
        // freeing x is enough.
        object_free(d);
        return nullptr;
    }
    if (snapshotreader_parse(x, d) != 0) {
        object_free(x);
        return nullptr;
    }
    return x;
}

t_snapshotreader* snapshotreader_from_userpath(symbol* path, char ensure)
{
    if (!path || !*path->name)
        return nullptr;  // no open dialog in this layer: nothing chosen
    t_fourcc type = kSnapshotFileType;
    t_fourcc outtype = 0;
    short folder = 0;
    char name[MAX_PATH_CHARS] = "";
    snprintf(name, sizeof name, "%s", path->name);
    if (locatefile_extended(name, &folder, &outtype, &type, 1) != 0) {
        // A name without an extension gets a second try, so "lead" is looked up again as
        // "lead.kivsnap". The buffer is rebuilt from path->name because the first lookup was
        // handed it to write to.
        if (has_dot(path->name))
            return nullptr;
        snprintf(name, sizeof name, "%s.kivsnap", path->name);
        if (locatefile_extended(name, &folder, &outtype, &type, 1) != 0)
            return nullptr;
    }
    t_snapshotreader* x = snapshotreader_from_filename(name, folder);
    if (!x)
        return nullptr;
    char folder_text[MAX_PATH_CHARS] = "";
    // If the folder cannot be turned into text, the reader is still returned, just without the
    // added file reference.
    if (path_topotentialname(folder, "", folder_text, 0) != 0)
        return x;
    std::string ft = folder_text;
    // snapshotreader_from_fileref puts its own slash between folder and name, so "/a/b/" becomes
    // "/a/b" here. The size test keeps a bare "/" intact.
    while (ft.size() > 1 && ft.back() == '/')
        ft.pop_back();
    symbol* filename = gensym(name);
    symbol* foldersym = gensym(ft.c_str());
    if (ensure) {
        symbol* copyname = nullptr;
        symbol* copyfolder = nullptr;
        snapshot_ensurefilesnapshot(x->dict, &copyname, &copyfolder);
        // When a copy was made, the reference names the copy instead of the file the caller
        // picked.
        if (copyname && copyname != keys().empty) {
            filename = copyname;
            foldersym = copyfolder ? copyfolder : keys().empty;
        }
    }
    snapshot_append_fileref(x->dict, x->name, filename, foldersym, x->origin, -1);
    // Brings filename, filepath and filepos in line with the reference just appended to the
    // dictionary.
    snapshotreader_parse(x, x->dict);
    return x;
}

// Returns a separate reader that the caller must free; x keeps its own dictionary. Both the file
// name and the folder must be set, otherwise the result is null.
t_snapshotreader* snapshotreader_from_fileref(t_snapshotreader* x)
{
    if (!x || x->filename == keys().empty || x->filepath == keys().empty)
        return nullptr;
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    const std::string full = std::string(x->filepath->name) + "/" + x->filename->name;
    if (path_frompathname(full.c_str(), &path, name) != 0)
        return nullptr;
    return snapshotreader_from_filename(name, path);
}

t_atom_long snapshotreader_fitstype(t_snapshotreader* x, t_atom_long count, symbol** types, char lists_allowed)
{
    if (!x)
        return 0;
    const Keys& k = keys();
    const auto accepted = [&](symbol* t) {
        for (t_atom_long i = 0; i < count; ++i)
            if (types && types[i] == t)
                return true;
        return false;
    };
    if (lists_allowed && x->type == k.list_type) {
        object* entries = nullptr;
        // A list without readable entries has nothing that could conflict, so it counts as
        // fitting.
        if (!x->list || dictionary_getatomarray(x->list, k.entries, &entries) != 0 || !entries)
            return 1;
        long ac = 0;
        atom* av = nullptr;
        atomarray_getatoms(reinterpret_cast<t_atomarray*>(entries), &ac, &av);
        for (long i = 0; i < ac; ++i) {
            auto* e = reinterpret_cast<t_dictionary*>(atom_getobj(av + i));
            if (atom_gettype(av + i) != atomtype_object || !e || !object_classname_compare(e, gensym("dictionary")))
                continue;
            // Each entry is parsed by a short-lived reader, and one that does not parse is
            // skipped. With the single accepted type A, the entries A, unreadable, A give 1, while
            // A, B give 0.
            t_snapshotreader* r = snapshotreader_from_dictionary(e);
            if (!r)
                continue;
            const bool fits = count > 0 && accepted(r->type);
            object_free(r);
            if (!fits)
                return 0;
        }
        return 1;
    }
    return count > 0 && accepted(x->type) ? 1 : 0;
}

// Looks for the key in the reader's own dictionary. A snapshot whose payload is in a referenced
// file answers 0 here, although snapshotreader_getpayload may still deliver it.
t_atom_long snapshotreader_haspayload(t_snapshotreader* x)
{
    return x && x->dict && dictionary_hasentry(x->dict, keys().snapshot) ? 1 : 0;
}

t_atom_long snapshotreader_haslist(t_snapshotreader* x)
{
    return x && x->dict && dictionary_hasentry(x->dict, keys().snapshotlist) ? 1 : 0;
}

t_kiv_err snapshotreader_getpayload(t_snapshotreader* x, t_dictionary** out)
{
    if (!x || !out)
        return -1;
    *out = nullptr;
    // The payload held in memory wins; the file is opened just when there is none. f->payload is
    // read directly, so a reference inside that file is not followed in turn. The copy must be
    // taken before f is freed, and the caller owns it.
    if (x->payload)
        *out = copy_of(x->payload);
    else if (x->filename != keys().empty)
        if (t_snapshotreader* f = snapshotreader_from_fileref(x)) {
            *out = copy_of(f->payload);
            object_free(f);
        }
    return *out ? 0 : -1;
}

t_kiv_err snapshotreader_getlist(t_snapshotreader* x, t_dictionary** out)
{
    if (!x || !out)
        return -1;
    *out = nullptr;
    if (x->list)
        *out = copy_of(x->list);
    else if (x->filename != keys().empty)
        if (t_snapshotreader* f = snapshotreader_from_fileref(x)) {
            *out = copy_of(f->list);
            object_free(f);
        }
    return *out ? 0 : -1;
}

t_dictionary* snapshotreader_getsnapshot(t_snapshotreader* x)
{
    if (!x)
        return nullptr;
    // Clones the whole dictionary, with any file reference as it stands and without opening the
    // file.
    if (x->dict)
        return dictionary_clone(x->dict);
    return nullptr;
}

symbol* snapshotreader_getname(t_snapshotreader* x)
{
    return x ? x->name : keys().empty;
}

symbol* snapshotreader_getorigin(t_snapshotreader* x)
{
    return x ? x->origin : keys().empty;
}

symbol* snapshotreader_gettype(t_snapshotreader* x)
{
    return x ? x->type : keys().empty;
}

t_atom_long snapshotreader_getversion(t_snapshotreader* x)
{
    return x ? x->version : 0;
}

symbol* snapshotreader_getfileid(t_snapshotreader* x)
{
    return x ? snapshot_getfileid(x->dict) : keys().empty;
}

}  // extern "C"
