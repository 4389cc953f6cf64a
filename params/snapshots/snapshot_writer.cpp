// The snapshot writer: builds a snapshot dictionary in its fixed key order and writes it as a
// ".kivsnap" file.
#include <string>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "snapshots/snapshot_internal.h"

namespace kiv::params::snapshots {
namespace {

using kiv::objects::as_method;

// Takes the pointer by reference so that the field itself becomes null and a second call does
// nothing.
void forget(t_dictionary*& d)
{
    if (d)
        object_free(d);
    d = nullptr;
}

void writer_free(t_snapshotwriter* x)
{
    forget(x->dict);
    forget(x->payload);
    forget(x->list);
}

kivclass* writer_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("snapshotwriter", nullptr, as_method(&writer_free), sizeof(t_snapshotwriter),
                                nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

t_snapshotwriter* make_writer()
{
    auto* x = static_cast<t_snapshotwriter*>(object_alloc(writer_class()));
    if (!x)
        return nullptr;
    const Keys& k = keys();
    x->name = x->origin = x->type = x->subtype = k.empty;
    // dict stays null here; snapshotwriter_new creates it, and snapshotwriter_createdict creates
    // it again if it has been extracted.
    x->dict = x->payload = x->list = nullptr;
    x->filename = x->folder = k.empty;
    x->filepos = -1;
    x->embed = x->zipped = x->takeover = 0;
    return x;
}

// With take-over the slot adopts d and the caller must no longer free it; otherwise the slot holds
// a clone. The old content is freed first, so d must not be the dictionary already in the slot. A
// null d just empties the slot.
void replace(t_snapshotwriter* x, t_dictionary*& slot, t_dictionary* d)
{
    forget(slot);
    if (d)
        slot = x->takeover ? d : dictionary_clone(d);
}

// Hands the dictionary to the built one: as is with take-over (the writer forgets it), else a
// copy.
void place(t_snapshotwriter* x, symbol* key, t_dictionary*& slot)
{
    if (!slot)
        return;
    if (x->takeover) {
        // The built dictionary now owns the content, so the slot is cleared to keep writer_free
        // from freeing it again. A further build will therefore have no such entry unless new
        // content is added.
        dictionary_appenddictionary(x->dict, key, reinterpret_cast<object*>(slot));
        slot = nullptr;
    } else {
        dictionary_appenddictionary(x->dict, key, reinterpret_cast<object*>(dictionary_clone(slot)));
    }
}

// Turns "lead" into "lead.kivsnap"; a name that has_dot accepts is returned unchanged, so applying
// this twice adds the extension once.
std::string with_extension(const std::string& name)
{
    return has_dot(name) ? name : name + ".kivsnap";
}

}  // namespace
}  // namespace kiv::params::snapshots

using namespace kiv::params::snapshots;

extern "C" {

t_snapshotwriter* snapshotwriter_new(symbol* name, symbol* origin, const char* type, const char* subtype, char embed,
                                     char takeover)
{
    // type and subtype are required because they are interned below, while a null name or origin
    // is replaced by the empty symbol.
    if (!type || !subtype)
        return nullptr;
    t_snapshotwriter* x = make_writer();
    if (!x)
        return nullptr;
    x->name = name ? name : keys().empty;
    x->origin = origin ? origin : keys().empty;
    x->type = gensym(type);
    x->subtype = gensym(subtype);
    x->embed = embed ? 1 : 0;
    x->takeover = takeover ? 1 : 0;
    x->dict = dictionary_new();
    return x;
}

// Builds an independent writer without take-over, so the given snapshot remains the caller's. If
// the snapshot does not parse, the writer is still returned with its header fields but without
// payload or list.
t_snapshotwriter* snapshotwriter_fromsnapshot(t_dictionary* snapshot)
{
    if (!snapshot)
        return nullptr;
    const Keys& k = keys();
    t_snapshotwriter* x = snapshotwriter_new(sym_or_empty(snapshot, k.name), sym_or_empty(snapshot, k.origin),
                                             sym_or_empty(snapshot, k.type)->name,
                                             sym_or_empty(snapshot, k.subtype)->name, snapshot_getembed(snapshot), 0);
    if (!x)
        return nullptr;
    snapshotwriter_copyfileref(x, snapshot);
    if (t_snapshotreader* r = snapshotreader_from_dictionary(snapshot)) {
        t_dictionary* d = nullptr;
        // The reader has already handed out a copy, so it goes straight into the slot.
        // snapshotwriter_addpayload would clone it once more and leave this one without an owner.
        if (snapshotreader_getpayload(r, &d) == 0)
            x->payload = d;
        if (snapshotreader_getlist(r, &d) == 0)
            x->list = d;
        object_free(r);
    }
    return x;
}

void snapshotwriter_addpayload(t_snapshotwriter* x, t_dictionary* payload)
{
    if (x)
        replace(x, x->payload, payload);
}

void snapshotwriter_addlist(t_snapshotwriter* x, t_dictionary* list)
{
    if (x)
        replace(x, x->list, list);
}

void snapshotwriter_copyfileref(t_snapshotwriter* x, t_dictionary* snapshot)
{
    const Keys& k = keys();
    t_dictionary* ref = x ? subdict(snapshot, k.fileref) : nullptr;
    if (!ref)
        return;
    symbol* filename = sym_or_empty(ref, k.filename);
    const char* text = nullptr;
    // Accepts the folder as a string or as a symbol, in the same order of preference as the
    // reader.
    symbol* folder = dictionary_getstring(ref, k.filepath, &text) == 0 && text ? gensym(text) : sym_or_empty(ref, k.filepath);
    // A reference elsewhere came from a saved file: the snapshot gets a new file of its own
    // rather than overwriting what the reference names.
    if (!in_snapshot_folder(folder, filename))
        return;
    x->filename = filename;
    x->folder = folder;
    dictionary_getdeflong(ref, k.filepos, &x->filepos, -1);
}

void snapshotwriter_addfileref(t_snapshotwriter* x, symbol* filename, symbol* folder, t_atom_long pos)
{
    if (!x)
        return;
    // An empty or null name clears the field, and snapshotwriter_writefilesnapshot then picks a
    // new name. Any other name is given its extension here.
    x->filename = filename && *filename->name ? gensym(with_extension(filename->name).c_str()) : keys().empty;
    x->folder = folder ? folder : keys().empty;
    x->filepos = pos;
}

void snapshotwriter_setembed(t_snapshotwriter* x, char embed)
{
    if (x)
        x->embed = embed ? 1 : 0;
}

void snapshotwriter_setorigin(t_snapshotwriter* x, symbol* origin)
{
    if (x)
        x->origin = origin ? origin : keys().empty;
}

void snapshotwriter_resetfilename(t_snapshotwriter* x)
{
    if (x)
        x->filename = keys().empty;
}

symbol* snapshotwriter_getfilename(t_snapshotwriter* x)
{
    return x ? x->filename : keys().empty;
}

symbol* snapshotwriter_getfolder(t_snapshotwriter* x)
{
    return x ? x->folder : keys().empty;
}

// Rebuilds x->dict from the writer's fields, so changes made through the setters show up in the
// dictionary at the next call. With take-over it also uses up the payload and list.
void snapshotwriter_createdict(t_snapshotwriter* x, char with_fileref)
{
    if (!x)
        return;
    const Keys& k = keys();
    // An existing dictionary is emptied and reused, which drops what an earlier build placed in
    // it.
    if (x->dict)
        dictionary_clear(x->dict);
    else
        x->dict = dictionary_new();
    dictionary_appendsym(x->dict, k.filetype, gensym("Q52Snapshot"));
    // Must not exceed the highest version snapshotreader_parse accepts, which is 2.
    dictionary_appendlong(x->dict, k.version, 2);
    dictionary_appendlong(x->dict, k.minorversion, 0);
    dictionary_appendsym(x->dict, k.name, x->name);
    dictionary_appendsym(x->dict, k.origin, x->origin);
    dictionary_appendsym(x->dict, k.type, x->type);
    dictionary_appendsym(x->dict, k.subtype, x->subtype);
    dictionary_appendlong(x->dict, k.embed, x->embed);
    if (x->zipped)
        dictionary_appendlong(x->dict, k.zipped, 1);
    place(x, k.snapshot, x->payload);
    place(x, k.snapshotlist, x->list);
    // The reference is added last and on request; snapshotwriter_saveto leaves it out, so a file
    // does not carry a reference to itself.
    if (with_fileref && x->filename != k.empty)
        snapshot_append_fileref(x->dict, x->name, x->filename, x->folder, x->origin, x->filepos);
}

// Gives the caller a clone and keeps the built dictionary in the writer. With take-over the
// payload has moved into that dictionary, so a second build starts without it.
t_kiv_err snapshotwriter_buildtodictionary(t_snapshotwriter* x, t_dictionary** out)
{
    if (!x || !out)
        return -1;
    snapshotwriter_createdict(x, 1);
    *out = dictionary_clone(x->dict);
    return 0;
}

// Hands over the built dictionary itself, which the caller must free. The writer remains usable,
// but its payload and list are gone.
t_dictionary* snapshotwriter_extractdictionary(t_snapshotwriter* x)
{
    if (!x)
        return nullptr;
    snapshotwriter_createdict(x, 1);
    t_dictionary* d = x->dict;
    x->dict = nullptr;
    // Without take-over the build cloned these, so the writer's own copies still have to be
    // released.
    forget(x->payload);
    forget(x->list);
    return d;
}

t_kiv_err snapshotwriter_saveto(t_snapshotwriter* x, const char* filename, short path)
{
    if (!x || !filename)
        return -1;
    const bool takeover = x->takeover;
    x->takeover = 0;  // the payload stays with the writer for the build that follows
    snapshotwriter_createdict(x, 0);
    // Restored before the first early return, so that no failure below can leave the writer in the
    // wrong mode.
    x->takeover = takeover;
    t_handle h = nullptr;
    const t_kiv_err json = dictionary_serializeblob(x->dict, &h);
    // A zero error code without any text still counts as a failure and is reported as -1.
    if (json != 0 || !h || !*h) {
        if (h)
            sysmem_freehandle(h);
        return json ? json : -1;
    }
    // The text is copied out so that the handle can be released before the remaining steps, which
    // may return early.
    const std::string text = *h;
    sysmem_freehandle(h);
    char full[MAX_PATH_CHARS] = "";
    if (path_toabsoluteplatformpath(path, filename, full, 1) != 0)
        return -1;
    return write_text_file(full, text);
}

t_kiv_err snapshotwriter_writefilesnapshot(t_snapshotwriter* x)
{
    if (!x)
        return -1;
    const Keys& k = keys();
    // A new name means a new file, so a position kept from an earlier reference no longer applies.
    if (x->filename == k.empty) {
        x->filename = snapshot_newname(x);
        x->filepos = -1;
    }
    if (x->folder == k.empty)
        x->folder = snapshot_snapshotfolder();
    if (x->filename == k.empty)
        return -1;
    // The name with its extension is stored back, so a reference built afterwards matches the file
    // on disk. Folder "/s" and name "lead" give the target "/s/lead.kivsnap".
    x->filename = gensym(with_extension(x->filename->name).c_str());
    const std::string target = std::string(x->folder->name) + "/" + x->filename->name;
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    const t_kiv_err err = x->folder == k.empty || path_frompotentialpathname(target.c_str(), &path, name) != 0
                              ? -1
                              : snapshotwriter_saveto(x, name, path);
    if (err != 0) {
        // The file is not there: keep the payload in the snapshot so nothing is lost.
        error("could not write snapshot file %s (%ld)", target.c_str(), static_cast<long>(err));
        // The flag reaches a dictionary at the next snapshotwriter_createdict, so the caller has
        // to build after this call and not before it.
        x->embed = 1;
    }
    return err;
}

}  // extern "C"
