// The remaining cell questions a data view passes to its client for its components.
#include "classes/method_call.h"
#include "dataview/dataview_internal.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

using kiv::objects::method_as;
using namespace kiv::toolkit::dataview;

namespace {

// Passes a cell question to the client; -1 without client, column name or row.
template <class... A>
t_atom_long ask(t_jdataview* dv, const char* selector, symbol* colname, void* row, A... args)
{
    // A result of 0 says only that the question was sent. The extra arguments travel unchanged, so
    // callers cast integers to pointer size before passing them.
    if (!can_ask(dv, colname, row))
        return -1;
    object_method(dv->client, gensym(selector), colname, row, args...);
    return 0;
}

}  // namespace

extern "C" {

// On -1, argc and argv are left as the caller set them.
t_atom_long jdataview_getcelldefaultvalue(t_jdataview* dv, symbol* colname, void* row, t_atom_long* argc, atom* argv)
{
    return ask(dv, "getcelldefaultvalue", colname, row, argc, argv);
}

t_atom_long jdataview_getcellunitsyms(t_jdataview* dv, symbol* colname, void* row, void* a, void* b)
{
    return ask(dv, "getcellunitsyms", colname, row, a, b);
}

t_atom_long jdataview_getcellmenu(t_jdataview* dv, symbol* colname, void* row, void* a, void* b, void* c, void* d)
{
    return ask(dv, "getcellmenu", colname, row, a, b, c, d);
}

t_atom_long jdataview_getcelltooltip(t_jdataview* dv, symbol* colname, void* row, void* out, char* text,
                                     t_atom_long size)
{
    // Emptied before the question, so the caller can show the text even when the client could not
    // be asked or wrote nothing.
    if (text && size > 0)
        text[0] = 0;
    return ask(dv, "getcelltooltip", colname, row, out, text, reinterpret_cast<void*>(size));
}

t_atom_long jdataview_getcellicon(t_jdataview* dv, symbol* colname, void* row, void* out)
{
    return ask(dv, "getcellicon", colname, row, out);
}

t_atom_long jdataview_getcellfiletypes(t_jdataview* dv, symbol* colname, void* row, void* a, void* b, void* c)
{
    return ask(dv, "getcellfiletypes", colname, row, a, b, c);
}

// The answer is the client's return value, which the shared helper would drop. Null means either
// that the cell could not be asked about or that the client returned null.
void* jdataview_getcellfilterval(t_jdataview* dv, symbol* colname, void* row)
{
    return can_ask(dv, colname, row) ? object_method(dv->client, gensym("getcellfilterval"), colname, row) : nullptr;
}

t_atom_long jdataview_getcelldescription(t_jdataview* dv, symbol* colname, void* row, void* out)
{
    return ask(dv, "getcelldescription", colname, row, out);
}

// The mere presence of a "getcellcolor" method switches colouring by cell on. The client is not
// called.
t_atom_long jdataview_colorbycell(t_jdataview* dv)
{
    return dv && implements(dv->client, gensym("getcellcolor"));
}

t_atom_long jdataview_getcellcolor(t_jdataview* dv, symbol* colname, void* row, void* a, void* b)
{
    // Without this test a client lacking the method would still give 0, as if it had been asked
    // for a colour.
    if (!jdataview_colorbycell(dv))
        return -1;
    return ask(dv, "getcellcolor", colname, row, a, b);
}

// The client gives a level and the column turns it into a distance: level 3 with an indentspacing
// of 12 gives 36. A spacing of 0 gives 0 without troubling the client.
double jdataview_getcellindent(t_jdataview* dv, symbol* colname, void* row)
{
    t_jcolumn* c = jdataview_getnamedcolumn(dv, colname);
    if (!c || c->indentspacing == 0 || !can_ask(dv, colname, row))
        return 0;
    const auto level = reinterpret_cast<t_atom_long>(object_method(dv->client, gensym("getcellindentlevel"), colname, row));
    return static_cast<double>(level) * c->indentspacing;
}

// Style 0 and a null font are the defaults. They stay when the column has no textstylemsg or the
// client writes nothing.
void jdataview_getcelltextstyle(t_jdataview* dv, symbol* colname, void* row, t_atom_long* style, symbol** font)
{
    if (style)
        *style = 0;
    if (font)
        *font = nullptr;
    if (symbol* msg = column_message(dv, colname, row, &_jcolumn::textstylemsg))
        object_method(dv->client, msg, colname, row, style, font);
}

// The caller names the message itself, so no column is looked up, and colname and row are passed
// on without a test.
void jdataview_clientpaintcell(t_jdataview* dv, symbol* msg, object* pv, symbol* colname, void* row,
                               t_atom_long selected, t_atom_long rowindex, double width, double height)
{
    if (!dv || !msg || !implements(dv->client, msg))
        return;
    using paint_fn = void (*)(object*, object*, symbol*, void*, t_atom_long, t_atom_long, double, double);
    // Width and height are doubles, so the method is called through its own signature. The patcher
    // view comes before the column name, unlike in the other cell messages.
    method_as<paint_fn>(object_getmethod(dv->client, msg))(dv->client, pv, colname, row, selected, rowindex, width,
                                                            height);
}

// Without a custommenu_setmsg on the column, the three arguments stay as the caller left them.
void jdataview_getcolumnmenuforcell(t_jdataview* dv, symbol* colname, void* row, void* a, void* b, void* c)
{
    if (symbol* msg = column_message(dv, colname, row, &_jcolumn::custommenu_setmsg))
        object_method(dv->client, msg, colname, row, a, b, c);
}

void jdataview_cellcolumnmenuresult(t_jdataview* dv, symbol* colname, void* row, void* item)
{
    if (symbol* msg = column_message(dv, colname, row, &_jcolumn::custommenu_resultmsg))
        object_method(dv->client, msg, colname, row, item);
}

// The text is null unless the client sets it, so a caller can test it to see whether there is a
// clue.
void jdataview_getcellclue(t_jdataview* dv, symbol* colname, void* row, char** text)
{
    if (!text)
        return;
    *text = nullptr;
    symbol* msg = column_message(dv, colname, row, &_jcolumn::cluemsg);
    if (!msg)
        return;
    // These give the client's other outputs a place to land. Only the text goes back to the
    // caller.
    symbol* name = nullptr;
    char ismessage = 0;
    char second = 0;
    object_method(dv->client, msg, colname, row, &name, text, &ismessage, &second);
}

void jdataview_updatefontpanelforclient(t_jdataview* dv, t_atom_long show)
{
    (void)show;
    if (!dv || !dv->client)
        return;
    // All start out empty, so a client that writes nothing leaves nothing to free. A settings
    // block must come from sysmem, since sysmem_freeptr releases it below.
    object* target = nullptr;
    void* settings = nullptr;
    t_atom_long count = 0;
    object_method(dv->client, gensym("getfonttarget"), &target, &settings, &count);
    // No font panel in this layer yet: the settings block is the caller's to free.
    if (settings)
        sysmem_freeptr(settings);
}

}  // extern "C"
