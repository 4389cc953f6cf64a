// What the program's small table windows (Conflicts, File Preferences) share: a controller
// owning a locked window patcher with one table box whose client answers the data view.
#pragma once

#include <cstddef>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jdataview.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "paramswindow/table_box.h"

namespace kiv::app::tablewindow {

// Copies the text into the cell's buffer of maxlen bytes, cut and terminated.
void copy_cell_text(const char* s, char* text, t_atom_long maxlen);
// Attaches the controller to its window patcher (registering the patcher when it must).
void attach_window(object* controller, object* patcher);
// The table box of the class in the patcher, at 0 0 and the size, in the system font at 14
// points with rows of 22; null when it cannot be made.
object* new_table_box(object* patcher, const char* kivclass, double width, double height);
// The window's view outlives the controller's hold on it by a little: it must not ask it.
void release_view(object* patcher, object* controller);
// A four-float colour attribute of the box that repaints it, with its default.
void add_colour_attr(kivclass* c, const char* name, std::size_t offset, const char* dflt);

// The class of a table box T (fields box, dv, brgba, frgba, frgba2, rowheight): its "dv",
// colours, row height and rectangle defaults and the data view's box methods. Null when the
// class cannot be made.
template <class T>
kivclass* new_table_box_class(const char* name, method mnew, method mfree, const char* frgba, const char* rowheight)
{
    kivclass* c = class_new(name, mnew, mfree, sizeof(T), nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0x142000);
    class_addattr(c, attr_offset_new("dv", gensym("object"), 0x202, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(T, dv))));
    add_colour_attr(c, "brgba", offsetof(T, brgba), "1. 1. 1. 1.");
    add_colour_attr(c, "frgba", offsetof(T, frgba), frgba);
    add_colour_attr(c, "frgba2", offsetof(T, frgba2), "0.65 0.67 0.75 1.");
    class_addattr(c, attr_offset_new("rowheight", gensym("float64"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(T, rowheight))));
    class_attr_addattr_parse(c, "rowheight", "default", gensym("atom"), 0, rowheight);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 200. 200.");
    kiv::editor::paramswindow::table_box_addmethods<T>(c);
    return c;
}

// The data view's rows take the box's font; nothing is dragged out of them.
void use_box_font(t_jdataview* dv, object* box);
// A column of the name with its translated label (none when empty), width, least and
// greatest width; null when it cannot be made.
t_jcolumn* add_column(t_jdataview* dv, const char* name, const char* label, t_atom_long width, t_atom_long least,
                      t_atom_long most, bool hideable);

// The hints of a window's headers and cells: the clue of the column's name under the window's
// topic. The header answer ("columnclue") names the topic and the column for the data view to
// look up, and shows the hints; the cell answer ("cellclue") is the clue's text, a copy.
void show_header_clues(t_jdataview* dv);
void header_clue(const char* topic, t_jcolumn* column, symbol** name, char** text, char* ismessage);
void cell_clue(const char* topic, symbol* column, symbol** name, char** text, char* ismessage);

// Registers the table box class in "box"; the class, or null (then freed).
kivclass* register_table_box_class(kivclass* c);

// The object of the box when it is of the class, else null.
template <class T>
T* table_box_of(object* box, const char* classname)
{
    object* o = box ? jbox_get_object(box) : nullptr;
    return o && object_classname(o) == gensym(classname) ? reinterpret_cast<T*>(o) : nullptr;
}

// A controller C (fields ob, patcher, viewer with an owner) lets go of its table box and frees
// its window.
template <class C>
void free_window(C* x)
{
    if (x->viewer) {
        object_detach_byptr(x, x->viewer);
        x->viewer->owner = nullptr;
        x->viewer = nullptr;
    }
    if (object* p = x->patcher) {
        release_view(p, &x->ob);
        x->patcher = nullptr;
        object_detach_byptr(x, p);
        object_free(p);
    }
}

// The controller's window is being freed: it forgets the window and its table box.
template <class C>
void forget_window(C* x)
{
    release_view(x->patcher, &x->ob);
    object_detach_byptr(x, x->patcher);
    x->patcher = nullptr;
    x->viewer = nullptr;
}

}  // namespace kiv::app::tablewindow
