// The array box and "arraywrap": creation, the shared array behind the name, value input,
// sending, and the messages that edit the contents.
#include "valueobj/array_box.h"

#include <cstddef>
#include <cstdio>
#include <vector>

#include "atoms/atomarray_internal.h"
#include "boxes/box_common.h"
#include "common/method_attr.h"
#include "common/method_cast.h"
#include "valueobj/atom_cache.h"
#include "valueobj/value_box_common.h"
#include "valueobj/value_frame.h"
#include "valueobj/valueobj.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Keeps an array of atoms behind a name, either as a box with inlets and outlets or as
// "arraywrap", a class without them whose methods hand back a result atom. Both use t_arrayobj,
// the same constructor and the same editing functions; make_class decides which methods each gets.
// setattr_name attaches the shared array to the instance, so it has to run before contents are
// set. Value input and "clear" change the array and then report through arrayobj_changed, and the
// box sends the array's name and not its contents.
struct ArraySyms {
    symbol* name = gensym("name");
    symbol* size = gensym("size");
    symbol* modified = gensym("modified");
    symbol* arraywrap = gensym("arraywrap");
    symbol* get = gensym("get");
    symbol* list = gensym("list");
    symbol* setatoms_cache = gensym("atomcache_setatoms");
};

const ArraySyms& array_syms()
{
    // Built at the first call, so the symbols are not looked up during static initialisation.
    static const ArraySyms k;
    return k;
}

kivclass* s_array_class = nullptr;
kivclass* s_arraywrap_class = nullptr;

constexpr long kAtomsFlags = ATOMARRAY_FLAG_OWNS_OBJECTS | ATOMARRAY_FLAG_LOCKED;

bool is_wrap(t_arrayobj* x)
{
    return object_class(x) == s_arraywrap_class;
}

void send_array(t_arrayobj* x)
{
    // Instances of arraywrap never get this outlet, so the check lets both kinds share the code.
    if (x->array_outlet)
        outlet_array(x->array_outlet, x->name);
}

// Also passed to value_box_rename as the way to make an array, so the flags set here apply to
// arrays made there too.
t_atomarray* new_array()
{
    t_atomarray* made = atomarray_new(0, nullptr);
    if (made)
        atomarray_flags(made, kAtomsFlags);
    return made;
}

t_kiv_err setattr_name(t_arrayobj* x, void*, long ac, atom* av)
{
    // Anything but a leading symbol is passed on as a null name.
    symbol* name = ac > 0 && av && av[0].a_type == atomtype_symbol ? av[0].a_w.w_sym : nullptr;
    // Setting the current name again returns early, so the array is kept and no change is
    // reported.
    if (name && name == x->name)
        return 0;
    if (!kiv::objects::value_box_rename(x->array, x->name, name, arrayobj_findregistered_retain, new_array,
                                        arrayobj_register))
        return -1;
    kiv::objects::arrayobj_changed(x);
    return 0;
}

t_kiv_err getattr_size(t_arrayobj* x, void*, long* ac, atom** av)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0)
        return -1;
    // An instance without an array reports a size of 0. The "length" attribute of arraywrap is
    // answered here too.
    atom_setlong(*av, x->array ? atomarray_getsize(x->array) : 0);
    return 0;
}

long arrayobj_atomproc(t_arrayobj* x, long ac, atom* av, long)
{
    if (!x->array)
        return 0;
    // The array receives clones, so the incoming atoms stay with the sender.
    atomarray_setatoms_clone(x->array, ac, av);
    kiv::objects::arrayobj_changed(x);
    // A value at the right inlet only sets.
    if (!is_wrap(x) && proxy_getinlet(x) != 1)
        send_array(x);
    return 0;
}

void arrayobj_bang(t_arrayobj* x)
{
    send_array(x);
}

void arrayobj_atoms(t_arrayobj* x)
{
    long ac = 0;
    atom* av = nullptr;
    std::vector<kiv::objects::named_copy> references;
    // cloneatoms_reducing fills a separate block and lists the nested values it named for the
    // message. Both are used only after this check and are given up at the end, once the message
    // has gone out.
    if (kiv::objects::cloneatoms_reducing(x->array, &ac, &av, &references) != 0 || !av)
        return;
    if (ac > 0) {
        // A leading symbol becomes the selector, several atoms go out as a list, and a single
        // number goes out as an int or float. A single atom of another type sends nothing.
        void* out = x->atoms_outlet;
        if (av[0].a_type == atomtype_symbol)
            outlet_anything(out, av[0].a_w.w_sym, static_cast<short>(ac - 1), av + 1);
        else if (ac > 1)
            outlet_list(out, array_syms().list, static_cast<short>(ac), av);
        else if (av[0].a_type == atomtype_long)
            outlet_int(out, av[0].a_w.w_long);
        else if (av[0].a_type == atomtype_float)
            outlet_float(out, av[0].a_w.w_float);
    }
    // The nested values were registered for this message only; symbols of the array that
    // merely read like references are not among them. Each reference goes back to its value,
    // whatever holds the name by now.
    for (const kiv::objects::named_copy& r : references)
        object_release(r.value);
    sysmem_freeptr(av);
}

