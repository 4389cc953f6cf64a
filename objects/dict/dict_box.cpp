// The dict box and "dictwrap": creation, the shared name, change notification, and the
// messages that copy, send and list whole dictionaries.
#include "dict/dict_box.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "boxes/box_common.h"
#include "common/method_attr.h"
#include "common/method_cast.h"
#include "dict/dict_syntax.h"
#include "kiv/attrargs.h"
#include "kiv/patcher.h"
#include "valueobj/value_atoms.h"
#include "valueobj/value_box_common.h"
#include "valueobj/valueobj.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Wraps a registered dictionary in "dict" and "dictwrap" objects, where objects with the same name
// can share one dictionary. Naming, at creation or later, runs through dict_setattr_name, which
// gets the dictionary for the name and keeps the instance table in step; dict_modified uses that
// table to notify the name's users. dict_box_init must run before an object is made, because
// dictobj_new allocates from these class pointers.
kivclass* s_dictobj_class = nullptr;
kivclass* s_dictwrap_class = nullptr;

// The dict and dictwrap objects using each name, in order of arrival.
std::mutex s_instances_lock;
// Guarded by the lock above. A name whose last user leaves is erased, so no empty lists stay
// behind.
std::unordered_map<symbol*, std::vector<t_dictobj*>> s_all_dictobj_instances;

// A null name or an object that is not listed is no error, which lets dictobj_free call this for
// an object whose naming failed.
void instances_remove(t_dictobj* x, symbol* name)
{
    if (!name)
        return;
    std::lock_guard<std::mutex> guard(s_instances_lock);
    auto found = s_all_dictobj_instances.find(name);
    if (found == s_all_dictobj_instances.end())
        return;
    std::erase(found->second, x);
    if (found->second.empty())
        s_all_dictobj_instances.erase(found);
}

// There is no check for duplicates, so the caller must add an object only when its name has really
// changed.
void instances_add(t_dictobj* x, symbol* name)
{
    std::lock_guard<std::mutex> guard(s_instances_lock);
    s_all_dictobj_instances[name].push_back(x);
}

// Returns a copy so that the lock is free again before the caller notifies anyone. A notified
// object that renames itself takes this lock too, and std::mutex cannot be locked twice by one
// thread.
std::vector<t_dictobj*> instances_of(symbol* name)
{
    std::lock_guard<std::mutex> guard(s_instances_lock);
    auto found = s_all_dictobj_instances.find(name);
    return found == s_all_dictobj_instances.end() ? std::vector<t_dictobj*>{} : found->second;
}

t_dictionary* new_dictionary()
{
    return dictionary_new();
}

t_kiv_err dict_setattr_name(t_dictobj* x, void*, long ac, atom* av)
{
    symbol* name = ac > 0 && av && av[0].a_type == atomtype_symbol ? av[0].a_w.w_sym : nullptr;
    // Setting the current name again leaves the dictionary and the object's place in the list
    // alone.
    if (name && name == x->name)
        return 0;
    // The old name is saved because the rename can change the name field, and the table entry must
    // be removed under the old one.
    symbol* old = x->name;
    if (!kiv::objects::value_box_rename(x->dictionary, x->name, name, dictobj_findregistered_retain, new_dictionary,
                                        dictobj_register))
        return -1;
    // The result is compared with the old name, not with the requested one, so the table follows
    // the name the object really has.
    if (old != x->name) {
        instances_remove(x, old);
        instances_add(x, x->name);
    }
    return 0;
}

void send_name(t_dictobj* x)
{
    // dictobj_new gives outlets to the dict box only, so for a dictwrap nothing is sent.
    if (!x->dictionary_outlet)
        return;
    atom a;
    atom_setsym(&a, x->name);
    outlet_anything(x->dictionary_outlet, gensym("dictionary"), 1, &a);
}

bool is_dictionary_object(void* o)
{
    return o && !object_isnogood(o) && object_classname(o) == gensym("dictionary");
}

