// array.push, array.unshift, array.pop and array.shift: a stored array that grows at one end
// with what the left inlet brings, or gives up its last or first element on each "bang"; an
// array at the right inlet replaces it at the next computation.
#include <algorithm>
#include <vector>

#include "arrays/array_op.h"
#include "arrays/array_ops.h"
#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "valueobj/value_atoms.h"

using kiv::objects::as_method;

namespace kiv::objects::arrays {
namespace {

enum PushMode : long { kPush = 0, kPop = 1, kUnshift = 2, kShift = 3 };

struct t_push {
    object ob;
    long mode;
    char wrapmode;
    char right_changed;  // an array at the right inlet waits to replace the stored one
    char clear_left;     // applying it empties the left inlet first
    char left_arrived;   // the left inlet brought data since the last computation
    void* element_out;   // pop and shift
    void* empty_out;     // pop and shift: "bang" when nothing could be taken
};

kivclass* s_push = nullptr;

bool takes(const t_push* x)
{
    return x->mode == kPop || x->mode == kShift;
}

void* push_new(symbol* s, long ac, atom* av)
{
    auto x = static_cast<t_push*>(object_alloc(s_push));
    if (!x)
        return nullptr;
    x->mode = s == gensym("array.pop")       ? kPop
              : s == gensym("array.unshift") ? kUnshift
              : s == gensym("array.shift")   ? kShift
                                             : kPush;
    arrayobj_setupobject_direct(x, 2, 1);
    if (takes(x)) {
        x->element_out = outlet_new(x, nullptr);
        x->empty_out = bangout(x);
        object_attr_setinvisible(x, gensym("wrapmode"), 1);
        object_attr_setdisabled(x, gensym("wrapmode"), 1);
    }
    add_atom_cache(x);
    attr_args_process(x, static_cast<short>(ac), av);
    return x;
}

// Stores the atoms in the inlet they came through, wrapped into one nested array when asked.
long push_store(t_push* x, long ac, atom* av)
{
    return x->wrapmode ? store_wrapped(x, ac, av) : arrayobj_atomproc_default_impl(x, ac, av, 0, 1);
}

long push_atomproc(t_push* x, long ac, atom* av, long)
{
    const bool right = proxy_getinlet(x) == 1;
    arrayobj_lock_direct(x, nullptr, 0, 0);
    x->right_changed = right ? 1 : x->right_changed;
    x->clear_left = right ? 1 : 0;
    x->left_arrived = right ? 0 : 1;
    arrayobj_unlock(x, nullptr);
    if (!right && x->mode == kPop) {
        object_warn(&x->ob, "only accepts bang or 'clear' in left inlet");
        return 0;
    }
    if (!right && x->mode == kShift)
        return 0;
    return push_store(x, ac, av);
}

// The stored array becomes the right inlet's atoms, named values among them resolved into
// copies of their own.
void apply_right(t_push* x, const FrameLock& f)
{
    const long n = f.count(1);
    atom* buffer = cache_acquire(x, n);
    if (!buffer)
        return;
    const long m = dictobj_convertatoms_impl(n, f.atoms(1), buffer, 1);
    set_value(f.out(0), m, buffer);
    // The copies were made for the stored array, which now holds its own references.
    std::vector<void*> given;
    for (long i = 0; i < n; ++i)
        if (f.atoms(1)[i].a_type == atomtype_object)
            given.push_back(f.atoms(1)[i].a_w.w_obj);
    std::vector<void*> copies;
    for (long i = 0; i < m; ++i) {
        void* o = buffer[i].a_type == atomtype_object ? buffer[i].a_w.w_obj : nullptr;
        if (o && std::find(given.begin(), given.end(), o) == given.end() &&
            std::find(copies.begin(), copies.end(), o) == copies.end())
            copies.push_back(o);
    }
    for (void* o : copies)
        object_release(o);
    cache_release(x, buffer);
}

void push_bang(t_push* x)
{
    atom taken{};
    bool took = false;
    {
        FrameLock f(x, 2, 1);
        t_atomarray* stored = f.out(0);
        bool left_emptied = false;
        if (x->right_changed) {
            if (x->clear_left) {
                atomarray_dispose_nolock(f.in(0));
                x->clear_left = 0;
                x->left_arrived = 0;
                left_emptied = true;
            }
            apply_right(x, f);
            x->right_changed = 0;
        }
        std::vector<atom> now(stored->atoms, stored->atoms + stored->count);
        bool changed = false;
        if (takes(x) && !now.empty()) {
            const auto at = x->mode == kPop ? now.end() - 1 : now.begin();
            taken = *at;
            now.erase(at);
            // Held past the stored array's letting go, until sent.
            if (taken.a_type == atomtype_object && taken.a_w.w_obj)
                object_retain(taken.a_w.w_obj);
            took = changed = true;
        }
        if ((x->mode == kPush || x->mode == kUnshift) && x->left_arrived) {
            now.insert(x->mode == kPush ? now.end() : now.begin(), f.atoms(0), f.atoms(0) + f.count(0));
            changed = true;
        }
        if (changed)
            set_value(stored, static_cast<long>(now.size()), now.data());
        if (!left_emptied) {
            atomarray_dispose_nolock(f.in(0));
            x->clear_left = 0;
            x->left_arrived = 0;
        }
    }
    arrayobj_outlets_send(x);
    if (!takes(x))
        return;
    if (!took) {
        outlet_bang(x->empty_out);
        return;
    }
    outlet_atoms_ext(x->element_out, 1, &taken, 1);
    if (taken.a_type == atomtype_object && taken.a_w.w_obj)
        object_release(taken.a_w.w_obj);
}

void push_clear(t_push* x)
{
    arrayobj_lock_direct(x, nullptr, 0, 0);
    if (t_arrayobj_inlet* in = arrayobj_inlet_nth(x, 1))
        atomarray_dispose(in->value);
    if (t_arrayobj_outlet* out = arrayobj_outlet_nth(x, 0))
        atomarray_dispose(out->value);
    x->right_changed = 1;
    x->clear_left = 1;
    x->left_arrived = 0;
    arrayobj_unlock(x, nullptr);
}

const char* const kPushNames[] = {"array.push", "array.pop", "array.unshift", "array.shift"};

void push_assist(t_push* x, void*, long m, long a, char* s)
{
    switch (x->mode) {
    case kPop:
        assist_text(s, m, a, {"bang, 'clear' in", "array in"},
                    {"array is empty bang", "popped element", "popped array out"});
        break;
    case kShift:
        assist_text(s, m, a, {"bang, 'clear' in", "array in"},
                    {"array is empty bang", "shifted element", "shifted array out"});
        break;
    case kUnshift:
        assist_text(s, m, a, {"array in", "array in"}, {"unshifted array out"});
        break;
    default:
        assist_text(s, m, a, {"array in", "array in"}, {"pushed array out"});
        break;
    }
}

void push_helpname(t_push* x, char* s)
{
    helpname(s, kPushNames[x->mode]);
}

}  // namespace

void push_init()
{
    s_push = op_class("array.push", as_method(push_new), nullptr, sizeof(t_push), 2, 1, as_method(push_bang),
                      as_method(push_assist), atomtype_gimme);
    class_addmethod(s_push, as_method(push_clear), "clear", 0);
    class_addmethod(s_push, as_method(push_atomproc), "atomproc", atomtype_cant, 0);
    class_addmethod(s_push, as_method(push_helpname), "helpname", atomtype_cant, 0);
    add_offset_attr(s_push, "wrapmode", "char", 0, nullptr, nullptr, offsetof(t_push, wrapmode),
                    {{"style", "onoff"}, {"label", "Wrap elements in array"}, {"default", "0"}});
    op_register(s_push, {"array.pop", "array.shift", "array.unshift"});
}

}  // namespace kiv::objects::arrays
