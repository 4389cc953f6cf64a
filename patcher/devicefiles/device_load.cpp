// Loading a device file: its kind and patcher blocks, the device information that patchers
// made meanwhile can ask for, and the device patcher built from JSON text or from the first
// entry of a frozen collective.
#include <atomic>
#include <cstring>

#include "jpatcher/jpatcher_internal.h"
#include "kiv/atom.h"
#include "kiv/collective.h"
#include "kiv/dictionary.h"
#include "kiv/eventcontext.h"
#include "kiv/fileformat.h"
#include "kiv/fileops.h"
#include "kiv/fileusage.h"
#include "kiv/jdevicefile.h"
#include "kiv/jloading.h"
#include "kiv/obex.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcher::devicefiles {
namespace {

// Builds a device patcher from a device file. lowload_aqvd opens a loading context with an
// information dictionary, has loader_loadaqvd_tohandle fetch the patcher block, and passes the
// bytes to lowload_jpatcher_fromaqvd_data. That takes them as patcher text or, for a frozen
// device, opens the collective inside them and uses its first entry. The file's name and path
// travel in a prototype table bound to "##nextobexprototype##" while the patcher is made, and
// jpatcher_device_constructed looks for the same names on the patcher.
constexpr t_fourcc kReda = 0x72656461;        // 'reda'
constexpr t_fourcc kPtch = 0x70746368;        // 'ptch'
constexpr t_fourcc kCollective = 0x71764063;  // 'qv@c'

symbol* sym(const char* text)
{
    return gensym(text);
}

// A kind outside this list does not stop the loading; it is just not recorded as "aqvdtype".
bool known_kind(t_fourcc kind)
{
    switch (kind) {
    case AQVD_KIND_AUDIO:
    case AQVD_KIND_MIDI:
    case AQVD_KIND_INSTRUMENT:
    case AQVD_KIND_NOTEGEN:
    case AQVD_KIND_NOTETRANS:
        return true;
    default:
        return false;
    }
}

// One of the numbers of the "appversion" record, or its default.
t_atom_long version_part(t_dictionary* v, const char* key, t_atom_long fallback)
{
    t_atom_long n = fallback;
    if (v)
        dictionary_getdeflong(v, sym(key), &n, fallback);
    return n;
}

// False when the application object refuses the device's version.
bool version_accepted(const char* text, t_atom_long length)
{
    // Whatever keeps the version from being checked counts as acceptance: no application object or
    // method, no reader, text that does not parse, or no "appversion". Only a non-zero answer from
    // the application refuses the device.
    auto app = static_cast<object*>(sym("kiv")->binding);
    if (!app || !zgetfn(app, sym("checkpatcherversion")))
        return true;
    auto reader = static_cast<object*>(object_new(sym("nobox"), sym("jsonreader")));
    if (!reader)
        return true;
    atom result;
    atom_setobj(&result, nullptr);
    const auto err = reinterpret_cast<t_atom_long>(object_method(
        reader, sym("parse_len"), const_cast<char*>(text), reinterpret_cast<void*>(length), &result));
    object_free(reader);
    auto d = static_cast<t_dictionary*>(atom_getobj(&result));
    if (err != 0 || !d)
        return true;
    bool accepted = true;
    t_dictionary* patcher = nullptr;
    t_dictionary* version = nullptr;
    if (object_classname(d) == sym("dictionary") &&
        dictionary_getdictionary(d, sym("patcher"), reinterpret_cast<object**>(&patcher)) == 0 && patcher &&
        dictionary_getdictionary(patcher, sym("appversion"), reinterpret_cast<object**>(&version)) == 0 &&
        version) {
        // Parts missing from the record are filled in one by one, so a record with just a major
        // number of 6 is checked as 6, 1, 8.
        const auto answer = reinterpret_cast<t_atom_long>(
            object_method(app, sym("checkpatcherversion"), reinterpret_cast<void*>(version_part(version, "major", 5)),
                          reinterpret_cast<void*>(version_part(version, "minor", 1)),
                          reinterpret_cast<void*>(version_part(version, "revision", 8))));
        accepted = answer == 0;
    }
    // Freed after the question is asked, because the version record was reached through this
    // dictionary.
    object_free(d);
    return accepted;
}

// The frozen form: a collective held in the block. Its first entry's bytes, and the
// collective (with one reference held for the caller), or false.
bool open_frozen(symbol* name, const char* data, t_atom_long length, t_xpcoll** coll, t_handle* text)
{
    // The collective is opened on a copy, because the file opened below takes ownership of its
    // memory while data stays the caller's.
    t_handle copy = sysmem_newhandle(length);
    if (!copy)
        return false;
    std::memcpy(*copy, data, static_cast<size_t>(length));
    t_filehandle fh = nullptr;
    if (sysfile_openhandle(copy, SYSFILE_OWNSMEM, &fh) != 0 || !fh) {
        // The file was not opened, so the copy is still owned here. After a successful opening,
        // closing the file takes care of it.
        sysmem_freehandle(copy);
        return false;
    }
    // A collective that cannot be opened leaves the file with its opener.
    t_xpcoll* x = xpcoll_opensysfile(name->name, kCollective, fh, 0, 0, nullptr);
    if (!x) {
        sysfile_close(fh);
        return false;
    }
    // Taken before the entries are touched. The failures below give it back, and success hands it
    // to the caller.
    xpcoll_reference(x);
    long count = 0;
    t_xpcentry** entries = xpcoll_getentries(x, &count);
    t_filehandle entry = nullptr;
    // Only the first entry is used, and an empty collective or an entry without a key counts as a
    // failure.
    if (count < 1 || !entries || !entries[0] || !entries[0]->key ||
        xpcoll_openfile(entries[0]->key->name, xpcoll_getvol(x), &entry, 1) != 0 || !entry) {
        xpcoll_dereference(x);
        return false;
    }
    const t_kiv_err err = sysfile_readtohandle(entry, text);
    sysfile_close(entry);
    if (err != 0) {
        // A failed read may have left a partial handle; it is freed and cleared so the caller does
        // not see it.
        if (*text)
            sysmem_freehandle(*text);
        *text = nullptr;
        xpcoll_dereference(x);
        return false;
    }
    *coll = x;
    return true;
}

}  // namespace
}  // namespace kiv::patcher::devicefiles