// The box dictionary the kernel binds to "#D" while it makes a box from saved state.
t_dictionary* box_dictionary()
{
    void* bound = gensym("#D")->binding;
    return is_dictionary_object(bound) ? static_cast<t_dictionary*>(bound) : nullptr;
}

t_dictionary* sub_dictionary(t_dictionary* d, const char* key)
{
    object* o = nullptr;
    // The entry's type is tested first, since the cast below needs the object to be a dictionary.
    if (d && dictionary_entryisdictionary(d, gensym(key)) && dictionary_getobject(d, gensym(key), &o) == 0)
        return reinterpret_cast<t_dictionary*>(o);
    return nullptr;
}

// Boxes loaded from patchers saved before "legacy" existed keep the old array output.
char initial_legacy()
{
    t_dictionary* d = box_dictionary();
    if (!d || !is_loading_patcher_or_in_ui_command())
        return 0;
    t_dictionary* saved = sub_dictionary(d, "saved_object_attributes");
    // The default of 1 stands when the saved attributes or their "legacy" entry are absent. A
    // saved 0 gives 0, and a box that is not being loaded has already returned 0 above.
    t_atom_long legacy = 1;
    if (saved && dictionary_hasentry(saved, gensym("legacy")))
        dictionary_getlong(saved, gensym("legacy"), &legacy);
    return legacy ? 1 : 0;
}

void read_file_later(t_dictobj* x, symbol* file)
{
    atom a;
    atom_setsym(&a, file);
    kiv::objects::dict_main_thread<kiv::objects::dict_doimport>(x, gensym("read"), 1, &a);
}

// The leading arguments: a name (symbol, string or dictionary) and a file to read.
struct Leading {
    symbol* name = nullptr;
    symbol* file = nullptr;
    bool from_dictionary = false;
};

Leading read_leading(long leading, atom* av)
{
    Leading l;
    if (leading <= 0)
        return l;
    // A dictionary object contributes its registered name. One that is not registered leaves the
    // name null, and dictobj_new then falls back to a unique name unless an attribute has set one.
    if (av[0].a_type == atomtype_object && is_dictionary_object(av[0].a_w.w_obj)) {
        symbol* ns = gensym("dictionary");
        symbol* name = nullptr;
        if (object_findregisteredbyptr(&ns, &name, av[0].a_w.w_obj) == 0)
            l.name = name;
        // Tells dictobj_new not to copy saved data over the contents of the dictionary that was
        // passed in.
        l.from_dictionary = true;
        return l;
    }
    if (av[0].a_type == atomtype_symbol || av[0].a_type == atomtype_object)
        l.name = dictobj_atom_to_key(&av[0]);
    // A file counts only after a usable name: foo data.json gives both, while 5 data.json gives
    // neither.
    if (l.name && leading > 1 && av[1].a_type == atomtype_symbol)
        l.file = av[1].a_w.w_sym;
    return l;
}

// Goes through the attribute so that dict_setattr_name runs; writing the field directly would
// leave the dictionary and the instance table behind. A null name becomes the empty symbol.
void set_name(t_dictobj* x, symbol* name)
{
    atom a;
    atom_setsym(&a, name ? name : gensym(""));
    object_attr_setvalueof(x, gensym("name"), 1, &a);
}