void arrayobj_clear(t_arrayobj* x)
{
    if (!x->array)
        return;
    atomarray_dispose(x->array);
    // The notice follows the change, so a listener that asks for the size gets the new one.
    kiv::objects::arrayobj_changed(x);
}

void arrayobj_shrink(t_arrayobj* x)
{
    if (x->array)
        atomarray_shrink(x->array);
}

// Grows the capacity under the array's write lock: readers of other threads never see the
// block move under them.
void arrayobj_reserve(t_arrayobj* x, t_atom_long n)
{
    if (!x->array)
        return;
    atomarray_wrlock(x->array);
    // Only a request above both the element count and the capacity reallocates: with a capacity of
    // 16, asking for 10 leaves the block alone.
    if (n > x->array->count && static_cast<t_atom_ulong>(n) > x->array->capacity)
        kiv::atomarrays::realloc_nolock(x->array, n, false, true);
    atomarray_wrunlock(x->array);
}

void arrayobj_prepend(t_arrayobj* x, symbol*, long ac, atom* av)
{
    // The last argument picks the end: true adds in front, false behind.
    kiv::objects::arrayobj_add(x, ac, av, true);
}

void arrayobj_append(t_arrayobj* x, symbol*, long ac, atom* av)
{
    kiv::objects::arrayobj_add(x, ac, av, false);
}

void arrayobj_delete_msg(t_arrayobj* x, symbol*, long ac, atom* av)
{
    // The first atom says what to delete; an empty message does nothing.
    if (ac > 0)
        kiv::objects::arrayobj_delete(x, av);
}

void arrayobj_insert_msg(t_arrayobj* x, symbol*, long ac, atom* av)
{
    kiv::objects::arrayobj_insert(x, ac, av);
}

void arrayobj_replace_msg(t_arrayobj* x, symbol*, long ac, atom* av)
{
    kiv::objects::arrayobj_replace(x, ac, av);
}

void arrayobj_get_msg(t_arrayobj* x, symbol*, long ac, atom* av)
{
    if (ac <= 0)
        return;
    atom element{};
    atom reply[2];
    // The reply starts with the atom that was asked for, so the receiver can match answer to
    // question. If the lookup fails or finds an empty element, that atom is the whole reply.
    reply[0] = av[0];
    long n = 1;
    void* retained = nullptr;
    if (kiv::objects::arrayobj_get(x, av, &element) == 0) {
        if (element.a_type != atomtype_none) {
            // The output atom may depend on an object handed back in retained, which is therefore
            // released only after the reply has been sent.
            arrayobj_prep_atom_for_output(&element, &reply[1], &retained, 0);
            n = 2;
        }
        // arrayobj_get leaves a reference to an object element with the caller. It is given back
        // here, once the output atom has been prepared.
        if (element.a_type == atomtype_object && element.a_w.w_obj)
            object_release(element.a_w.w_obj);
    }
    object_obex_dumpout(x, array_syms().get, n, reply);
    if (retained)
        object_release(retained);
}

t_kiv_err arrayobj_getvalueof(t_arrayobj* x, long* ac, atom** av)
{
    char alloc = 0;
    if (t_kiv_err err = atom_alloc(ac, av, &alloc))
        return err;
    // The array itself is handed out and not a copy; arrayobj_setvalueof accepts such an atom and
    // copies its contents.
    atom_setobj(*av, x->array);
    return KIV_ERR_NONE;
}