using namespace kiv::patcher::devicefiles;

extern "C" {

// Hands the patcher block to the caller, who frees it. A file that cannot be opened fails
// silently, while a problem in its blocks is posted as an error.
t_kiv_err loader_loadaqvd_tohandle(const char* name, short path, t_handle* data)
{
    if (data)
        *data = nullptr;
    if (!name || !data)
        return -1;
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, path, &fh, 1) != 0 || !fh)
        return -1;
    t_fourcc tag = kReda;
    t_uint32 length = 0;
    t_handle block = nullptr;
    // The kind block has to come before the patcher block, because the search only moves forward
    // and skips what it passes. A missing kind block therefore makes the whole loading fail.
    t_kiv_err err = loader_loadaqvd_nextblock_oftype(fh, &tag, &length, &block);
    if (err == 0) {
        // A shorter kind block is accepted but gives no kind. The test also keeps the null handle
        // of an empty block from being dereferenced.
        if (length >= 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(*block);
            const t_fourcc kind = (t_fourcc(b[0]) << 24) | (t_fourcc(b[1]) << 16) | (t_fourcc(b[2]) << 8) | b[3];
            if (known_kind(kind))
                if (t_dictionary* info = fileutils_get_aqvd_info())
                    dictionary_appendlong(info, sym("aqvdtype"), static_cast<t_atom_long>(kind));
        }
        if (block)
            sysmem_freehandle(block);
        tag = kPtch;
        // Success with a length of 0 leaves the handle null, which lowload_aqvd passes on as empty
        // data.
        err = loader_loadaqvd_nextblock_oftype(fh, &tag, &length, data);
    }
    sysfile_close(fh);
    // The file is there but its blocks end early or do not fit.
    if (err != 0)
        error("damaged device file: %s", name);
    return err;
}

