// The preset box's slots in its saved dictionary and in preset files, and the conversions that
// turn saved or older slots back into live records.
#include <cstring>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/fileformat.h"
#include "kiv/filetypelist.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jtree.h"
#include "kiv/json.h"
#include "kiv/locatefile.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "objects/object_live.h"
#include "preset/preset_box.h"
#include "preset/preset_records.h"

namespace kiv::controls::preset {
namespace {

// Shared by all preset boxes. With no hooks set, a read or write without a file name ends quietly.
t_preset_ui_hooks s_dialogs{};

t_fourcc fourcc_of(const char* text)
{
    t_fourcc type = 0;
    fileformat_cstrtofiletype(text, &type);
    return type;
}

t_jpatcher* patcher_of(t_preset* x)
{
    return reinterpret_cast<t_jpatcher*>(jbox_get_patcher(self(x)));
}

// Returns a copy, so the slot's array can be replaced while the result is in use. A slot that is
// null or has no atoms gives an empty vector.
std::vector<atom> slot_atoms(t_preobj* slot)
{
    long ac = 0;
    atom* av = nullptr;
    if (!slot || !slot->atoms || atomarray_getatoms(slot->atoms, &ac, &av) != 0 || !av)
        return {};
    return std::vector<atom>(av, av + ac);
}

void set_slot_atoms(t_preobj* slot, const std::vector<atom>& atoms)
{
    slot_set_atoms(slot, static_cast<long>(atoms.size()), atoms.data());
}

// The id of the object's box: its own when it is a box, else that of the box in its "#B".
symbol* box_id_of(object* o)
{
    // Checked first, because a record can still point to an object that has since gone. The null
    // answer is then saved as "<invalid>".
    if (!kiv::objects::live_object_usable(o))
        return nullptr;
    if (jbox_isbox(o))
        return jbox_get_id(o);
    void* box = nullptr;
    if (object_obex_lookup(o, sym("#B"), &box) == 0 && box && jbox_isbox(box))
        return jbox_get_id(static_cast<object*>(box));
    return nullptr;
}

object* object_of_box(t_jbox* box)
{
    return box ? jbox_get_object(reinterpret_cast<object*>(box)) : nullptr;
}

// The name argument of "read" and "write": the first symbol among the arguments.
symbol* name_argument(long ac, atom* av)
{
    for (long i = 0; av && i < ac; ++i)
        if (atom_gettype(av + i) == atomtype_symbol && atom_getsym(av + i)->name[0])
            return atom_getsym(av + i);
    return nullptr;
}

// Only the first argument counts: "write 3 name" gives 3, while "write name 3" gives 0, which
// preset_jsave takes to mean all slots.
t_atom_long slot_argument(long ac, atom* av)
{
    return ac > 0 && av && (atom_gettype(av) == atomtype_long || atom_gettype(av) == atomtype_float)
               ? atom_getlong(av)
               : 0;
}

// With a pattrstorage attached, the file message goes to it; true when it did.
bool forwarded_to_pattr(t_preset* x, symbol* s, long ac, atom* av)
{
    if (!x->pattrstorage || x->pattrstorage == sym("") || !pattr_attached(x))
        return false;
    object_method_typed(x->pattr, s, ac, av, nullptr);
    return true;
}

// Runs deferred from preset_read. The steps depend on their order: find the file, check its type,
// load the slots in saved form, then turn their box ids into objects.
void do_read(t_preset* x, symbol* s, short ac, atom* av)
{
    if (forwarded_to_pattr(x, s, ac, av))
        return;
    t_fourcc types[TYPELIST_SIZE];
    short ntypes = 0;
    // A four-character filetype narrows the search to that one type, and other lengths fall back
    // to the general list.
    if (x->filetype && std::strlen(x->filetype->name) == 4) {
        types[0] = fourcc_of(x->filetype->name);
        ntypes = 1;
    } else {
        typelist_make(types, 1, &ntypes);
    }
    char name[MAX_PATH_CHARS] = "";
    short path = 0;
    t_fourcc type = 0;
    if (symbol* given = name_argument(ac, av)) {
        // The buffer starts out zeroed and its last byte is never written, so a long name is cut
        // but still ends properly.
        std::strncpy(name, given->name, sizeof(name) - 1);
        if (locatefile_extended(name, &path, &type, types, ntypes) != 0) {
            object_error(self(x), "preset: file %s not found", given->name);
            return;
        }
    } else if (!s_dialogs.open_dialog || s_dialogs.open_dialog(name, &path, &type, types, ntypes) != 0) {
        return;
    }
    if (type != fourcc_of("JSON")) {
        object_error(self(x), "importing old preset files not implemented");
        return;
    }
    t_dictionary* d = nullptr;
    if (dictionary_read(name, path, &d) != 0 || !d)
        return;
    long n = 0;
    atom* entries = nullptr;
    if (dictionary_getatoms(d, sym("preset_data"), &n, &entries) == 0 && entries)
        preset_data_set(x, nullptr, n, entries);
    // The slots just loaded hold box ids, and this puts the objects of the present patcher in
    // their place at once.
    run_pending_conversions(x);
    // Freed last, as entries points into this dictionary.
    object_free(d);
}

// Saves through preset_jsave, so a file and the box's own saved dictionary have the same layout.
void do_write(t_preset* x, symbol* s, short ac, atom* av)
{
    if (forwarded_to_pattr(x, s, ac, av))
        return;
    char name[MAX_PATH_CHARS] = "";
    short path = 0;
    if (symbol* given = name_argument(ac, av)) {
        std::strncpy(name, given->name, sizeof(name) - 1);
    } else {
        std::strncpy(name, "untitled.kivpresets", sizeof(name) - 1);
        if (!s_dialogs.save_dialog || s_dialogs.save_dialog(name, &path, fourcc_of("JSON")) != 0)
            return;
    }
    t_dictionary* d = dictionary_new();
    if (!d)
        return;
    // Limits preset_jsave to one slot for this call only. It must go back to 0 afterwards, or the
    // next save of the patcher would leave out the other slots.
    x->writeslot = slot_argument(ac, av);
    preset_jsave(x, d);
    dictionary_write(d, name, path);
    x->writeslot = 0;
    object_free(d);
}

}  // namespace

// Brings slots into live form, with object pointers in their records. It has to run before
// anything reads the records as live ones, and costs little when neither flag is set.
void run_pending_conversions(t_preset* x)
{
    if (!x->slots)
        return;
    t_jpatcher* patcher = patcher_of(x);
    if (x->converted) {
        // Cleared before the work, so a call made from inside the loop doesn't start the same
        // conversion again.
        x->converted = 0;
        // Walks a copy of the pointer list, so a change to x->slots during the loop can't break
        // the iteration.
        for (t_preobj* slot : std::vector<t_preobj*>(*x->slots)) {
            if (!slot->set)
                continue;
            const std::vector<atom> old = slot_atoms(slot);
            const std::vector<atom> records =
                convert_text_form(static_cast<long>(old.size()), old.data(), [patcher](t_atom_long index) {
                    return patcher ? object_of_box(jpatcher_getnthobject(patcher, index)) : nullptr;
                });
            // A slot without a usable run keeps its old atoms and isn't emptied.
            if (!records.empty())
                set_slot_atoms(slot, records);
        }
    } else if (x->resolve) {
        x->resolve = 0;
        for (t_preobj* slot : std::vector<t_preobj*>(*x->slots)) {
            if (!slot->set)
                continue;
            // Ids are changed in a copy that is then written back whole, with the slot's length
            // and record order unchanged.
            std::vector<atom> atoms = slot_atoms(slot);
            from_save_form(atoms, [patcher](symbol* id) {
                return patcher ? object_of_box(jpatcher_getboxfromid(patcher, id)) : nullptr;
            });
            set_slot_atoms(slot, atoms);
        }
    }
}

// Writes the storage's name or the slots, never both.
void preset_jsave(t_preset* x, t_dictionary* d)
{
    if (!d)
        return;
    // Has to come first: to_save_form expects objects in the records, and would turn ids still
    // waiting to be resolved into "<invalid>".
    run_pending_conversions(x);
    if (x->pattrstorage && x->pattrstorage != sym("")) {
        dictionary_appendsym(d, sym("pattrstorage"), x->pattrstorage);
        return;
    }
    std::vector<atom> entries;
    for (long k = 1; x->slots && k <= static_cast<long>(x->slots->size()); ++k) {
        t_preobj* slot = slot_at(x, k);
        // A writeslot of 0 lets all set slots through, while 3 lets only slot 3 through.
        if (!slot->set || (x->writeslot != 0 && x->writeslot != k))
            continue;
        const std::vector<atom> live = slot_atoms(slot);
        if (live.empty())
            continue;
        bool overrun = false;
        const std::vector<atom> saved = to_save_form(static_cast<long>(live.size()), live.data(), &box_id_of, &overrun);
        if (overrun)
            object_post(self(x), "overwrite detected");
        t_dictionary* entry = dictionary_new();
        if (!entry)
            continue;
        // Each entry carries its own number, so unset slots can be left out: slots 1 and 4 give
        // two entries, numbered 1 and 4.
        dictionary_appendlong(entry, sym("number"), k);
        dictionary_appendatoms(entry, sym("data"), static_cast<long>(saved.size()), saved.data());
        atom a;
        atom_setobj(&a, entry);
        entries.push_back(a);
    }
    // With nothing to save, the key is left out of the dictionary altogether.
    if (entries.empty())
        return;
    t_atomarray* array = atomarray_new(static_cast<long>(entries.size()), entries.data());
    if (!array) {
        // Without the array nothing would own the entries, so they are freed here one by one.
        for (atom& a : entries)
            object_free(a.a_w.w_obj);
        return;
    }
    // The entries go with the array.
    atomarray_flags(array, atomarray_getflags(array) | ATOMARRAY_FLAG_OWNS_OBJECTS);
    dictionary_appendatomarray(d, sym("preset_data"), reinterpret_cast<object*>(array));
}

// Puts saved entries into their slots but leaves the box ids in the records and sets resolve, so
// run_pending_conversions can look the boxes up later. Slots not named in the array are left as
// they are. If a number comes twice, the later entry is set last.
t_kiv_err preset_data_set(t_preset* x, void*, long ac, atom* av)
{
    bool any = false;
    for (const SavedSlot& saved : saved_slots(ac, av, kMaxSlot)) {
        t_preobj* slot = slot_make(x, saved.number);
        if (!slot)
            continue;
        set_slot_atoms(slot, saved.atoms);
        slot->set = 1;
        x->resolve = 1;
        any = true;
    }
    if (any)
        jbox_redraw(&x->b);
    return 0;
}

void preset_read(t_preset* x, symbol* s, long ac, atom* av)
{
    // The file work is deferred, so this can return before anything has been read. do_read takes
    // its count as a short, hence the cast.
    defer(x, kiv::objects::as_method(&do_read), s, static_cast<short>(ac), av);
}

void preset_write(t_preset* x, symbol* s, long ac, atom* av)
{
    defer(x, kiv::objects::as_method(&do_write), s, static_cast<short>(ac), av);
}

}  // namespace kiv::controls::preset

// The hooks are copied, so the caller's struct needn't outlive the call. Null takes both dialogs
// away again.
void preset_set_ui_hooks(const t_preset_ui_hooks* hooks)
{
    kiv::controls::preset::s_dialogs = hooks ? *hooks : t_preset_ui_hooks{};
}
