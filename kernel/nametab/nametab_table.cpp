// The object name table: object name -> entry, file name -> the entries it provides, help
// name -> the files that use it.
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kiv/fileformat.h"
#include "kiv/linklist.h"
#include "kiv/nametab.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "nametab/nametab_internal.h"

namespace kiv::nametab {

namespace {

// These are the sizes that callers' buffers must have: nametab_filename writes 512 bytes and
// nametab_helpname 256.
constexpr std::size_t kFileNameChars = 512;
constexpr std::size_t kHelpNameChars = 256;

// Entries are reached both by object and by file, but the file lists own them, so an entry must
// leave by_object before it is freed.
struct Tables {
    std::mutex lock;
    std::unordered_map<symbol*, t_nametab_entry*> by_object;  // entries owned by the file lists
    std::vector<symbol*> object_order;                        // object names as first recorded
    std::unordered_map<symbol*, t_linklist*> by_file;
    std::unordered_map<symbol*, t_nametab_helpfiles*> by_help;
};

Tables& tables()
{
    static Tables* t = new Tables;  // kept for the run, like the symbols it holds
    return *t;
}

// The symbol is looked up once and then compared by pointer, which works because equal names share
// one symbol.
symbol* empty()
{
    static symbol* const s = gensym("");
    return s;
}

bool is_empty(symbol* s)
{
    return !s || s == empty();
}

// strncpy pads with zeros up to size - 1 but adds no terminator to a longer text, so the last byte
// is set by hand. A size of 256 keeps at most 255 bytes of text.
void copy_text(char* buffer, std::size_t size, const char* text)
{
    std::strncpy(buffer, text ? text : "", size - 1);
    buffer[size - 1] = '\0';
}

// Takes no lock itself, so the caller must hold it, as for the helpers below that touch the
// tables.
t_nametab_entry* lookup(symbol* objectname)
{
    auto found = tables().by_object.find(objectname);
    return found == tables().by_object.end() ? nullptr : found->second;
}

// With make false an unknown file gives null and the table stays as it was, so queries do not
// create empty lists.
t_linklist* file_list(symbol* filename, bool make)
{
    auto& by_file = tables().by_file;
    if (auto found = by_file.find(filename); found != by_file.end())
        return found->second;
    if (!make)
        return nullptr;
    t_linklist* list = linklist_new();
    if (!list)
        return nullptr;
    linklist_flags(list, LINKLIST_FLAG_MEMORY);
    by_file.emplace(filename, list);
    return list;
}

// A linear scan of one file's list. It is needed because by_object may point to an entry of the
// same name in another file's list.
t_nametab_entry* listed_entry(t_linklist* list, symbol* objectname)
{
    for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i) {
        auto e = static_cast<t_nametab_entry*>(linklist_getindex(list, i));
        if (e && e->objectname == objectname)
            return e;
    }
    return nullptr;
}

void add_helpfile(symbol* helpname, symbol* filename)
{
    // The reference is to the map's own slot, so the allocation below is stored there. If it fails
    // the slot stays null and the next add tries again.
    t_nametab_helpfiles*& files = tables().by_help[helpname];
    if (!files)
        files = reinterpret_cast<t_nametab_helpfiles*>(sysmem_newptrclear(sizeof(t_nametab_helpfiles)));
    // The array has a fixed capacity; once it is full, further files are ignored.
    if (!files || files->count >= NAMETAB_HELPNAME_FILES)
        return;
    for (t_atom_long i = 0; i < files->count; ++i)
        if (files->filenames[i] == filename)
            return;
    files->filenames[files->count++] = filename;
}

}  // namespace

symbol* strip_file_suffix(const char* filename)
{
    static const t_fourcc kTypes[] = {
        fourcc("????"), fourcc("iLaF"), fourcc("kivb"), fourcc("TEXT"), fourcc("iLaX"),
        fourcc("qv64"), fourcc("ELFI"), fourcc("ELFX"), fourcc("ELFA"),
    };
    // The whole name: cut to a fixed size, a long name would become another file's.
    std::string name(filename ? filename : "");
    // The call works on the string's own buffer, so the text may end before name.size(). Reading
    // through c_str() stops at the terminator.
    fileformat_stripsuffixnosub(name.data(), kTypes, static_cast<short>(std::size(kTypes)), 0);
    return gensym(name.c_str());
}

std::vector<symbol*> object_names()
{
    std::lock_guard<std::mutex> hold(tables().lock);
    return tables().object_order;
}