t_kiv_err arrayobj_setvalueof(t_arrayobj* x, long ac, atom* av)
{
    if (!x->array || ac <= 0 || !av)
        return KIV_ERR_GENERIC;
    // A single atomarray object is taken as the new contents; any other value is turned into text
    // and parsed below.
    if (ac == 1 && av[0].a_type == atomtype_object && av[0].a_w.w_obj &&
        object_classname(av[0].a_w.w_obj) == gensym("atomarray")) {
        auto src = static_cast<t_atomarray*>(av[0].a_w.w_obj);
        // The box's own array is its own value already; another is copied under its read lock,
        // the box's array keeping its flags. It is held meanwhile: it may be an element of the
        // box's array, freed as the contents are replaced.
        if (src != x->array) {
            object_retain(src);
            atomarray_rdlock(src);
            atomarray_setatoms_clone(x->array, static_cast<long>(src->count), src->atoms);
            atomarray_rdunlock(src);
            object_release(src);
        }
        send_array(x);
        return KIV_ERR_NONE;
    }
    long size = 0;
    char* text = nullptr;
    if (atom_gettext(ac, av, &size, &text, 386) != 0 || !text)
        return KIV_ERR_GENERIC;
    // The atoms are first joined to a text and parsed as an array description. The string object
    // serves only as the parser's input and is freed afterwards.
    t_string* str = string_new(text);
    sysmem_freeptr(text);
    atom a;
    atom_setobj(&a, str);
    const t_kiv_err err = arrayobj_parse_impl(x, &a, 0);
    object_free(str);
    // Text that does not parse is no error: the original atoms become the contents as a list, and
    // the caller still gets success.
    if (err != 0)
        arrayobj_setatoms(x, nullptr, ac, av, ARRAYOBJ_KIND_LIST);
    return KIV_ERR_NONE;
}

void arrayobj_assist(t_arrayobj*, void*, long m, long a, char* s)
{
    kiv::objects::value_box_assist(m, a, s, {"messages in", "set array value, messages in"},
                                   {"arrayobj out", "atoms out", "dumpout"});
}

// Value methods of "arraywrap": arguments in, one result atom out.
t_kiv_err wrap_clear(t_arrayobj* x, symbol*, long, atom*, atom*)
{
    arrayobj_clear(x);
    return 0;
}

t_kiv_err wrap_get(t_arrayobj* x, symbol*, long, atom*, atom* rv)
{
    if (!x->array)
        return -1;
    // The caller gets the array itself, so later edits show through the returned atom.
    atom_setobj(rv, x->array);
    return 0;
}

t_kiv_err wrap_set(t_arrayobj* x, symbol*, long ac, atom* av, atom*)
{
    return arrayobj_setatoms(x, nullptr, ac, av, ARRAYOBJ_KIND_LIST);
}

t_kiv_err wrap_at(t_arrayobj* x, symbol*, long ac, atom* av, atom* rv)
{
    // The index must be a number; a missing or other argument fails before the array is touched.
    if (!x->array || ac < 1 || (av[0].a_type != atomtype_long && av[0].a_type != atomtype_float))
        return -1;
    const t_atom_long i = atom_getlong(av);
    // A negative index is turned down here, and a failed lookup in the array gives the same -1.
    return i >= 0 && atomarray_getindex(x->array, static_cast<long>(i), rv) == 0 ? 0 : -1;
}

// An editing message as a value method: no result, 0.
template <void (*Edit)(t_arrayobj*, symbol*, long, atom*)>
t_kiv_err wrap_edit(t_arrayobj* x, symbol*, long ac, atom* av, atom*)
{
    // The editing messages ignore their selector, so null will do. They return nothing, so the
    // method reports 0 even when the edit changed nothing.
    Edit(x, nullptr, ac, av);
    return 0;
}

t_kiv_err wrap_stringify(t_arrayobj* x, symbol*, long, atom*, atom* rv)
{
    // The text comes back as an object in the result atom; without one the method fails and rv
    // stays untouched.
    void* text = arrayobj_atomarray_stringify(x->array);
    if (!text)
        return -1;
    atom_setobj(rv, text);
    return 0;
}

t_kiv_err wrap_parse(t_arrayobj* x, symbol*, long ac, atom* av, atom*)
{
    atom none{};
    // Called without arguments, it gives the parser an empty atom, so the parser never gets a null
    // pointer.
    return arrayobj_parse_impl(x, ac > 0 ? av : &none, 1);
}

void* arrayobj_new(symbol* s, long ac, atom* av)
{
    // Both classes share this constructor, and the name it was called with picks the class.
    const bool wrap = s == array_syms().arraywrap;
    // Counts the arguments in front of the first attribute; those become the contents, the
    // attributes are handled separately.
    const long leading = attr_args_offset(static_cast<short>(ac), av);
    auto x = static_cast<t_arrayobj*>(object_alloc(wrap ? s_arraywrap_class : s_array_class));
    if (!x)
        return nullptr;
    attr_args_process(x, static_cast<short>(ac), av);
    // A name attribute has attached an array by now. Without one, a unique name is set through the
    // same setter, so the array is still registered under a name.
    if (!x->array) {
        atom unique;
        atom_setsym(&unique, symbol_unique());
        setattr_name(x, nullptr, 1, &unique);
    }
    object_obex_store(x, array_syms().setatoms_cache, kiv::objects::atom_cache_new());
    // Contents come after the naming, because there is no array to fill before it.
    if (leading > 0)
        arrayobj_setatoms(x, nullptr, leading, av, ARRAYOBJ_KIND_ANYTHING);
    // Only the box gets its proxy inlet and outlets; in arraywrap these fields stay unset.
    if (!wrap)
        kiv::objects::value_box_io(x, &x->atoms_outlet, &x->array_outlet, &x->proxy);
    return x;
}

