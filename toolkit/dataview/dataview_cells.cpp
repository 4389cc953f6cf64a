// Cell exchanges between a data view and its client, and the cell operations of the views.
#include "classes/method_call.h"
#include "dataview/dataview_internal.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

using kiv::objects::method_as;
using namespace kiv::toolkit::dataview;

namespace {

// Refreshed each time a cell's text colour is asked for.
t_jrgba s_default_text_colour{0, 0, 0, 1};

// The pointer to member picks which of the column's messages to send, so one function serves
// enter, exit, move and click. A column that has not set that message, or a client without a
// method for it, hears nothing.
void call_pointer_message(t_jdataview* dv, symbol* colname, void* row, double x, double y, symbol* _jcolumn::*which)
{
    symbol* msg = column_message(dv, colname, row, which);
    if (!msg || !implements(dv->client, msg))
        return;
    using pointer_fn = void (*)(object*, symbol*, void*, double, double);
    // The method is called through its own signature because x and y are doubles, while
    // object_method is used here with pointer-sized arguments.
    method_as<pointer_fn>(object_getmethod(dv->client, msg))(dv->client, colname, row, x, y);
}

}  // namespace

extern "C" {

// A result of 0 means that the client was asked, not that it wrote something. The text is emptied
// before the checks, so a usable buffer holds a valid string even when -1 comes back.
t_atom_long jdataview_getcelltext(t_jdataview* dv, symbol* colname, void* row, char* text, t_atom_long maxlen)
{
    if (text && maxlen > 0)
        text[0] = 0;
    if (!can_ask(dv, colname, row) || !text || maxlen <= 0)
        return -1;
    object_method(dv->client, gensym("getcelltext"), colname, row, text, reinterpret_cast<void*>(maxlen));
    // Ends the string whatever the client wrote: with maxlen 16, text[15] becomes 0 and at most 15
    // characters remain.
    text[maxlen - 1] = 0;
    return 0;
}

// Gives -1 also when the client has no such method, so a caller can tell an unknown length from a
// length of 0. The length is set to 0 in both cases.
t_atom_long jdataview_getcelltextlength(t_jdataview* dv, symbol* colname, void* row, t_atom_long* length)
{
    symbol* s = gensym("getcelltextlength");
    if (!length)
        return -1;
    *length = 0;
    if (!can_ask(dv, colname, row) || !implements(dv->client, s))
        return -1;
    object_method(dv->client, s, colname, row, length);
    return 0;
}

// Nothing is cleared here: on -1, argc and argv stay as the caller left them.
t_atom_long jdataview_getcellvalue(t_jdataview* dv, symbol* colname, void* row, t_atom_long* argc, atom* argv)
{
    if (!can_ask(dv, colname, row))
        return -1;
    object_method(dv->client, gensym("getcellvalue"), colname, row, argc, argv);
    return 0;
}

// Cells are editable by default. Only a client that has the method and returns 0 makes one
// read-only.
t_atom_long jdataview_getcelleditable(t_jdataview* dv, symbol* colname, void* row)
{
    symbol* s = gensym("getcelleditable");
    if (!can_ask(dv, colname, row) || !implements(dv->client, s))
        return 1;
    using editable_fn = t_atom_long (*)(object*, symbol*, void*);
    return method_as<editable_fn>(object_getmethod(dv->client, s))(dv->client, colname, row);
}

void jdataview_getcelltextcolor(t_jdataview* dv, symbol* colname, void* row, t_jrgba* color)
{
    // Looked up at each call, so a changed colour setting shows the next time a cell asks. It
    // comes before the null test, so the shared default is refreshed even when no colour is
    // wanted.
    jcolor_getcolor(gensym("kivwindow_posttext"), &s_default_text_colour, nullptr);
    if (!color)
        return;
    *color = s_default_text_colour;
    // The colour already holds the default here, so a client that writes nothing leaves a valid
    // colour behind.
    symbol* msg = column_message(dv, colname, row, &_jcolumn::textcolormsg);
    if (msg && implements(dv->client, msg))
        object_method(dv->client, msg, colname, row, color);
}

// A client with a "getrowcolor" method decides alone, and color is not preset for it. Otherwise
// odd rows take rowcolor1 and even rows rowcolor2.
void jdataview_getrowcolor(t_jdataview* dv, void* row, t_atom_long isodd, t_jrgba* color)
{
    if (!dv || !color)
        return;
    symbol* s = gensym("getrowcolor");
    if (implements(dv->client, s)) {
        object_method(dv->client, s, row, reinterpret_cast<void*>(isodd), color);
        return;
    }
    *color = isodd ? dv->rowcolor1 : dv->rowcolor2;
}

void jdataview_setcellvalue(t_jdataview* dv, symbol* colname, void* row, t_atom_long argc, atom* argv)
{
    // The value goes to the client under the column's valuemsg. Without that message the new value
    // is dropped silently.
    if (symbol* msg = column_message(dv, colname, row, &_jcolumn::valuemsg))
        object_method(dv->client, msg, colname, row, reinterpret_cast<void*>(argc), argv);
}

// The flag is raised after the client has heard the begin message, and also when the column has no
// such message. An unknown column changes nothing.
void jdataview_begincellchange(t_jdataview* dv, symbol* colname, void* row)
{
    if (!jdataview_getnamedcolumn(dv, colname))
        return;
    if (symbol* msg = column_message(dv, colname, row, &_jcolumn::beginchangemsg))
        object_method(dv->client, msg, colname, row);
    dv->cellchanging = 1;
}

void jdataview_endcellchange(t_jdataview* dv, symbol* colname, void* row)
{
    if (!jdataview_getnamedcolumn(dv, colname))
        return;
    // Cleared before the client is told, so that anything it does in answer already finds the
    // change over. With the order in jdataview_begincellchange, cellchanging is not yet raised or
    // already lowered while either message runs.
    dv->cellchanging = 0;
    if (symbol* msg = column_message(dv, colname, row, &_jcolumn::endchangemsg))
        object_method(dv->client, msg, colname, row);
}

t_atom_long jdataview_getcellcomponent(t_jdataview* dv, symbol* colname, void* row, void* a, void* b)
{
    symbol* msg = column_message(dv, colname, row, &_jcolumn::rowcomponentmsg);
    if (!msg)
        return 0;
    // The client writes its answer through a pointer to int, so it must store an int and no wider
    // type. If it writes nothing, the kind stays 0, the same as for a column without the message.
    int kind = 0;
    object_method(dv->client, msg, colname, row, &kind, a, b);
    return kind;
}

// This and the next three calls differ only in the column message they name.
void jdataview_cellenter(t_jdataview* dv, symbol* colname, void* row, double x, double y)
{
    call_pointer_message(dv, colname, row, x, y, &_jcolumn::entermsg);
}

void jdataview_cellexit(t_jdataview* dv, symbol* colname, void* row, double x, double y)
{
    call_pointer_message(dv, colname, row, x, y, &_jcolumn::exitmsg);
}

void jdataview_cellmove(t_jdataview* dv, symbol* colname, void* row, double x, double y)
{
    call_pointer_message(dv, colname, row, x, y, &_jcolumn::movemsg);
}

void jdataview_cellclick(t_jdataview* dv, symbol* colname, void* row, double x, double y)
{
    call_pointer_message(dv, colname, row, x, y, &_jcolumn::clickmsg);
}

// Both notices carry the same record. It lives on the stack, so a component may read it only
// during the notice and must copy what it wants to keep.
void jdataview_enablerow(t_jdataview* dv, void* row, t_atom_long enabled)
{
    if (!dv)
        return;
    t_celldesc cell{};
    cell.row = row_index(dv, row, &cell.section);
    // No single column is meant: the notice is about the whole row.
    cell.column = -1;
    cell.value = enabled;
    notify(dv, "rowenabled", &cell);
    notify(dv, "rowchanged", &cell);
}

void jdataview_enablecell(t_jdataview* dv, symbol* colname, void* row, t_atom_long enabled)
{
    if (!dv)
        return;
    t_celldesc cell{};
    cell.row = row_index(dv, row, &cell.section);
    cell.column = jdataview_colname2id(dv, colname);
    cell.value = enabled;
    notify(dv, "cellenabled", &cell);
    // This second notice carries no cell, unlike the "rowchanged" that follows when a whole row is
    // enabled.
    notify(dv, "cellschanged");
}

// Only the first component is asked, even when several show the data. With no component the flag
// becomes 0.
void jdataview_iscelltextselected(t_jdataview* dv, char* flag)
{
    DataViewComponentBase* v = first_view(dv);
    if (flag)
        *flag = v && v->isCellTextSelected();
}

t_atom_long jdataview_iscellediting(t_jdataview* dv)
{
    DataViewComponentBase* v = first_view(dv);
    // The first component's answer to enableCellTextMenu(true) is taken as the sign of editing.
    return v && v->enableCellTextMenu(true) ? 1 : 0;
}

// Cut, copy and paste act on the first component alone and do nothing when there is none.
void jdataview_cellcut(t_jdataview* dv)
{
    if (DataViewComponentBase* v = first_view(dv))
        v->cellCut();
}

void jdataview_cellcopy(t_jdataview* dv)
{
    if (DataViewComponentBase* v = first_view(dv))
        v->cellCopy();
}

void jdataview_cellpaste(t_jdataview* dv)
{
    if (DataViewComponentBase* v = first_view(dv))
        v->cellPaste();
}

// The client receives the patcher view, not the data view, as its argument.
void jdataview_focusgained(t_jdataview* dv, object* pv)
{
    if (dv && dv->client)
        object_method(dv->client, gensym("focusgained"), pv);
}

void jdataview_focuslost(t_jdataview* dv, object* pv)
{
    if (dv && dv->client)
        object_method(dv->client, gensym("focuslost"), pv);
}

// The state is set as the client's "modal" attribute, not sent as a message.
void jdataview_entermodalstate(t_jdataview* dv, char flag)
{
    if (dv && dv->client)
        object_attr_setchar(dv->client, gensym("modal"), flag);
}

void* jdataview_setfontmenurow(t_jdataview* dv, void* row)
{
    return dv && dv->client ? object_method(dv->client, gensym("fontmenu_row"), row) : nullptr;
}

void* jdataview_getdragreceiver(t_jdataview* dv)
{
    return dv && dv->client ? object_method(dv->client, gensym("dragreceiver")) : nullptr;
}

t_atom_long jdataview_getpaintoverchildren(t_jdataview* dv)
{
    // The client's answer comes back in the pointer return value and is read as an integer.
    return dv && dv->client
               ? reinterpret_cast<t_atom_long>(object_method(dv->client, gensym("haspaintoverchildren")))
               : 0;
}

void jdataview_paintoverchildren(t_jdataview* dv, object* pv)
{
    if (dv && dv->client)
        object_method(dv->client, gensym("performpaintoverchildren"), pv);
}

// A result of 0 means that neither side follows the container. A box with its own
// "containersizechange" method decides the size and the result.
t_atom_long jdataview_containersize(t_jdataview* dv, object* box, double* width, double* height, double maxwidth,
                                    double maxheight)
{
    if (!dv || (!dv->autosizeright && !dv->autosizebottom))
        return 0;
    symbol* s = gensym("containersizechange");
    if (box && implements(box, s)) {
        using change_fn = t_atom_long (*)(object*, double*, double*, char, char, double, double);
        // Called through its exact signature, since chars and doubles are passed by value.
        return method_as<change_fn>(object_getmethod(box, s))(box, width, height, dv->autosizeright,
                                                               dv->autosizebottom, maxwidth, maxheight);
    }
    // Only the sides that follow are written: with autosizeright alone and maxwidth 400, width
    // becomes 400 and height keeps the caller's value.
    if (dv->autosizeright && width)
        *width = maxwidth;
    if (dv->autosizebottom && height)
        *height = maxheight;
    return 1;
}

// Sizes are measured from the box's own corner: a box at x 50 with maxwidth 400 becomes 350 wide
// when right is set, and keeps its present width when it is not. Without a patching rectangle
// nothing is written and 0 comes back.
t_atom_long jdataview_containersizechange(object* box, double* width, double* height, char right, char bottom,
                                          double maxwidth, double maxheight)
{
    t_rect r{};
    if (!box || !width || !height || jbox_get_patching_rect(box, &r) != 0)
        return 0;
    *width = right ? maxwidth - r.x : r.width;
    *height = bottom ? maxheight - r.y : r.height;
    t_size size{*width, *height};
    // The box is resized here as well, so the caller's width and height match what was set.
    jbox_set_patching_size(box, &size);
    return 1;
}

}  // extern "C"
