// array.sort: a bottom-up merge sort that asks the patch about every comparison and can wait
// for the answer at any of them, or that orders numbers and texts by itself ("simple").
#include <algorithm>
#include <cstring>
#include <vector>

#include "arrays/array_op.h"
#include "arrays/array_ops.h"
#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "kiv/translate.h"

using kiv::objects::as_method;

namespace kiv::objects::arrays {
namespace {

enum : long { kInteractive = 0, kAscending = 1, kDescending = 2 };

// One sort in progress: the merge passes over positions in a private copy of the input.
struct Sort {
    t_atomarray* copy = nullptr;  // owns clones of the input's objects
    std::vector<long> list;       // order at the start of the pass
    std::vector<long> merged;     // order made so far in the pass
    size_t run = 1;
    size_t p = 0, q = 0, psize = 0, qsize = 0;
    long merges = 0;
    bool merging = false;  // p, q and their sizes describe two runs being merged

    ~Sort()
    {
        if (copy)
            object_free(copy);
    }
    const atom& element(size_t i) const { return copy->atoms[list[i]]; }
};

struct t_sort {
    t_arrayop op;
    Sort* sort;             // null while idle
    long decision;          // -1 none, 1 the left run's element first, 0 the right run's
    char inside;            // the two elements are being sent
    unsigned long started;  // counts sorts started and dropped, so a send can tell it was overtaken
    t_atom_long simple;
    t_systhread_mutex mutex;
};

kivclass* s_sort = nullptr;

void* sort_new(symbol*, long ac, atom* av)
{
    auto x = static_cast<t_sort*>(object_alloc(s_sort));
    if (!x)
        return nullptr;
    intin(x, 1);
    x->op.plain[2] = outlet_new(x, nullptr);
    x->op.plain[1] = outlet_new(x, nullptr);
    arrayobj_setupobject_direct(x, 1, 1);
    x->decision = -1;
    x->mutex = recursive_mutex_new();
    add_atom_cache(x);
    attr_args_process(x, static_cast<short>(ac), av);
    return x;
}

void drop(t_sort* x)
{
    delete x->sort;
    x->sort = nullptr;
    x->decision = -1;
    x->inside = 0;
    ++x->started;
}

void sort_free(t_sort* x)
{
    drop(x);
    systhread_mutex_free(x->mutex);
}

bool is_text(const atom& a, const char** text)
{
    if (a.a_type == atomtype_symbol) {
        *text = a.a_w.w_sym->name;
        return true;
    }
    if (a.a_type == atomtype_object && a.a_w.w_obj && object_classname(a.a_w.w_obj) == gensym("string")) {
        const char* t = string_getptr(static_cast<t_string*>(a.a_w.w_obj));
        *text = t ? t : "";
        return true;
    }
    return false;
}

// Whether a goes before b in ascending order: texts first, then numbers.
bool ascending_before(const atom& a, const atom& b)
{
    const bool an = a.a_type == atomtype_long || a.a_type == atomtype_float;
    const bool bn = b.a_type == atomtype_long || b.a_type == atomtype_float;
    const char* at = nullptr;
    const char* bt = nullptr;
    const bool atext = is_text(a, &at), btext = is_text(b, &bt);
    if (an && bn) {
        if (a.a_type == atomtype_long && b.a_type == atomtype_long)
            return a.a_w.w_long < b.a_w.w_long;
        return atom_getfloat(&a) < atom_getfloat(&b);
    }
    if (atext && bn)
        return true;
    if (atext && btext)
        return std::strcmp(at, bt) < 0;
    return false;
}

void take(Sort& s, bool left)
{
    size_t& at = left ? s.p : s.q;
    s.merged.push_back(s.list[at]);
    ++at;
    --(left ? s.psize : s.qsize);
}

void finish(t_sort* x)
{
    Sort* s = x->sort;
    {
        FrameLock f(x, 0, 1);
        const auto n = static_cast<long>(s->list.size());
        atom* buffer = cache_acquire(x, n);
        if (buffer) {
            for (long i = 0; i < n; ++i)
                buffer[i] = s->element(static_cast<size_t>(i));
            set_value(f.out(0), n, buffer);
            cache_release(x, buffer);
        }
    }
    // The outlet value holds its own references: the copy can go before the send.
    drop(x);
    systhread_mutex_unlock(x->mutex);
    arrayobj_outlets_send(x);
    systhread_mutex_lock(x->mutex);
}

// Sends the two elements to be compared, the right run's first; false when the sort was
// dropped or restarted meanwhile.
bool ask(t_sort* x)
{
    Sort& s = *x->sort;
    atom left, right;
    void* held[2] = {};
    prep_element(s.element(s.p), &left, &held[0]);
    prep_element(s.element(s.q), &right, &held[1]);
    const unsigned long started = x->started;
    x->inside = 1;
    systhread_mutex_unlock(x->mutex);
    send_element(x->op.plain[2], right);
    send_element(x->op.plain[1], left);
    systhread_mutex_lock(x->mutex);
    release_retained(held[0]);
    release_retained(held[1]);
    if (x->started != started)
        return false;
    x->inside = 0;
    return true;
}

// The merge passes from where they stopped, until the sort is done or waits for an answer.
void resume(t_sort* x)
{
    while (x->sort) {
        Sort& s = *x->sort;
        if (!s.merging) {
            if (s.p >= s.list.size()) {
                s.list.swap(s.merged);
                s.merged.clear();
                if (s.merges <= 1) {
                    finish(x);
                    return;
                }
                s.run *= 2;
                s.p = 0;
                s.merges = 0;
            }
            ++s.merges;
            s.q = std::min(s.p + s.run, s.list.size());
            s.psize = s.q - s.p;
            s.qsize = s.run;
            s.merging = true;
        }
        while (s.psize > 0 || (s.qsize > 0 && s.q < s.list.size())) {
            if (s.psize == 0) {
                take(s, false);
            } else if (s.qsize == 0 || s.q >= s.list.size()) {
                take(s, true);
            } else if (x->simple != kInteractive) {
                const bool before = ascending_before(s.element(s.p), s.element(s.q));
                take(s, x->simple == kAscending ? before : !before);
            } else {
                if (x->decision < 0 && !ask(x))
                    return;
                if (x->decision < 0)
                    return;  // waits for "in1"
                take(s, x->decision == 1);
                x->decision = -1;
            }
        }
        s.merging = false;
        s.p = s.q;
    }
}

void sort_bang(t_sort* x)
{
    systhread_mutex_lock(x->mutex);
    drop(x);
    {
        FrameLock f(x, 1, 0);
        const long n = f.count(0);
        if (n > 0) {
            auto s = new Sort();
            s->copy = atomarray_new(0, nullptr);
            atomarray_flags(s->copy, ATOMARRAY_FLAG_OWNS_OBJECTS);
            atomarray_setatoms_clone(s->copy, n, f.atoms(0));
            for (long i = 0; i < static_cast<long>(s->copy->count); ++i)
                s->list.push_back(i);
            x->sort = s;
        }
    }
    if (x->sort && !x->sort->list.empty())
        resume(x);
    else
        drop(x);
    systhread_mutex_unlock(x->mutex);
}

void sort_answer(t_sort* x, t_atom_long r)
{
    systhread_mutex_lock(x->mutex);
    if (x->simple == kInteractive && x->sort && x->decision < 0 && (x->inside || x->sort->merging)) {
        x->decision = r == 0 ? 1 : 0;
        if (!x->inside)
            resume(x);
    }
    systhread_mutex_unlock(x->mutex);
}

void sort_cancel(t_sort* x)
{
    systhread_mutex_lock(x->mutex);
    drop(x);
    systhread_mutex_unlock(x->mutex);
}

void sort_assist(t_sort* x, void*, long m, long a, char* s)
{
    const bool simple = x->simple != kInteractive;
    const std::string inactive = simple ? " (inactive)" : "";
    assist_text(s, m, a,
                {"array in", simple ? "disabled in simple sort mode" : "sort comparison response (0/1)"},
                {"sorted array out", "sort comparison output 1" + inactive, "sort comparison output 2" + inactive});
}

}  // namespace

void sort_init()
{
    s_sort = op_class("array.sort", as_method(sort_new), as_method(sort_free), sizeof(t_sort), 1, 1,
                      as_method(sort_bang), as_method(sort_assist), atomtype_gimme);
    class_addmethod(s_sort, as_method(sort_answer), "in1", atomtype_long, 0);
    class_addmethod(s_sort, as_method(sort_cancel), "cancel", 0);
    const std::string values = std::string("\"") + gensym_tr("Off")->name + "\" \"" + gensym_tr("Ascending")->name +
                               "\" \"" + gensym_tr("Descending")->name + "\"";
    add_offset_attr(s_sort, "simple", "long", 0, nullptr, nullptr, offsetof(t_sort, simple),
                    {{"style", "enumindex"}, {"enumvals", values.c_str()}, {"label", "Simple sorting mode"},
                     {"default", "0"}});
    attr_addfilter_clip(class_attr_get(s_sort, gensym("simple")), 0, 2, 1, 1);
    op_register(s_sort, {});
}

}  // namespace kiv::objects::arrays