void* dictobj_new(symbol* s, long ac, atom* av)
{
    const bool wrap = s == gensym("dictwrap");
    // Counts the arguments before the first attribute: foo data.json @embed 1 gives 2.
    const long leading = attr_args_offset(static_cast<short>(ac), av);
    auto x = static_cast<t_dictobj*>(object_alloc(wrap ? s_dictwrap_class : s_dictobj_class));
    if (!x)
        return nullptr;
    if (!wrap) {
        // Outlets are created from right to left, so the one made last, for the dictionary, is
        // outlet 0. dictobj_assist lists its texts in the opposite order to these lines, and the
        // two must be changed together.
        x->file_outlet = outlet_new(x, nullptr);
        x->names_outlet = outlet_new(x, nullptr);
        x->keys_outlet = outlet_new(x, nullptr);
        x->value_outlet = outlet_new(x, nullptr);
        x->dictionary_outlet = outlet_new(x, "dictionary");
        x->proxy = proxy_new(x, 1, nullptr);
    }
    // Set before the attributes are processed, so that a typed legacy attribute overrides this
    // initial value.
    x->legacy = initial_legacy();
    const Leading l = read_leading(leading, av);
    attr_args_process(x, static_cast<short>(ac), av);
    // A name attribute may already have brought in a dictionary, and it then wins over the leading
    // argument. Without either, the object gets a unique name.
    if (!x->dictionary)
        set_name(x, l.name ? l.name : symbol_unique());
    // No object leaves here without a dictionary, which the other methods count on.
    if (!x->dictionary) {
        object_free(x);
        return nullptr;
    }
    if (wrap && leading == ac && ac >= 2)
        kiv::objects::dict_op_parse(x, gensym("parse"), ac - 1, av + 1);
    // Restores the contents that dictobj_appendtodictionary saved under "data". This needs the
    // dictionary to exist, so it comes after the naming.
    if (!l.from_dictionary)
        if (t_dictionary* data = sub_dictionary(box_dictionary(), "data"))
            dictionary_clone_to_existing(data, x->dictionary);
    if (l.file)
        read_file_later(x, l.file);
    return x;
}

// Runs for partly built objects as well, when dictobj_new gives up. The object leaves the instance
// table before its dictionary is let go, so dict_modified no longer finds it there.
void dictobj_free(t_dictobj* x)
{
    kiv::objects::dict_file_forget(x);
    instances_remove(x, x->name);
    if (x->text_cache)
        object_free(x->text_cache);
    if (x->editor)
        object_free(x->editor);
    kiv::objects::value_box_free(x->dictionary, x->proxy);
}

void dictobj_bang(t_dictobj* x)
{
    send_name(x);
}

void dictobj_clear(t_dictobj* x)
{
    kiv::objects::dict_op_clear(x);
}

void dictobj_clone(t_dictobj* x, symbol* name)
{
    kiv::objects::dict_op_clone(x, name);
}

void dictobj_dictionary(t_dictobj* x, symbol* name)
{
    kiv::objects::dict_op_clone(x, name);
    // The left inlet sends the name on after the clone; the second inlet only stores. Both notify
    // the users of the name.
    if (proxy_getinlet(x) == 0)
        send_name(x);
    kiv::objects::dict_modified(x, nullptr);
}

void dictobj_getnames(t_dictobj* x, long all)
{
    long ac = 0;
    atom* av = nullptr;
    kiv::objects::dict_registered_names(all != 0, &ac, &av);
    // The atoms are freed right after this call, so the array has to hold its own copy of them.
    t_atomarray* names = atomarray_new(ac, av);
    if (av)
        sysmem_freeptr(av);
    if (names) {
        outlet_atomarray(x->names_outlet, names);
        // Drops this method's own reference once the outlet call has returned.
        object_free(names);
    }
}

// Re-reads box arguments: a new name (and file), or a fresh unique name.
void dictobj_dict(t_dictobj* x, symbol*, long ac, atom* av)
{
    const long leading = attr_args_offset(static_cast<short>(ac), av);
    // Attributes go first here, so a leading name overrides a name attribute, unlike in
    // dictobj_new.
    attr_args_process(x, static_cast<short>(ac), av);
    symbol* file = nullptr;
    if (leading > 0 && av[0].a_type == atomtype_symbol) {
        set_name(x, av[0].a_w.w_sym);
        if (leading > 1 && av[1].a_type == atomtype_symbol)
            file = av[1].a_w.w_sym;
    } else if (!kiv::objects::dict_is_unique_name(x->name)) {
        // Reached without a leading name symbol. A chosen name is given up for the empty one,
        // while a unique name stays, along with its dictionary.
        set_name(x, gensym(""));
    }
    if (file)
        read_file_later(x, file);
}