void arrayobj_free(t_arrayobj* x)
{
    kiv::objects::value_box_free(x->array, x->proxy);
}

kivclass* make_class(const char* name, bool wrap)
{
    kivclass* c = class_new(name, as_method(arrayobj_new), as_method(arrayobj_free), sizeof(t_arrayobj), nullptr,
                            atomtype_gimme, 0);
    arrayobj_setupclass(c, 0, 0, 0);
    add_method(c, arrayobj_atomproc, "atomproc", atomtype_cant);
    add_method(c, arrayobj_getvalueof, "getvalueof", atomtype_cant);
    add_method(c, arrayobj_setvalueof, "setvalueof", atomtype_cant);
    kiv::objects::add_offset_attr(c, "name", "symbol", 0, nullptr, as_method(setattr_name),
                                  offsetof(t_arrayobj, name), {{"label", "Array Name"}});
    kiv::objects::add_offset_attr(c, "size", "long", 0x202, as_method(getattr_size), nullptr, 0, {});
    // The wrap branch returns early, so arraywrap has none of the messages added below it, such as
    // "bang" or "atoms"; its editing goes through the value methods.
    if (wrap) {
        kiv::objects::add_value_methods<t_arrayobj>(c, {
            {"clear", wrap_clear, false},
            {"get", wrap_get, true},
            {"set", wrap_set, true},
            {"at", wrap_at, true},
            {"prepend", wrap_edit<arrayobj_prepend>, true},
            {"append", wrap_edit<arrayobj_append>, true},
            {"delete", wrap_edit<arrayobj_delete_msg>, false},
            {"insert", wrap_edit<arrayobj_insert_msg>, true},
            {"replace", wrap_edit<arrayobj_replace_msg>, true},
            {"stringify", wrap_stringify, false},
            {"parse", wrap_parse, true},
        });
        kiv::objects::add_offset_attr(c, "length", "long", 0x202, as_method(getattr_size), nullptr, 0,
                                      {{"alias", "size"}});
        // This class goes into the "nobox" name space, so it is not found among the boxes.
        c->flags |= CLASS_FLAG_PACKAGES;
        class_register(gensym("nobox"), c);
        return c;
    }
    add_method(c, arrayobj_bang, "bang");
    add_method(c, arrayobj_atoms, "atoms");
    add_method(c, arrayobj_clear, "clear");
    add_method(c, arrayobj_shrink, "shrink");
    add_method(c, arrayobj_reserve, "reserve", atomtype_long);
    add_method(c, arrayobj_prepend, "prepend", atomtype_gimme);
    add_method(c, arrayobj_append, "append", atomtype_gimme);
    add_method(c, arrayobj_delete_msg, "delete", atomtype_gimme);
    add_method(c, arrayobj_insert_msg, "insert", atomtype_gimme);
    add_method(c, arrayobj_replace_msg, "replace", atomtype_gimme);
    add_method(c, arrayobj_get_msg, "get", atomtype_gimme);
    add_method(c, object_obex_dumpout, "dumpout", atomtype_cant);
    add_method(c, arrayobj_assist, "assist", atomtype_cant);
    class_register(gensym("box"), c);
    return c;
}

}  // namespace

namespace kiv::objects {

void arrayobj_changed(t_arrayobj* x)
{
    // The size attribute is touched on every change, even one that keeps the element count.
    object_attr_touch(x, array_syms().size);
    object_notify(x, array_syms().modified, nullptr);
}

void array_box_init()
{
    // The static initialiser makes both classes once, however often this is called.
    static const bool done = [] {
        s_array_class = make_class("array", false);
        s_arraywrap_class = make_class("arraywrap", true);
        return true;
    }();
    (void)done;
}

}  // namespace kiv::objects

extern "C" {

t_atomarray* arraywrap_value(void* x)
{
    // The class pointer is null until array_box_init has run, and the object is tested for
    // validity before its class is asked for.
    if (!x || !s_arraywrap_class || object_isnogood(x) || object_class(x) != s_arraywrap_class)
        return nullptr;
    // The pointer is returned without adding a reference, so the array stays with the instance.
    return static_cast<t_arrayobj*>(x)->array;
}

}  // extern "C"
