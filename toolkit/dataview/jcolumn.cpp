// The "jcolumn" object: one column of a data view and its accessors. Setters that tell the
// components send nothing when the value does not change.
#include <atomic>

#include "classes/method_call.h"
#include "dataview/dataview_internal.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

using kiv::objects::as_method;
using namespace kiv::toolkit::dataview;

namespace {

// Null until columns_initclass has run; the pointer doubles as the "already registered" mark.
kivclass* s_column_class = nullptr;
// Ids are never reused, across every data view of the process.
std::atomic<long> s_next_id{1};

// The sort state is process-wide and still points at the last sorted column after jdataview_sort
// returns, so a column being freed has to be cleared from it.
void jcolumn_free(t_jcolumn* c)
{
    forget_sort_column(c);
}

// Reads c->owner without a check, so callers must have ruled out a null column. The column goes
// along as the argument to say which one changed.
void tell(t_jcolumn* c, const char* notice)
{
    notify(c->owner, notice, c);
}

// Returns early for an equal value, so setting a new column's width to its starting 50 sends
// nothing. Otherwise the field is written first, and receivers of the notice read the new value.
template <class T>
void set_and_tell(t_jcolumn* c, T _jcolumn::*field, T value, const char* notice)
{
    if (!c || c->*field == value)
        return;
    c->*field = value;
    tell(c, notice);
}

// Compares truth, not exact values: a way of 2 over a stored 1 counts as unchanged, so the 1 stays
// and no notice is sent, while 2 over 0 is stored as 2.
void set_flag_and_tell(t_jcolumn* c, char _jcolumn::*field, char way, const char* notice)
{
    if (!c || (c->*field != 0) == (way != 0))
        return;
    c->*field = way;
    tell(c, notice);
}

}  // namespace

namespace kiv::toolkit::dataview {

// May be called repeatedly; calls after the first return at once. column_new relies on this to
// register the class on first use.
void columns_initclass()
{
    if (s_column_class)
        return;
    s_column_class = class_new("jcolumn", nullptr, as_method(&jcolumn_free), sizeof(t_jcolumn), nullptr, 0);
    class_register(gensym("nobox"), s_column_class);
}

// Creates the column and points it at its owner, but does not put it in the data view's list; that
// is left to the caller. Returns null if the allocation fails, in which case no id is used up.
t_jcolumn* column_new(t_jdataview* dv, symbol* name, symbol* before, bool hidden)
{
    columns_initclass();
    auto* c = static_cast<t_jcolumn*>(object_alloc(s_column_class));
    if (!c)
        return nullptr;
    c->name = name;
    c->owner = dv;
    c->id = s_next_id.fetch_add(1);
    c->width = 50;
    c->maxwidth = 100;
    c->minwidth = 50;
    c->label = gensym("");
    c->sortable = 1;
    c->sortdirection = 1;
    c->hidden = hidden ? 1 : 0;
    c->draggable = 1;
    // Keeps the name of the column this one should precede. No setter in the column's accessors
    // changes it later.
    c->insertbefore = before;
    return c;
}

}  // namespace kiv::toolkit::dataview