void dictobj_appendtodictionary(t_dictobj* x, t_dictionary* d)
{
    if (!x->embed || !d || !x->dictionary)
        return;
    // A clone goes into the saved data, so the patcher's dictionary does not share the live one.
    // dictobj_new reads it back from the same "data" key.
    if (t_dictionary* copy = dictionary_clone(x->dictionary))
        dictionary_appenddictionary(d, gensym("data"), reinterpret_cast<object*>(copy));
}

t_kiv_err dictobj_getvalueof(t_dictobj* x, long* ac, atom** av)
{
    char alloc = 0;
    if (t_kiv_err err = atom_alloc(ac, av, &alloc))
        return err;
    // The atom points to the live dictionary, not to a copy, so changes made through it show in
    // this object.
    atom_setobj(*av, x->dictionary);
    return KIV_ERR_NONE;
}

t_kiv_err dictobj_setvalueof(t_dictobj* x, long ac, atom* av)
{
    if (ac < 1 || !av || av[0].a_type != atomtype_object || !is_dictionary_object(av[0].a_w.w_obj))
        return KIV_ERR_GENERIC;
    auto src = static_cast<t_dictionary*>(av[0].a_w.w_obj);
    // Handing the object its own dictionary skips the copy, as source and target would be the
    // same, but the name is still sent.
    if (src != x->dictionary)
        dictionary_clone_to_existing(src, x->dictionary);
    send_name(x);
    return KIV_ERR_NONE;
}

void dictobj_assist(t_dictobj*, void*, long m, long a, char* s)
{
    static const char* const inlets[] = {"dictionary input clones and sends, bang sends",
                                         "dictionary input clones but does not send"};
    static const char* const outlets[] = {"dictionary", "value for an invidual key in response to the 'get' message",
                                          "list of keys in response to 'getkeys' message",
                                          "list of dictionaries in response to 'getnames' message",
                                          "file operation success/failure notifications"};
    // An index outside the tables leaves the text empty.
    const char* text = "";
    if (m == kiv::objects::kAssistInlet && a >= 0 && a < 2)
        text = inlets[a];
    else if (m != kiv::objects::kAssistInlet && a >= 0 && a < 5)
        text = outlets[a];
    std::snprintf(s, kiv::objects::kAssistSize, "%s", text);
}

void add_common_attrs(kivclass* c)
{
    // The setter makes each change of this attribute go through dict_setattr_name. "quiet" has
    // none and is simply stored at its offset.
    kiv::objects::add_offset_attr(c, "name", "symbol", 0, nullptr, as_method(dict_setattr_name),
                                  offsetof(t_dictobj, name), {{"category", "Dictionary"}, {"label", "Name"}, {"basic", "1"}});
    kiv::objects::add_offset_attr(c, "quiet", "char", 0, nullptr, nullptr, offsetof(t_dictobj, quiet),
                                  {{"label", "Quiet"}, {"style", "onoff"}, {"basic", "1"}, {"introduced", "7.0.0"}});
}

