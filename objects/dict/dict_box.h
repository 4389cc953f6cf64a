// The dict box and its nobox twin "dictwrap": one named dictionary shared by every holder of
// the name, the operations on its entries, its files and its editor.
#pragma once

#include <string>

#include "kiv/dictionary.h"
#include "kiv/filewatcher.h"
#include "kiv/kernel.h"
#include "kiv/dicthooks.h"
#include "kiv/fileformat.h"

struct t_dictobj {
    object ob;
    void* dictionary_outlet;
    void* value_outlet;
    void* keys_outlet;
    void* names_outlet;
    void* file_outlet;
    void* proxy;
    symbol* name;
    t_dictionary* dictionary;  // registered under name; this object holds one registration
    object* editor;
    char embed;
    char quiet;
    t_string* text_cache;  // text of the last "stringify"
    symbol* file_path;     // absolute path of the last file read or written
    short file_path_id;
    symbol* file_name;
    t_filewatcher* watcher;
    char legacy;
};


namespace kiv::objects {

void dict_box_init();
bool dict_is_box(const t_dictobj* x);
kivclass* dictwrap_class();
// "u" followed by nine digits, the form of symbol_unique.
bool dict_is_unique_name(const symbol* name);
// Adds the box's entry messages.
void dict_add_entry_methods(kivclass* c);

// The change notification for the dictionary changed (null: the object's own).
void dict_modified(t_dictobj* x, t_dictionary* changed);

// Entry operations shared by the box and the wrapper.
void dict_op_clear(t_dictobj* x);
void dict_op_set(t_dictobj* x, symbol* s, long ac, atom* av);
void dict_op_append(t_dictobj* x, symbol* s, long ac, atom* av);
void dict_op_parse(t_dictobj* x, symbol* s, long ac, atom* av);
void dict_op_setparse(t_dictobj* x, symbol* s, long ac, atom* av);
void dict_op_remove(t_dictobj* x, symbol* s, long ac, atom* av);
bool dict_op_clone(t_dictobj* x, symbol* name);
// The registered dictionary names, sorted, unique names only with all set.
void dict_registered_names(bool all, long* ac, atom** av);
// The keys in insertion order, sorted with sort set; a new block (sysmem_freeptr) or null.
void dict_keys(t_dictobj* x, bool sort, long* ac, atom** av);
// The size of the key's value (a nested dictionary's key count with an index); false when the
// key cannot be resolved.
bool dict_size_of(t_dictobj* x, const atom* key, t_atom_long* size);
// The type name of the key's value; null when the key cannot be resolved or holds nothing.
symbol* dict_type_of(t_dictobj* x, const atom* key);
void dict_op_pull_from_coll(t_dictobj* x, symbol* name);
void dict_op_push_to_coll(t_dictobj* x, symbol* name);

// Files: reads and writes with the suffix rule, reported from the file outlet of a box.
void dict_doimport(t_dictobj* x, symbol* s, long ac, atom* av);
void dict_doexport(t_dictobj* x, symbol* s, long ac, atom* av);
void dict_file_forget(t_dictobj* x);
// The deferred form of an operation (the queue passes a short count).
template <void (*F)(t_dictobj*, symbol*, long, atom*)>
void dict_deferred(t_dictobj* x, symbol* s, short ac, atom* av)
{
    F(x, s, ac, av);
}

// Runs F(x, s, ac, av) now on the main thread, else later there with copies of the atoms.
template <void (*F)(t_dictobj*, symbol*, long, atom*)>
void dict_main_thread(t_dictobj* x, symbol* s, long ac, atom* av)
{
    if (systhread_ismainthread())
        F(x, s, ac, av);
    else
        defer_low(x, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&dict_deferred<F>)), s,
                  static_cast<short>(ac), av);
}
void dict_add_file_methods(kivclass* c, bool box);
void dict_add_wrap_methods(kivclass* c);
// The dictionary as JSON text, indented or on one line.
std::string dict_json_text(t_dictobj* x, bool formatted);
// The installed user-interface hooks.
const t_dict_ui_hooks& dict_dialogs();

}  // namespace kiv::objects

extern "C" {

// The change notification of Part of the box: "modified" to the dictionary and every holder.
KIV_EXPORT void dictobj_modify(t_dictobj* x, t_dictionary* d);
// The suffix rule: a file name (buffer of 2,048 bytes) and its type.
void dictobj_enforce_filesuffix(char* name, t_fourcc* type);
// Watches the file (a new watcher replaces the old); the start's result.
short dictobj_watch_begin(t_dictobj* x, short path, const char* name);

}  // extern "C"