extern "C" {

symbol* jcolumn_getname(t_jcolumn* c)
{
    return read(c, &_jcolumn::name);
}

t_atom_long jcolumn_getid(t_jcolumn* c)
{
    return read(c, &_jcolumn::id);
}

// The width is stored as given, without being fitted to minwidth and maxwidth here.
void jcolumn_setwidth(t_jcolumn* c, t_atom_long width)
{
    set_and_tell(c, &_jcolumn::width, static_cast<long>(width), "columnwidthchanged");
}

t_atom_long jcolumn_getwidth(t_jcolumn* c)
{
    return read(c, &_jcolumn::width);
}

void jcolumn_setmaxwidth(t_jcolumn* c, t_atom_long width)
{
    set_and_tell(c, &_jcolumn::maxwidth, static_cast<long>(width), "columnminmaxchanged");
}

t_atom_long jcolumn_getmaxwidth(t_jcolumn* c)
{
    return read(c, &_jcolumn::maxwidth);
}

// Minimum and maximum share one notice, so its receiver should reread both.
void jcolumn_setminwidth(t_jcolumn* c, t_atom_long width)
{
    set_and_tell(c, &_jcolumn::minwidth, static_cast<long>(width), "columnminmaxchanged");
}

t_atom_long jcolumn_getminwidth(t_jcolumn* c)
{
    return read(c, &_jcolumn::minwidth);
}

void jcolumn_setautosize(t_jcolumn* c, t_atom_long way)
{
    store(c, &_jcolumn::autosize, static_cast<long>(way));
}

t_atom_long jcolumn_getautosize(t_jcolumn* c)
{
    return read(c, &_jcolumn::autosize);
}

// The notice speaks of a name, but it is the label that changes; c->name, which client messages
// use to identify the column, stays the same. Labels are compared as symbol pointers.
void jcolumn_setlabel(t_jcolumn* c, symbol* label)
{
    set_and_tell(c, &_jcolumn::label, label, "columnnamechanged");
}

symbol* jcolumn_getlabel(t_jcolumn* c)
{
    return read(c, &_jcolumn::label);
}

// Names the client method that compares two rows. jdataview_sort uses it in place of its own
// comparisons and leaves the sections alone if the client does not implement it.
void jcolumn_setcustomsort(t_jcolumn* c, symbol* msg)
{
    store(c, &_jcolumn::customsort, msg);
}

// Matters together with a customsort message: jdataview_sort then sends the client "sortdata"
// before and after but does not sort the rows itself, leaving the ordering to the client.
void jcolumn_setoverridesort(t_jcolumn* c, char way)
{
    store(c, &_jcolumn::overridesort, way);
}

void jcolumn_setcustompaint(t_jcolumn* c, symbol* msg)
{
    store(c, &_jcolumn::custompaint, msg);
}

symbol* jcolumn_getcustompaint(t_jcolumn* c)
{
    return read(c, &_jcolumn::custompaint);
}

// Replaces all three messages at once, so a null for any of them clears what was there.
void jcolumn_setvaluemsg(t_jcolumn* c, symbol* msg, symbol* beginmsg, symbol* endmsg)
{
    store(c, &_jcolumn::valuemsg, msg);
    store(c, &_jcolumn::beginchangemsg, beginmsg);
    store(c, &_jcolumn::endchangemsg, endmsg);
}

void jcolumn_setrowcomponentmsg(t_jcolumn* c, symbol* msg)
{
    store(c, &_jcolumn::rowcomponentmsg, msg);
}

symbol* jcolumn_getrowcomponentmsg(t_jcolumn* c)
{
    return read(c, &_jcolumn::rowcomponentmsg);
}

symbol* jcolumn_getcustommenu_setmsg(t_jcolumn* c)
{
    return read(c, &_jcolumn::custommenu_setmsg);
}

// A column that is not sortable makes jdataview_sort return without touching the rows.
void jcolumn_setsortable(t_jcolumn* c, char way)
{
    set_flag_and_tell(c, &_jcolumn::sortable, way, "sortablechanged");
}

char jcolumn_getsortable(t_jcolumn* c)
{
    return read(c, &_jcolumn::sortable);
}

void jcolumn_setinitiallysorted(t_jcolumn* c, char way)
{
    store(c, &_jcolumn::initiallysorted, way);
}

char jcolumn_getinitiallysorted(t_jcolumn* c)
{
    return read(c, &_jcolumn::initiallysorted);
}

// The value follows the last sort: jdataview_sort and jdataview_sortcolumn write it, starting from
// 1. Nonzero means ascending.
t_atom_long jcolumn_getsortdirection(t_jcolumn* c)
{
    return read(c, &_jcolumn::sortdirection);
}

t_atom_long jcolumn_getcomponent(t_jcolumn* c)
{
    return read(c, &_jcolumn::component);
}

// Switches three fields together: a message makes the column a numeric checkbox column using that
// message for its value, and null undoes all three. It overwrites the value message of
// jcolumn_setvaluemsg but not the begin and end messages. No notice is sent.
void jcolumn_setcheckbox(t_jcolumn* c, symbol* msg)
{
    if (!c)
        return;
    c->component = msg ? 1 : 0;
    c->valuemsg = msg;
    c->numeric = msg ? 1 : 0;
}

void jcolumn_sethideable(t_jcolumn* c, char way)
{
    set_flag_and_tell(c, &_jcolumn::hideable, way, "hideablechanged");
}

char jcolumn_gethideable(t_jcolumn* c)
{
    return read(c, &_jcolumn::hideable);
}

// The field holds the opposite sense, so the argument is inverted: a way of 1 stores hidden as 0.
// Any nonzero way counts as visible.
void jcolumn_setvisible(t_jcolumn* c, char way)
{
    set_flag_and_tell(c, &_jcolumn::hidden, static_cast<char>(way == 0), "visibilitychanged");
}

char jcolumn_getvisible(t_jcolumn* c)
{
    return c && !c->hidden;
}

// Chooses how jdataview_sort compares cells when there is no customsort: by value if set, else by
// text. With text, "10" stands before "9".
void jcolumn_setnumeric(t_jcolumn* c, char way)
{
    store(c, &_jcolumn::numeric, way);
}

char jcolumn_getnumeric(t_jcolumn* c)
{
    return read(c, &_jcolumn::numeric);
}

void jcolumn_setdraggable(t_jcolumn* c, char way)
{
    set_flag_and_tell(c, &_jcolumn::draggable, way, "draggablechanged");
}

char jcolumn_getdraggable(t_jcolumn* c)
{
    return read(c, &_jcolumn::draggable);
}

void jcolumn_setshowinfobutton(t_jcolumn* c, char way)
{
    store(c, &_jcolumn::showinfobutton, way);
}

char jcolumn_getshowinfobutton(t_jcolumn* c)
{
    return read(c, &_jcolumn::showinfobutton);
}

void jcolumn_setreference(t_jcolumn* c, void* ref)
{
    store(c, &_jcolumn::reference, ref);
}

void* jcolumn_getreference(t_jcolumn* c)
{
    return read(c, &_jcolumn::reference);
}

void jcolumn_setindentspacing(t_jcolumn* c, double spacing)
{
    store(c, &_jcolumn::indentspacing, spacing);
}

symbol* jcolumn_getinsertbefore(t_jcolumn* c)
{
    return read(c, &_jcolumn::insertbefore);
}

void jcolumn_setcellcluemsg(t_jcolumn* c, symbol* msg)
{
    store(c, &_jcolumn::cluemsg, msg);
}

void jcolumn_setcelltextcolormsg(t_jcolumn* c, symbol* msg)
{
    store(c, &_jcolumn::textcolormsg, msg);
}

void jcolumn_setcelltextstylemsg(t_jcolumn* c, symbol* msg)
{
    store(c, &_jcolumn::textstylemsg, msg);
}

void jcolumn_setcellclickmsg(t_jcolumn* c, symbol* msg)
{
    store(c, &_jcolumn::clickmsg, msg);
}

symbol* jcolumn_getcellclickmsg(t_jcolumn* c)
{
    return read(c, &_jcolumn::clickmsg);
}

// Sends the caller's own notice for this column and, unlike the setters, does so without checking
// that anything changed.
void jcolumn_update(t_jcolumn* c, symbol* notice)
{
    if (c && notice)
        notify(c->owner, notice, c);
}

}  // extern "C"