kivclass* make_box_class()
{
    kivclass* c = class_new("dict", as_method(dictobj_new), as_method(dictobj_free), sizeof(t_dictobj), nullptr,
                            atomtype_gimme, 0);
    c->flags |= CLASS_FLAG_VALUE_OBJECT | CLASS_FLAG_DICTIONARY_VALUE;
    add_common_attrs(c);
    kiv::objects::add_offset_attr(c, "embed", "char", 0, nullptr, nullptr, offsetof(t_dictobj, embed),
                                  {{"category", "Storage"}, {"label", "Embed"}, {"style", "onoff"}, {"basic", "1"},
                                   {"save", "1"}});
    kiv::objects::add_offset_attr(c, "legacy", "char", 0, nullptr, nullptr, offsetof(t_dictobj, legacy),
                                  {{"style", "onoff"}, {"label", "Legacy output mode for arrays"}, {"save", "1"},
                                   {"introduced", "8.6.0"}});
    add_method(c, dictobj_bang, "bang");
    add_method(c, dictobj_clear, "clear");
    add_method(c, dictobj_clone, "clone", atomtype_symbol);
    add_method(c, dictobj_dictionary, "dictionary", atomtype_symbol);
    add_method(c, dictobj_getnames, "getnames", atomtype_long_or_zero);
    add_method(c, dictobj_dict, "dict", atomtype_gimme);
    kiv::objects::add_method_attr(c, "dict", "undocumented", "long", "1");
    // The untyped methods from here on take C pointers and are called by the kernel or other code,
    // not by messages from a patcher.
    add_method(c, dictobj_appendtodictionary, "appendtodictionary", atomtype_cant);
    add_method(c, dictobj_getvalueof, "getvalueof", atomtype_cant);
    add_method(c, dictobj_setvalueof, "setvalueof", atomtype_cant);
    add_method(c, dictobj_assist, "assist", atomtype_cant);
    add_method(c, stdinletinfo, "inletinfo", atomtype_cant);
    kiv::objects::dict_add_file_methods(c, true);
    return c;
}

kivclass* make_wrap_class()
{
    // Both classes share the constructor, which tells them apart by the symbol it is called with,
    // and the same structure. Code that takes either kind must allow for the outlets and proxy a
    // dictwrap does not get.
    kivclass* c = class_new("dictwrap", as_method(dictobj_new), as_method(dictobj_free), sizeof(t_dictobj), nullptr,
                            atomtype_gimme, 0);
    c->flags |= CLASS_FLAG_VALUE_OBJECT | CLASS_FLAG_PACKAGES;
    add_common_attrs(c);
    kiv::objects::dict_add_wrap_methods(c);
    return c;
}

}  // namespace

namespace kiv::objects {

void dict_box_init()
{
    // The static makes repeated calls harmless: the classes are built and registered once.
    static const bool done = [] {
        s_dictobj_class = make_box_class();
        s_dictwrap_class = make_wrap_class();
        // The box's entry messages go in before it registers.
        dict_add_entry_methods(s_dictobj_class);
        // The editor's messages, added by the application's registration hook.
        run_class_registration(s_dictobj_class);
        class_register(gensym("box"), s_dictobj_class);
        class_register(gensym("nobox"), s_dictwrap_class);
        return true;
    }();
    (void)done;
}

bool dict_is_box(const t_dictobj* x)
{
    return x && object_class(const_cast<t_dictobj*>(x)) == s_dictobj_class;
}

kivclass* dictwrap_class()
{
    return s_dictwrap_class;
}

// Notifies from the inside out: the changed dictionary, then the object's own, then the objects
// that use the name, x among them.
void dict_modified(t_dictobj* x, t_dictionary* changed)
{
    static symbol* const s_modified = gensym("modified");
    // A nested dictionary gets its own notice. Null or the object's own dictionary is skipped
    // here, so the latter is not notified twice.
    if (changed && changed != x->dictionary)
        object_notify(changed, s_modified, nullptr);
    if (x->dictionary)
        object_notify(x->dictionary, s_modified, nullptr);
    if (!x->name || !x->name->name[0])
        return;
    for (t_dictobj* o : instances_of(x->name)) {
        // The list is a copy, so an object renamed during an earlier notice can still be in it and
        // is passed over.
        if (o->name != x->name)
            continue;
        object_notify(o, s_modified, nullptr);
        if (x->embed) {
            void* patcher = nullptr;
            // An object without a patcher under "#P" is notified but has nothing to mark as
            // unsaved.
            if (object_obex_lookup(o, gensym("#P"), &patcher) == 0 && patcher)
                object_attr_setlong(patcher, gensym("dirty"), 1);
        }
    }
}

}  // namespace kiv::objects

extern "C" {

// The C entry to dict_modified. A null object is ignored, and a null dictionary means that only
// the object's own one changed.
void dictobj_modify(t_dictobj* x, t_dictionary* d)
{
    if (x)
        kiv::objects::dict_modified(x, d);
}

}  // extern "C"
