// array.map replaces every element by the patch's answer; array.reduce folds the array into
// one value through the patch. Each element goes out with its index (and, for reduce, the value
// accumulated so far); any message at the right inlet is the answer.
#include <vector>

#include "arrays/array_op.h"
#include "arrays/array_ops.h"
#include "arrays/asking.h"
#include "boxes/box_common.h"
#include "common/method_cast.h"

using kiv::objects::as_method;

namespace kiv::objects::arrays {
namespace {

struct t_map {
    t_arrayop op;  // plain: reduced, accumulated, element, index (reduce); element, index (map)
    Asking run;
    std::vector<atom>* results;  // map: one per element, objects owned
    atom answer;                 // type 0 while none; the accumulator of reduce
    atom previous;               // reduce: the accumulator before the current answer
    atom initial;                // reduce: "initial", objects owned
    char reduce;
    void* proxy;
};

kivclass* s_map = nullptr;
kivclass* s_reduce = nullptr;

void free_atom(atom& a)
{
    if (a.a_type == atomtype_object && a.a_w.w_obj)
        object_free(a.a_w.w_obj);
    a = atom{};
}

// One atom for the message: several atoms (or none) become a new array of copies; a value
// message naming nothing registered becomes an array holding its word; a value object a copy.
atom single_atom(long ac, const atom* av, long kind)
{
    atom out{};
    const bool value_message =
        kind == ARRAYOBJ_KIND_DICTIONARY || kind == ARRAYOBJ_KIND_ARRAY || kind == ARRAYOBJ_KIND_STRING;
    if (ac == 1 && av[0].a_type == atomtype_object) {
        atom_setobj(&out, av[0].a_w.w_obj ? object_clone(av[0].a_w.w_obj) : nullptr);
        return out;
    }
    if (ac == 1 && !value_message)
        return av[0];
    t_atomarray* a = atomarray_new(0, nullptr);
    if (!a)
        return out;
    atomarray_flags(a, ATOMARRAY_FLAG_OWNS_OBJECTS);
    if (ac > 0)
        atomarray_setatoms_clone(a, ac, av);
    atom_setobj(&out, a);
    return out;
}

t_kiv_err initial_set(t_map* x, void*, long ac, atom* av)
{
    atom value = ac > 0 ? single_atom(ac, av, ARRAYOBJ_KIND_LIST) : atom{};
    if (value.a_type == 0)
        atom_setlong(&value, 0);
    systhread_mutex_lock(x->run.mutex);
    free_atom(x->initial);
    x->initial = value;
    systhread_mutex_unlock(x->run.mutex);
    return 0;
}

t_kiv_err initial_get(t_map* x, void*, long* ac, atom** av)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0)
        return -1;
    systhread_mutex_lock(x->run.mutex);
    **av = x->initial;
    systhread_mutex_unlock(x->run.mutex);
    return 0;
}

void* map_new(symbol* s, long ac, atom* av)
{
    const bool reduce = s == gensym("array.reduce");
    auto x = static_cast<t_map*>(object_alloc(reduce ? s_reduce : s_map));
    if (!x)
        return nullptr;
    x->op.created_as = s;
    x->reduce = reduce ? 1 : 0;
    x->proxy = proxy_new(x, 1, nullptr);
    if (reduce) {
        arrayobj_setupobject_direct(x, 1, 0);
        x->op.plain[3] = intout(x);
        x->op.plain[2] = outlet_new(x, nullptr);
        x->op.plain[1] = outlet_new(x, nullptr);
        x->op.plain[0] = outlet_new(x, nullptr);
    } else {
        x->op.plain[3] = intout(x);
        x->op.plain[2] = outlet_new(x, nullptr);
        arrayobj_setupobject_direct(x, 1, 1);
    }
    asking_init(x->run);
    x->results = new std::vector<atom>();
    atom_setlong(&x->initial, 0);
    attr_args_process(x, static_cast<short>(ac), av);
    return x;
}

void drop(t_map* x)
{
    asking_drop(x->run);
    for (atom& a : *x->results)
        free_atom(a);
    x->results->clear();
    free_atom(x->answer);
    free_atom(x->previous);
}

void map_free(t_map* x)
{
    drop(x);
    asking_free(x->run);
    free_atom(x->initial);
    delete x->results;
    if (x->proxy)
        object_free(x->proxy);
}

// The result of the whole run, sent with the mutex released.
void conclude(t_map* x)
{
    if (!x->reduce) {
        {
            FrameLock f(x, 0, 1);
            set_value(f.out(0), static_cast<long>(x->results->size()), x->results->data());
        }
        drop(x);
        asking_unlocked(x->run, [x] { arrayobj_outlets_send(x); });
        return;
    }
    atom result = x->answer;
    x->answer = atom{};
    drop(x);
    if (result.a_type != 0)
        asking_unlocked(x->run, [x, &result] { outlet_atoms_ext(x->op.plain[0], 1, &result, 1); });
    free_atom(result);
}

