// Operators that take an array apart: array.iter and array.foreach send its elements one by
// one; array.tolist sends them as one message, array.tosymbol and array.tostring as text.
#include <algorithm>
#include <climits>
#include <vector>

#include "arrays/array_op.h"
#include "arrays/array_ops.h"
#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "valueobj/array_box.h"
#include "valueobj/valueobj.h"

using kiv::objects::as_method;

namespace kiv::objects::arrays {
namespace {

// array.iter, array.foreach (mode 1): outlets element, or bang, element and index.

kivclass* s_iter = nullptr;

// Serves both names. The outlets are made from right to left, so array.foreach ends up with bang,
// element, index from the left.
void* iter_new(symbol* s, long, atom*)
{
    t_arrayop* x = op_alloc(s_iter, s);
    if (!x)
        return nullptr;
    arrayobj_setupobject_direct(x, 1, 0);
    x->mode = s == gensym("array.foreach") ? 1 : 0;
    if (x->mode == 1) {
        x->plain[2] = intout(x);
        x->plain[1] = outlet_new(x, nullptr);
        x->plain[0] = bangout(x);
    } else {
        x->plain[0] = outlet_new(x, nullptr);
    }
    add_atom_cache(x);
    return x;
}

void iter_bang(t_arrayop* x)
{
    FrameLock f(x, 1, 0);
    const long n = f.count(0);
    // Elements first, then the object retained for each (as an object atom, or none).
    atom* buffer = n > 0 ? cache_acquire(x, 2 * n) : nullptr;
    // An empty array ends here, so array.foreach sends no finishing bang for it.
    if (!buffer)
        return;
    for (long i = 0; i < n; ++i) {
        void* retained = nullptr;
        // The elements are made ready while the input is locked and sent after the unlock, so the
        // patch may change the array while they go out. With 3 elements, slots 0 to 2 hold the
        // elements and 3 to 5 what was retained for them.
        prep_element(f.atoms(0)[i], buffer + i, &retained);
        atom_setobj(buffer + n + i, retained);
    }
    f.unlock();
    const bool foreach = x->mode == 1;
    for (long i = 0; i < n; ++i) {
        // The index goes first, so it has arrived when the element does.
        if (foreach)
            outlet_int(x->plain[2], i);
        send_element(x->plain[foreach ? 1 : 0], buffer[i]);
        // The element has been sent by now, so its object is no longer needed.
        release_retained(buffer[n + i].a_w.w_obj);
    }
    if (foreach)
        outlet_bang(x->plain[0]);
    // Given back after the last send, as the loop reads from it until then.
    cache_release(x, buffer);
}

void iter_assist(t_arrayop* x, void*, long m, long a, char* s)
{
    if (x->mode == 1)
        assist_text(s, m, a, {"array in"}, {"bang when finished", "element value", "element index"});
    else
        assist_text(s, m, a, {"array in"}, {"iterated array elements"});
}

void iter_helpname(t_arrayop* x, char* s)
{
    helpname(s, x->mode == 1 ? "array.foreach" : "array.iter");
}

// array.tolist (mode 0), array.tosymbol (1), array.tostring (2).

struct t_tolist {
    t_arrayop op;        // flag: "flatten"; flag2: "prefersym"
    t_string* text;      // array.tostring: registered under text_name
    symbol* text_name;
};

kivclass* s_tolist = nullptr;

void* tolist_new(symbol* s, long ac, atom* av)
{
    auto x = static_cast<t_tolist*>(object_alloc(s_tolist));
    if (!x)
        return nullptr;
    x->op.created_as = s;
    arrayobj_setupobject_direct(x, 1, 0);
    x->op.plain[0] = outlet_new(x, nullptr);
    x->op.mode = s == gensym("array.tostring") ? 2 : s == gensym("array.tosymbol") ? 1 : 0;
    // Set before the attribute arguments are processed, so that a typed prefersym can turn it off.
    x->op.flag2 = 1;
    if (x->op.mode != 0) {
        // The text modes turn the whole array into a string and read neither attribute, so both
        // are hidden and disabled for them.
        for (const char* name : {"flatten", "prefersym"}) {
            object_attr_setinvisible(x, gensym(name), 1);
            object_attr_setdisabled(x, gensym(name), 1);
        }
    }
    // array.tostring sends its text by name, so it needs a registered string that lives as long as
    // the object.
    if (x->op.mode == 2)
        x->text = stringobj_register(string_new(""), &x->text_name);
    attr_args_process(x, static_cast<short>(ac), av);
    return x;
}

void tolist_free(t_tolist* x)
{
    if (x->text) {
        stringobj_unregister(x->text);
        stringobj_release(x->text);
    }
}

// Adds the elements, each made ready to leave; with flatten, nested arrays give their elements.
void add_flat(const atom* av, long ac, bool flatten, bool prefer_symbol, std::vector<atom>& out,
              std::vector<void*>& retained)
{
    for (long i = 0; i < ac; ++i) {
        atom a;
        void* held = nullptr;
        arrayobj_prep_atom_for_output(av + i, &a, &held, prefer_symbol ? 1 : 0);
        // Collected for the caller, which releases these objects once the list is sent.
        if (held)
            retained.push_back(held);
        // With flatten, 1 [2 [3]] 4 becomes 1 2 3 4: a nested array is replaced by its elements in
        // place, to any depth. The array itself stays in retained although it is not in out.
        if (flatten && held && object_classname(held) == gensym("atomarray")) {
            auto nested = static_cast<t_atomarray*>(held);
            atomarray_rdlock(nested);
            add_flat(nested->atoms, static_cast<long>(nested->count), flatten, prefer_symbol, out, retained);
            atomarray_rdunlock(nested);
            continue;
        }
        out.push_back(a);
    }
}

// Needs at least one atom, since av[0] decides the kind of message; tolist_bang checks for that.
void send_list(void* outlet, std::vector<atom>& av)
{
    // The message count is a short, so elements past SHRT_MAX are left out.
    const auto n = static_cast<short>(std::min<size_t>(av.size(), SHRT_MAX));
    if (n == 1) {
        send_element(outlet, av[0]);
    } else if (av[0].a_type == atomtype_long || av[0].a_type == atomtype_float) {
        // A number in front makes a list: 1 a 2 goes out as "list 1 a 2".
        outlet_list(outlet, gensym("list"), n, av.data());
    } else if (av[0].a_type == atomtype_symbol) {
        // A symbol in front becomes the message name: a 1 2 goes out as message a with the
        // arguments 1 2.
        outlet_anything(outlet, av[0].a_w.w_sym, static_cast<short>(n - 1), av.data() + 1);
    } else {
        outlet_anything(outlet, gensym("<unknown>"), n, av.data());
    }
}

void tolist_bang(t_tolist* x)
{
    FrameLock f(x, 1, 0);
    if (x->op.mode != 0) {
        auto text = static_cast<t_string*>(f.count(0) > 0 ? arrayobj_atomarray_stringify(f.in(0)) : nullptr);
        const char* chars = text ? string_getptr(text) : nullptr;
        // An empty text is not copied, so the registered string keeps what it held.
        if (chars && chars[0] && x->op.mode == 2 && x->text)
            string_clone_to_existing(text, x->text);
        symbol* word = chars && chars[0] && x->op.mode == 1 ? gensym(chars) : nullptr;
        // chars points into text, so this flag and the symbol above are worked out before text is
        // freed.
        const bool any = chars && chars[0];
        if (text)
            object_free(text);
        f.unlock();
        // An empty array or an empty text gets past both branches, and nothing is sent.
        if (word)
            outlet_anything(x->op.plain[0], word, 0, nullptr);
        else if (any && x->op.mode == 2)
            outlet_string(x->op.plain[0], x->text_name);
        return;
    }
    std::vector<atom> out;
    std::vector<void*> retained;
    add_flat(f.atoms(0), f.count(0), x->op.flag != 0, x->op.flag2 != 0, out, retained);
    // Unlocked before sending; out and retained hold what the send needs.
    f.unlock();
    if (!out.empty())
        send_list(x->op.plain[0], out);
    // Released after the send, because the atoms in out may refer to these objects.
    for (void* o : retained)
        object_release(o);
}

void tolist_assist(t_tolist* x, void*, long m, long a, char* s)
{
    static const char* const outs[] = {"list out", "symbol out", "string out"};
    // mode runs from 0 to 2 and picks the text for the name the object was created under.
    assist_text(s, m, a, {"array in"}, {outs[x->op.mode]});
}

void tolist_helpname(t_tolist* x, char* s)
{
    static const char* const names[] = {"array.tolist", "array.tosymbol", "array.tostring"};
    helpname(s, names[x->op.mode]);
}

}  // namespace

void iter_init()
{
    s_iter = op_class("array.iter", as_method(iter_new), nullptr, sizeof(t_arrayop), 1, 0, as_method(iter_bang),
                      as_method(iter_assist), atomtype_gimme);
    class_addmethod(s_iter, as_method(iter_helpname), "helpname", atomtype_cant, 0);
    // The alias shares the class; iter_new tells the two apart by the name it is called with.
    op_register(s_iter, {"array.foreach"});
}

void tolist_init()
{
    s_tolist = op_class("array.tolist", as_method(tolist_new), as_method(tolist_free), sizeof(t_tolist), 1, 0,
                        as_method(tolist_bang), as_method(tolist_assist), atomtype_gimme);
    // The offset is taken within t_arrayop and also fits t_tolist, because op is its first member.
    // Moving op would break both attributes.
    add_offset_attr(s_tolist, "flatten", "char", 0, nullptr, nullptr, offsetof(t_arrayop, flag),
                    {{"style", "onoff"}, {"label", "Flatten subarrays"}, {"default", "0"}});
    add_offset_attr(s_tolist, "prefersym", "char", 0, nullptr, nullptr, offsetof(t_arrayop, flag2),
                    {{"style", "onoff"}, {"label", "Output strings as symbols if possible"}, {"default", "1"}});
    class_addmethod(s_tolist, as_method(tolist_helpname), "helpname", atomtype_cant, 0);
    op_register(s_tolist, {"array.tosymbol", "array.tostring"});
}

}  // namespace kiv::objects::arrays