// Entries are copied by value because nametab_add may free a listed entry once the lock is
// released.
std::vector<t_nametab_entry> entries_of(const char* filename)
{
    symbol* file = strip_file_suffix(filename);
    std::vector<t_nametab_entry> copies;
    std::lock_guard<std::mutex> hold(tables().lock);
    if (t_linklist* list = file_list(file, false))
        for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
            if (auto e = static_cast<t_nametab_entry*>(linklist_getindex(list, i)))
                copies.push_back(*e);
    return copies;
}

}  // namespace kiv::nametab

using namespace kiv::nametab;

extern "C" {

// The latest record for an object wins in by_object. Adding "foo" for file "a" and then for "b"
// makes nametab_filename answer "b", while the list of "a" keeps its own entry.
void nametab_add(symbol* objectname, symbol* filename, symbol* helpname, symbol* helptab)
{
    if (!objectname || !filename)
        return;
    auto entry = reinterpret_cast<t_nametab_entry*>(sysmem_newptrclear(sizeof(t_nametab_entry)));
    if (!entry)
        return;
    entry->objectname = objectname;
    entry->filename = filename;
    entry->helpname = is_empty(helpname) ? filename : helpname;
    entry->helptab = helptab ? helptab : empty();

    std::lock_guard<std::mutex> hold(tables().lock);
    // Must be read before by_object is assigned, since afterwards the lookup would succeed for new
    // names too and object_order would miss them.
    const bool known = lookup(objectname) != nullptr;
    // The list is obtained before anything else is changed, so a failure here leaves the object
    // tables untouched.
    t_linklist* list = file_list(filename, true);
    if (!list) {
        sysmem_freeptr(entry);
        return;
    }
    tables().by_object[objectname] = entry;
    if (!known)
        tables().object_order.push_back(objectname);
    t_nametab_entry* old = known ? listed_entry(list, objectname) : nullptr;
    if (old) {
        // The new entry takes the old one's place, so the file's order is kept. by_object already
        // points to the new entry, so the old one can be freed.
        linklist_substitute(list, old, entry);
        sysmem_freeptr(old);
    } else {
        linklist_append(list, entry);
    }
    // Tests the argument and not the entry's field: a help name that defaulted to the file name is
    // not recorded in by_help.
    if (!is_empty(helpname))
        add_helpfile(helpname, filename);
}

// An unknown object yields its own name and 0, so the buffer holds a usable name either way.
KIV_EXPORT short nametab_filename(char* buffer, symbol* objectname)
{
    if (!buffer || !objectname)
        return 0;
    std::lock_guard<std::mutex> hold(tables().lock);
    const t_nametab_entry* e = lookup(objectname);
    copy_text(buffer, kFileNameChars, e ? e->filename->name : objectname->name);
    return e ? 1 : 0;
}

// Unlike nametab_filename, an unknown or null object gives an empty text.
short nametab_helpname(char* buffer, symbol* objectname)
{
    if (!buffer)
        return 0;
    std::lock_guard<std::mutex> hold(tables().lock);
    const t_nametab_entry* e = objectname ? lookup(objectname) : nullptr;
    copy_text(buffer, kHelpNameChars, e ? e->helpname->name : "");
    return e ? 1 : 0;
}

// Null means the object is unknown, while a known object without a tab gives the empty symbol.
symbol* nametab_helptab(symbol* objectname)
{
    std::lock_guard<std::mutex> hold(tables().lock);
    const t_nametab_entry* e = objectname ? lookup(objectname) : nullptr;
    return e ? e->helptab : nullptr;
}

// The result is the table's own list, not a copy, so the caller must not free it. filesym is set
// even when the file has no list and the result is null.
t_linklist* nametab_oblist(const char* filename, symbol** filesym)
{
    symbol* file = strip_file_suffix(filename);
    if (filesym)
        *filesym = file;
    std::lock_guard<std::mutex> hold(tables().lock);
    return file_list(file, false);
}

// The first recorded entry supplies the name. A file without entries gives its stripped name and
// returns 0.
short nametab_objectname(const char* filename, symbol** objectname)
{
    const std::vector<t_nametab_entry> entries = entries_of(filename);
    if (objectname)
        *objectname = entries.empty() ? strip_file_suffix(filename) : entries.front().objectname;
    return entries.empty() ? 0 : 1;
}

// One is added to the number of entries: a file with three gives 4, an unlisted file gives 1.
t_atom_long nametab_objectcount(const char* filename)
{
    return static_cast<t_atom_long>(entries_of(filename).size()) + 1;
}

// Points into the table, so the caller must not free it, and its count can grow with later adds.
t_nametab_helpfiles* nametab_filenames_for_helpname(symbol* helpname)
{
    std::lock_guard<std::mutex> hold(tables().lock);
    auto found = tables().by_help.find(helpname);
    return found == tables().by_help.end() ? nullptr : found->second;
}

}  // extern "C"
