// The chooser's item list: the items attribute, the messages that add, remove and order items,
// and the deferred rebuild of the data view's rows.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "chooser/chooser_box.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/outlet.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"

namespace kiv::controls::chooser {
namespace {

using kiv::objects::as_method;

// Keeps the chooser's items in one vector behind ItemLock and lets the data view catch up later.
// Messages that change the list leave the lock and call schedule_update, whose queue element runs
// do_update; that empties the view and adds one row for each item. The rows carry numbers, not
// texts, so the view's callbacks look an item up again when they need it. items_init has to run
// before the rest, since it makes both the vector and the queue element.
void do_update(t_chooser* x)
{
    if (!x->dv)
        return;
    jdataview_clear(x->dv);
    t_atom_long n = 0;
    {
        ItemLock lock(x);
        n = static_cast<t_atom_long>(x->items->size());
    }
    if (n > 0) {
        std::vector<void*> rows(static_cast<size_t>(n));
        // Row ids start at 1: three items give 1, 2 and 3. Item 0 therefore never becomes a null
        // pointer, which matters to output_multiple, where a null ends the list of selected rows.
        for (t_atom_long i = 0; i < n; ++i)
            rows[static_cast<size_t>(i)] = reinterpret_cast<void*>(i + 1);
        jdataview_addrows(x->dv, n, rows.data());
    }
    jdataview_redrawcolumn(x->dv, column_name());
}

void do_redraw(t_chooser* x, symbol*, short, atom*)
{
    if (x->dv)
        jdataview_redrawcolumn(x->dv, column_name());
}

// Splits the atoms at commas; every run that gives text is one item.
std::vector<std::string> runs_of(t_atom_long ac, const atom* av)
{
    std::vector<std::string> out;
    t_atom_long start = 0;
    // The loop goes one step past the last atom so that the final run is taken without a closing
    // comma; i < ac is tested first, so av + ac is not read. The atoms a b , c give "a b" and "c",
    // and two commas in a row add nothing.
    for (t_atom_long i = 0; i <= ac; ++i) {
        if (i < ac && atom_gettype(av + i) != atomtype_comma)
            continue;
        std::string text = atoms_text(static_cast<long>(i - start), av + start);
        if (!text.empty())
            out.push_back(std::move(text));
        start = i + 1;
    }
    return out;
}

t_kiv_err items_set(t_chooser* x, void*, t_atom_long ac, atom* av)
{
    {
        ItemLock lock(x);
        x->items->clear();
        // The lone symbol is what items_get writes for an empty list, so an empty list that is
        // saved and set again stays empty.
        const bool empty = ac < 1 || !av ||
                           (ac == 1 && atom_gettype(av) == atomtype_symbol && atom_getsym(av) == gensym("<empty>"));
        if (!empty)
            for (std::string& text : runs_of(ac, av))
                x->items->push_back(Item{std::move(text), 0});
    }
    schedule_update(x);
    return 0;
}

t_kiv_err items_get(t_chooser* x, void*, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    std::vector<atom> out;
    {
        ItemLock lock(x);
        for (const Item& item : *x->items) {
            long n = 0;
            atom* parsed = nullptr;
            // Each text is parsed back into atoms with a comma atom between items, the form that
            // runs_of splits again. A text that parses to nothing is left out, comma included.
            atom_setparse(&n, &parsed, item.text.c_str());
            if (n > 0 && parsed) {
                if (!out.empty()) {
                    atom comma{};
                    comma.a_type = atomtype_comma;
                    out.push_back(comma);
                }
                out.insert(out.end(), parsed, parsed + n);
            }
            if (parsed)
                sysmem_freeptr(parsed);
        }
    }
    if (out.empty()) {
        atom e;
        atom_setsym(&e, gensym("<empty>"));
        out.push_back(e);
    }
    // The caller's array is used only when *ac says it has room for the whole result; otherwise a
    // new one is allocated and handed over through av.
    if (!*av || *ac < static_cast<t_atom_long>(out.size())) {
        *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom) * out.size()));
        if (!*av)
            return -4;
    }
    std::copy(out.begin(), out.end(), *av);
    *ac = static_cast<t_atom_long>(out.size());
    return 0;
}

void chooser_append(t_chooser* x, symbol*, long ac, atom* av)
{
    std::string text = atoms_text(ac, av);
    if (text.empty())
        return;
    append_item(x, std::move(text), 0);
    schedule_update(x);
}

void chooser_insert(t_chooser* x, symbol*, long ac, atom* av)
{
    if (ac < 2 || !av)
        return;
    const t_atom_long at = atom_getlong(av);
    std::string text = atoms_text(ac - 1, av + 1);
    {
        ItemLock lock(x);
        // Positions past the end append, as the kernel list's insertion does.
        const auto n = static_cast<t_atom_long>(x->items->size());
        // In a list of three, -2 becomes 0 and 10 becomes 3, so the iterator stays between begin()
        // and end().
        const t_atom_long where = at < 0 ? 0 : std::min(at, n);
        x->items->insert(x->items->begin() + where, Item{std::move(text), 0});
    }
    schedule_update(x);
}

