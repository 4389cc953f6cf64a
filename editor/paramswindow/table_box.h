// The table boxes of the parameter windows: a user-interface box that owns a data view and is
// its client. T has the fields "box" (t_jbox) and "dv" (t_jdataview*).
#pragma once

#include "classes/method_call.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jbox.h"
#include "kiv/jdataview.h"
#include "kiv/registry.h"

namespace kiv::editor::paramswindow {

inline constexpr t_atom_ulong kTableBoxFlags = 0x147;

// A data view whose client is the box: sized to the box's right and bottom edges, rows of the
// height, hints of its headers asked with "columnclue", the windows' theme colours.
t_jdataview* table_box_dataview(object* box, double rowheight);
// The data view in the patcher's objects, heard by the box.
void table_box_register(object* box, t_jdataview* dv);

// A box of the class from its attribute dictionary, its data view made by make; null without
// a dictionary.
template <class T>
T* table_box_new(kivclass* c, t_atom_long argc, atom* argv, void (*make)(T*))
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!c || !d)
        return nullptr;
    auto* x = static_cast<T*>(object_alloc(c));
    if (!x)
        return nullptr;
    jbox_new(&x->box, kTableBoxFlags, argc, argv);
    x->box.b_firstin = &x->box.b_ob;
    attr_dictionary_process(x, d);
    make(x);
    if (x->dv)
        table_box_register(reinterpret_cast<object*>(x), x->dv);
    jbox_ready(&x->box);
    return x;
}

template <class T>
void table_box_free(T* x)
{
    if (x->dv) {
        object_detach_byptr(x, x->dv);
        object_free(x->dv);
        x->dv = nullptr;
    }
    jbox_free(&x->box);
}

template <class T>
void table_box_newpatcherview(T* x, object* pv)
{
    if (x->dv)
        jdataview_patchervis(x->dv, pv, reinterpret_cast<object*>(x));
}

template <class T>
void table_box_freepatcherview(T* x, object* pv)
{
    if (x->dv)
        jdataview_patcherinvis(x->dv, pv);
}

template <class T>
t_atom_long table_box_containersizechange(T* x, double* width, double* height, double maxwidth, double maxheight)
{
    return jdataview_containersizechange(reinterpret_cast<object*>(x), width, height, 1, 1, maxwidth, maxheight);
}

// The box class's data view methods.
template <class T>
void table_box_addmethods(kivclass* c)
{
    using kiv::objects::as_method;
    class_addmethod(c, as_method(&table_box_newpatcherview<T>), "newpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&table_box_freepatcherview<T>), "freepatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&table_box_containersizechange<T>), "containersizechange", atomtype_cant, 0);
}

}  // namespace kiv::editor::paramswindow