// After the element is sent: the accumulated value (reduce), "initial" before the first answer.
void send_accumulated(t_map* x, const atom& accumulated, const atom& initial)
{
    if (accumulated.a_type == 0) {
        atom a = initial;
        outlet_atoms(x->op.plain[1], 1, &a);
        return;
    }
    atom a;
    void* held = nullptr;
    prep_element(accumulated, &a, &held);
    send_element(x->op.plain[1], a);
    release_retained(held);
}

// The answer for the current element is taken: map keeps it as the element's result.
void take_answer(t_map* x)
{
    if (!x->reduce) {
        (*x->results)[static_cast<size_t>(x->run.index)] = x->answer;
        x->answer = atom{};
    }
    ++x->run.index;
}

// Asks about the elements from the current one on, until one waits for its answer.
void proceed(t_map* x)
{
    while (x->run.copy) {
        if (x->run.index >= asking_count(x->run)) {
            conclude(x);
            return;
        }
        bool sent = false;
        if (x->reduce) {
            free_atom(x->previous);
            x->previous = x->answer;
            x->answer = atom{};
            // The accumulator and "initial" stay alive during the send: the answer replaces
            // the accumulator only after it.
            const atom accumulated = x->previous;
            const atom initial = x->initial;
            void* held[2] = {};
            for (int i = 0; i < 2; ++i) {
                const atom& a = i == 0 ? accumulated : initial;
                if (a.a_type == atomtype_object && a.a_w.w_obj) {
                    object_retain(a.a_w.w_obj);
                    held[i] = a.a_w.w_obj;
                }
            }
            sent = asking_send(x->run, x->op.plain[3], x->op.plain[2],
                               [x, accumulated, initial] { send_accumulated(x, accumulated, initial); });
            release_retained(held[0]);
            release_retained(held[1]);
            if (sent)
                free_atom(x->previous);
        } else {
            x->answer = atom{};
            sent = asking_send(x->run, x->op.plain[3], x->op.plain[2]);
        }
        if (!sent || x->answer.a_type == 0)
            return;  // overtaken, or waits for the answer
        take_answer(x);
    }
}

void map_bang(t_map* x)
{
    systhread_mutex_lock(x->run.mutex);
    drop(x);
    {
        FrameLock f(x, 1, 0);
        if (asking_start(x->run, f.count(0), f.atoms(0)) && !x->reduce)
            x->results->assign(static_cast<size_t>(asking_count(x->run)), atom{});
    }
    proceed(x);
    systhread_mutex_unlock(x->run.mutex);
}

long map_atomproc(t_map* x, long ac, atom* av, long kind)
{
    if (proxy_getinlet(x) != 1)
        return arrayobj_atomproc_default(x, ac, av, kind);
    systhread_mutex_lock(x->run.mutex);
    if (x->answer.a_type == 0) {
        atom answer = single_atom(ac, av, kind);
        if (x->run.copy || x->reduce) {
            x->answer = answer;
            if (x->run.copy && !x->run.inside) {
                take_answer(x);
                proceed(x);
            }
        } else {
            free_atom(answer);
        }
    }
    systhread_mutex_unlock(x->run.mutex);
    return 0;
}

void map_cancel(t_map* x)
{
    systhread_mutex_lock(x->run.mutex);
    drop(x);
    systhread_mutex_unlock(x->run.mutex);
}

void map_assist(t_map* x, void*, long m, long a, char* s)
{
    if (x->reduce)
        assist_text(s, m, a, {"array in", "reduce response"},
                    {"reduced value out", "accumulated value", "element value", "element index"});
    else
        assist_text(s, m, a, {"array in", "map response"}, {"mapped array out", "element value", "element index"});
}

kivclass* map_class(const char* name, long outcount)
{
    kivclass* c = op_class(name, as_method(map_new), as_method(map_free), sizeof(t_map), 1, outcount,
                           as_method(map_bang), as_method(map_assist), atomtype_gimme);
    class_addmethod(c, as_method(map_atomproc), "atomproc", atomtype_cant, 0);
    class_addmethod(c, as_method(map_cancel), "cancel", 0);
    return c;
}

}  // namespace

void map_init()
{
    s_map = map_class("array.map", 1);
    op_register(s_map, {});
    s_reduce = map_class("array.reduce", 0);
    add_offset_attr(s_reduce, "initial", "atom", 0, as_method(initial_get), as_method(initial_set), 0,
                    {{"label", "Initial Accumulator Value"}, {"default", "0"}});
    op_register(s_reduce, {});
}

}  // namespace kiv::objects::arrays