void chooser_delete(t_chooser* x, symbol*, long ac, atom* av)
{
    if (ac < 1 || !av)
        return;
    {
        ItemLock lock(x);
        // The set drops repeated positions and sorts the rest. All of them refer to the list as it
        // was before the message: delete 1 3 1 erases 3 and then 1, because going from the highest
        // down leaves the lower positions unmoved.
        std::set<t_atom_long> doomed;
        for (long i = 0; i < ac; ++i) {
            const t_atom_long at = atom_getlong(av + i);
            if (at >= 0 && at < static_cast<t_atom_long>(x->items->size()))
                doomed.insert(at);
        }
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
            x->items->erase(x->items->begin() + *it);
    }
    schedule_update(x);
}

void chooser_clear(t_chooser* x)
{
    clear_items(x);
    schedule_update(x);
}

// The list's comparison takes no context; each thread sorts with its own direction.
thread_local t_atom_long s_sort_direction = 0;

// Texts that differ only in case give 0 in either direction. A positive direction reports c < 0;
// zero or a negative one reports c > 0.
t_atom_long compare_items(void* a, void* b)
{
    const int c = strcasecmp(static_cast<Item*>(a)->text.c_str(), static_cast<Item*>(b)->text.c_str());
    return s_sort_direction > 0 ? c < 0 : c > 0;
}

// The kernel list's merge sort, so that equal texts keep the order the list's sort gives them.
void chooser_sort(t_chooser* x, symbol*, long ac, atom* av)
{
    const t_atom_long direction = ac > 0 && av ? atom_getlong(av) : 0;
    {
        ItemLock lock(x);
        t_linklist* order = linklist_new();
        linklist_flags(order, LINKLIST_FLAG_DATA);
        // The list holds addresses inside the vector, so the vector must not grow or shrink until
        // the items are moved out below. The lock is held for the whole sort.
        for (Item& item : *x->items)
            linklist_append(order, &item);
        s_sort_direction = direction;
        linklist_sort(order, &compare_items);
        std::vector<Item> sorted;
        sorted.reserve(x->items->size());
        for (t_atom_long i = 0; i < linklist_getsize(order); ++i)
            sorted.push_back(std::move(*static_cast<Item*>(linklist_getindex(order, i))));
        object_free(order);
        x->items->swap(sorted);
    }
    schedule_update(x);
}

void chooser_count(t_chooser* x)
{
    atom a;
    atom_setlong(&a, item_count(x));
    outlet_anything(x->outlets[5], gensym("count"), 1, &a);
}

void chooser_dictionary(t_chooser* x, symbol* name)
{
    t_dictionary* d = name ? dictobj_findregistered_retain(name) : nullptr;
    if (d) {
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(d, gensym("items"), &ac, &av) == 0 && ac > 0 && av) {
            {
                ItemLock lock(x);
                x->items->clear();
                // Each atom becomes one item by itself; nothing is split at commas here, unlike in
                // items_set.
                for (long i = 0; i < ac; ++i)
                    x->items->push_back(Item{atoms_text(1, av + i), 0});
            }
            object_notify(x, gensym("attr_modified"), object_attr_get(x, gensym("items")));
        }
        dictobj_release(d);
    }
    schedule_update(x);
}

}  // namespace

void items_init(t_chooser* x)
{
    x->items = new std::vector<Item>;
    x->updateqelem = qelem_new(x, reinterpret_cast<t_qelem_fn>(&do_update));
}

void items_free(t_chooser* x)
{
    // The queue element goes first: a rebuild still pending would otherwise read the deleted
    // vector.
    if (x->updateqelem)
        qelem_free(x->updateqelem);
    x->updateqelem = nullptr;
    delete x->items;
    x->items = nullptr;
}

// A burst of changes (a folder scan, many appends) rebuilds the rows once.
void schedule_update(t_chooser* x)
{
    qelem_set(x->updateqelem);
}

void redraw_column(t_chooser* x)
{
    defer(x, as_method(&do_redraw), nullptr, 0, nullptr);
}

// Stores the item but schedules no rebuild; the caller does that, so a long fill can ask for it
// once.
void append_item(t_chooser* x, std::string text, short path)
{
    ItemLock lock(x);
    x->items->push_back(Item{std::move(text), path});
}

void clear_items(t_chooser* x)
{
    ItemLock lock(x);
    x->items->clear();
}

// The count can be out of date as soon as the lock is left, so code that then indexes the vector
// checks the range again under its own lock.
t_atom_long item_count(t_chooser* x)
{
    ItemLock lock(x);
    return static_cast<t_atom_long>(x->items->size());
}

std::string atoms_text(long ac, const atom* av)
{
    if (ac <= 0 || !av)
        return {};
    long size = 0;
    char* text = nullptr;
    if (atom_gettext(ac, av, &size, &text, ATOM_GETTEXT_BARE) != 0 || !text)
        return {};
    std::string out = text;
    sysmem_freeptr(text);
    return out;
}

void add_item_methods(kivclass* c)
{
    class_addmethod(c, as_method(&chooser_append), "append", atomtype_gimme, 0);
    class_addmethod(c, as_method(&chooser_insert), "insert", atomtype_gimme, 0);
    class_addmethod(c, as_method(&chooser_delete), "delete", atomtype_gimme, 0);
    class_addmethod(c, as_method(&chooser_clear), "clear", 0);
    class_addmethod(c, as_method(&chooser_sort), "sort", atomtype_gimme, 0);
    class_addmethod(c, as_method(&chooser_count), "count", 0);
    class_addmethod(c, as_method(&chooser_dictionary), "dictionary", atomtype_symbol, 0);
    class_addattr(c, attr_offset_new("items", gensym("atom"), 0, as_method(&items_get), as_method(&items_set), 0));
}

}  // namespace kiv::controls::chooser