void* lowload_jpatcher_fromaqvd_data(symbol* name, const char* data, t_atom_long length, t_hashtab* proto)
{
    if (!name)
        name = sym("");
    if (length < 0 || (length > 0 && !data))
        return nullptr;
    t_xpcoll* coll = nullptr;
    t_handle frozen = nullptr;
    const char* text = data;
    t_atom_long textlength = length;
    if (length > 0) {
        t_fourcc type = 0;
        // When the bytes are a collective, text and textlength are switched to its first entry, so
        // the code below treats both forms alike.
        if (fileformat_sniffdata(data, length, &type, &kCollective, 1) && type == kCollective) {
            if (!open_frozen(name, data, length, &coll, &frozen))
                return nullptr;
            text = *frozen;
            textlength = sysmem_handlesize(frozen);
        }
    }
    void* made = nullptr;
    // Empty text has no version to check and goes straight to the patcher's making.
    if (textlength <= 0 || version_accepted(text, textlength)) {
        // A table given by the caller is filled in place and stays the caller's; one made here is
        // freed below.
        t_hashtab* table = proto;
        if (!table) {
            table = hashtab_new(0);
            hashtab_flags(table, HASHTAB_FLAG_REFERENCE);
        }
        if (coll) {
            hashtab_storeflags(table, sym("vol"), reinterpret_cast<void*>(t_atom_long(xpcoll_getvol(coll))),
                               HASHTAB_FLAG_DATA);
            hashtab_storeflags(table, sym("collective"), coll, HASHTAB_FLAG_REFERENCE);
            if (t_dictionary* info = fileutils_get_aqvd_info()) {
                dictionary_appendobject_flags(info, sym("collective"), reinterpret_cast<object*>(coll), 1);
                dictionary_appendlong(info, sym("frozen"), 1);
            }
        }
        // A device patcher is a top patcher: no patcher or box made before is its parent.
        symbol* bound[] = {sym("##nextobexprototype##"), sym("#P"), sym("#B")};
        void* previous[3];
        // The three bindings are global state. They are saved and cleared as a group, and then the
        // first alone is set to the table that the new patcher is to receive.
        for (int i = 0; i < 3; ++i) {
            previous[i] = bound[i]->binding;
            std::atomic_ref<void*>(bound[i]->binding).store(nullptr, std::memory_order_release);
        }
        std::atomic_ref<void*>(bound[0]->binding).store(table, std::memory_order_release);
        made = lowload_jpatcher_frombuffer(text, textlength);
        // Restored whether or not a patcher was made, so that a loading that was already under way
        // finds its own bindings again.
        for (int i = 0; i < 3; ++i)
            std::atomic_ref<void*>(bound[i]->binding).store(previous[i], std::memory_order_release);
        // Removed because the reference may be dropped next, and a table owned by the caller would
        // keep a pointer to the collective.
        if (coll)
            hashtab_chuckkey(table, sym("collective"));
        if (table != proto)
            object_free(table);
    }
    // A patcher that took the collective holds its reference from now on.
    if (coll && !(made && reinterpret_cast<t_jpatcher*>(made)->collective == reinterpret_cast<object*>(coll)))
        xpcoll_dereference(coll);
    // For a frozen device, text points into this handle, so it can go only after the patcher has
    // been made.
    if (frozen)
        sysmem_freehandle(frozen);
    return made;
}

void* lowload_aqvd(const char* name, short path)
{
    if (!name || !*name)
        return nullptr;
    t_dictionary* info = dictionary_new();
    // There is no return between here and eventcontext_end, so the two stay paired even when the
    // loading fails. The dictionary must outlive the context and is freed after it.
    eventcontext_begin(EVENTCONTEXT_KIND_LOADING, EVENTCONTEXT_VARIANT_AQVD, 0, info);
    void* made = nullptr;
    t_handle data = nullptr;
    if (loader_loadaqvd_tohandle(name, path, &data) == 0) {
        dictionary_appendsym(info, sym("name"), gensym(name));
        t_hashtab* proto = hashtab_new(0);
        hashtab_flags(proto, HASHTAB_FLAG_REFERENCE);
        hashtab_storeflags(proto, sym("###pluginvol###"), reinterpret_cast<void*>(t_atom_long(path)),
                           HASHTAB_FLAG_DATA);
        hashtab_storeflags(proto, sym("###pluginfilename###"), gensym(name), HASHTAB_FLAG_DATA);
        // The bytes are lent for the duration of the call, which makes its own copy of a
        // collective. The handle is freed afterwards.
        made = lowload_jpatcher_fromaqvd_data(gensym(name), data ? *data : nullptr,
                                              data ? sysmem_handlesize(data) : 0, proto);
        object_free(proto);
        if (data)
            sysmem_freehandle(data);
    }
    eventcontext_end();
    object_free(info);
    return made;
}

void jpatcher_device_constructed(t_jpatcher* x)
{
    if (!x)
        return;
    // The patcher is stored on itself under this name with the reference flag.
    object_obex_storeflags(x, sym("##aqvd##"), x, HASHTAB_FLAG_REFERENCE);
    // The device patcher defines its own device attributes.
    void* definer = nullptr;
    // An entry that already exists is kept. The null stored otherwise is what may_define reads as
    // the patcher being its own definer.
    if (object_obex_lookup(x, sym("##attributedefiner##"), &definer) != 0)
        object_obex_storeflags(x, sym("##attributedefiner##"), nullptr, HASHTAB_FLAG_DATA);
    void* filename = nullptr;
    void* vol = nullptr;
    // The path is set only together with a file name, so a patcher built without one keeps both of
    // its former values.
    if (object_obex_lookup(x, sym("###pluginfilename###"), &filename) == 0 && filename) {
        x->filename = static_cast<symbol*>(filename);
        if (object_obex_lookup(x, sym("###pluginvol###"), &vol) == 0)
            x->path = reinterpret_cast<t_atom_long>(vol);
    }
}

}  // extern "C"
