// The chooser box class: creation and freeing, its data view, the appearance and behaviour
// attributes, notifications and its place in patcher views.
#include "chooser/chooser_box.h"

#include <cstddef>
#include <cstdio>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/chooser.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jnotify.h"
#include "kiv/jrgba.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/object.h"
#include "kiv/jstyle.h"
#include "kiv/outlet.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

namespace kiv::controls::chooser {
namespace {

using kiv::objects::as_method;

constexpr t_atom_ulong kBoxFlags = 327;
constexpr t_atom_ulong kClassFlags = 0x240000;
constexpr long kAssistSize = 500;

// Null until chooser_initclass has registered the class. While it is null chooser_new makes no
// box; once set, chooser_initclass does not build the class again.
kivclass* s_chooser_class = nullptr;

t_jpatcher* patcher_of(t_chooser* x)
{
    void* p = nullptr;
    object_obex_lookup(x, gensym("#P"), &p);
    return static_cast<t_jpatcher*>(p);
}

// Builds the view with one column, stored under column_name(), the key by which the setters find
// it again. If no view can be made, dv is null and creation goes on, so code that uses dv tests it
// first. Header height 0 and the search column match the defaults in chooser_new, headerheight 0
// and keynavigate 1.
void make_dataview(t_chooser* x)
{
    x->dv = static_cast<t_jdataview*>(jdataview_new());
    if (!x->dv)
        return;
    jdataview_setclient(x->dv, &x->box.b_ob);
    jdataview_setcolumnheaderheight(x->dv, 0);
    t_jcolumn* col = jdataview_addcolumn(x->dv, column_name(), nullptr);
    if (col) {
        jcolumn_setlabel(col, gensym(""));
        jdataview_setsearchcolumn(x->dv, col);
        jcolumn_setcustompaint(col, gensym("paintitem"));
        jcolumn_setmaxwidth(col, 8000);
        jcolumn_setcellclickmsg(col, gensym("click"));
    }
    jdataview_setautosizerightcolumn(x->dv, 1);
}

// Accepts 0 to 99. A missing argument is read as -1, so it is dropped like a negative height: 100
// leaves the old height and still returns 0, while 20 is stored and passed to the view.
t_kiv_err set_headerheight(t_chooser* x, void*, t_atom_long ac, atom* av)
{
    const t_atom_long h = ac > 0 && av ? atom_getlong(av) : -1;
    if (h < 0 || h > 99)
        return 0;
    x->headerheight = h;
    if (x->dv)
        jdataview_setcolumnheaderheight(x->dv, static_cast<double>(h));
    return 0;
}

t_kiv_err set_headerlabel(t_chooser* x, void*, t_atom_long ac, atom* av)
{
    symbol* label = ac > 0 && av ? atom_getsym(av) : gensym("");
    if (label == x->headerlabel)
        return 0;
    x->headerlabel = label;
    if (t_jcolumn* col = x->dv ? jdataview_getnamedcolumn(x->dv, column_name()) : nullptr)
        jcolumn_setlabel(col, label);
    return 0;
}

t_kiv_err set_margin(t_chooser* x, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        x->margin = atom_getlong(av);
    measure_font(x);
    return 0;
}

t_kiv_err set_enabledrag(t_chooser* x, void*, t_atom_long ac, atom* av)
{
    // The result is ignored here, unlike in set_multiselect and set_keynavigate: the view is told
    // even when the flag keeps its value, as make_dataview makes no drag setting.
    store_flag(x->enabledrag, ac, av);
    if (x->dv)
        jdataview_setdragenabled(x->dv, x->enabledrag);
    return 0;
}

t_kiv_err set_multiselect(t_chooser* x, void*, t_atom_long ac, atom* av)
{
    if (!store_flag(x->multiselect, ac, av))
        return 0;
    if (x->dv)
        jdataview_setcanselectmultiple(x->dv, x->multiselect);
    // Prefix mode 1 and multiple selection must not be on together. This side drops the mode to 0;
    // set_prefix_mode refuses mode 1 while multiselect is on. Both checks are needed because
    // either attribute can be set first, for instance while a saved box is read.
    if (x->multiselect && x->prefix_mode == 1) {
        object_warn(&x->box.b_ob, "multiple selection disables prefix mode 1");
        x->prefix_mode = 0;
    }
    return 0;
}

t_kiv_err set_keynavigate(t_chooser* x, void*, t_atom_long ac, atom* av)
{
    // store_flag stands first in the condition, so the flag is kept even without a view. A null
    // search column switches key matching off.
    if (store_flag(x->keynavigate, ac, av) && x->dv)
        jdataview_setsearchcolumn(x->dv, x->keynavigate ? jdataview_getnamedcolumn(x->dv, column_name()) : nullptr);
    return 0;
}

void chooser_newpatcherview(t_chooser* x, object* view)
{
    if (x->dv && view)
        jdataview_patchervis(x->dv, view, &x->box.b_ob);
}

void chooser_freepatcherview(t_chooser* x, object* view)
{
    if (x->dv && view)
        jdataview_patcherinvis(x->dv, view);
}

// Keeps the single column as wide as the box, dropping any fraction: 150.6 becomes 150.
t_atom_long chooser_oksize(t_chooser* x, t_rect* r)
{
    if (r && x->dv)
        if (t_jcolumn* col = jdataview_getnamedcolumn(x->dv, column_name()))
            jcolumn_setwidth(col, static_cast<t_atom_long>(r->width));
    return 1;
}

void chooser_paint(t_chooser* x, object* view)
{
    auto* g = view ? static_cast<t_jgraphics*>(object_method(view, gensym("getjgraphics"))) : nullptr;
    t_rect r{};
    if (!g || jbox_get_rect_for_view(&x->box.b_ob, view, &r) != 0)
        return;
    jgraphics_set_source_jrgba(g, &x->bgcolor);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
}

void chooser_mousedown(t_chooser*, object*, t_pt, long) {}

// Gives null when nothing is stored under jspainter. Both paint-over methods ask through here, so
// the announcement and the painting rest on the same test.
object* script_painter(t_chooser* x)
{
    void* painter = nullptr;
    object_obex_lookup(x, gensym("jspainter"), &painter);
    return static_cast<object*>(painter);
}

t_atom_long chooser_haspaintoverchildren(t_chooser* x)
{
    return script_painter(x) ? 1 : 0;
}

void chooser_performpaintoverchildren(t_chooser* x, object* view)
{
    if (script_painter(x))
        object_method(x, gensym("paint"), view);
}

// m of 1 asks about the inlet, other values about outlet a, numbered as in x->outlets. Outlets 0
// to 3 take their wording from multiselect; a number outside 0 to 5 gives an empty text.
void chooser_assist(t_chooser* x, void*, long m, long a, char* s)
{
    if (m == 1) {
        std::snprintf(s, kAssistSize, "%s", "Messages");
        return;
    }
    static const char* const single[] = {"Index (Message or Single-Click)", "Item (Message or Single-Click)",
                                         "Index (Double-Click)", "Item (Double-Click)"};
    static const char* const multiple[] = {
        "selectedindices Message (Message or Single-Click)", "selecteditems Message (Message or Single-Click)",
        "selectedindices Message (Double-Click)", "selecteditems Message (Double-Click)"};
    const char* text = a == 4 ? "Preview Control" : a == 5 ? "Dump Outlet" : "";
    if (a >= 0 && a < 4)
        text = x->multiselect ? multiple[a] : single[a];
    std::snprintf(s, kAssistSize, "%s", text);
}

t_kiv_err chooser_notify(t_chooser* x, symbol* s, symbol* msg, void* sender, void* data)
{
    // The font attributes have no setter here, so their changes are learnt from the notice the box
    // gets from itself, through the registration in chooser_new. The sender test keeps out notices
    // from other objects, and data is the attribute, asked for its name.
    if (msg == gensym("attr_modified") && sender == x && data) {
        auto* name = static_cast<symbol*>(object_method(data, gensym("getname")));
        if (name == gensym("fontname") || name == gensym("fontsize") || name == gensym("fontface"))
            measure_font(x);
    }
    preview_notify(x, msg, sender);
    return jbox_notify(&x->box, s, msg, sender, data);
}

// Returns null without a dictionary or a registered class. View, box, defaults and lock are set up
// before the saved attributes are applied, and jbox_ready comes last, when the box is complete.
void* chooser_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_chooser_class || !d)
        return nullptr;
    auto* x = static_cast<t_chooser*>(object_alloc(s_chooser_class));
    if (!x)
        return nullptr;
    make_dataview(x);
    jbox_new(&x->box, kBoxFlags, argc, argv);
    x->box.b_firstin = &x->box.b_ob;
    files_init(x);
    preview_init(x);
    // Must exist before the first ItemLock, so it is made ahead of items_init and the saved
    // attributes. Calls placed above this line must not lock the items.
    systhread_mutex_new(&x->lock, 0);
    // Outlets are added from right to left, so counting down makes the dump outlet, 5, first and
    // leaves the index outlet, 0, leftmost.
    for (int i = 5; i >= 0; --i)
        x->outlets[i] = outlet_new(x, nullptr);
    items_init(x);
    x->value = 0;
    x->selecttime = 0;
    x->rowheight = 0;
    x->selecting = 0;
    x->focus = 0;
    x->headerheight = 0;
    x->selectedclick = 0;
    x->multiselect = 0;
    x->keynavigate = 1;
    x->enabledrag = 1;
    x->preview = 0;
    x->margin = 0;
    x->useselectioncolor = 0;
    x->headerlabel = gensym("");
    x->bgcolor = t_jrgba{1, 1, 1, 1};
    x->stripecolor = t_jrgba{0.93, 0.93, 0.93, 1};
    x->textcolor = t_jrgba{0, 0, 0, 1};
    x->selectioncolor = t_jrgba{0.6, 0.75, 0.95, 1};
    x->measurepending = 1;
    if (t_jpatcher* p = patcher_of(x))
        jpatcher_addboxlistener(p, &x->box.b_ob);
    // The box hears its own attributes change.
    object_attach_byptr_register(x, x, gensym("box"));
    // Runs the setters, so the defaults above must be in place: set_multiselect reads prefix_mode,
    // and a file attribute may already fill the item list if autopopulate has been read as 1. A
    // default stored after this line would overwrite a saved value.
    attr_dictionary_process(x, d);
    measure_font(x);
    jbox_ready(&x->box);
    return x;
}

// The preview player goes first, while box and view still exist. The patcher is looked up through
// the box, so the listener is removed before jbox_free.
void chooser_free(t_chooser* x)
{
    preview_free(x);
    if (t_jpatcher* p = patcher_of(x))
        jpatcher_removeboxlistener(p, &x->box.b_ob);
    jbox_free(&x->box);
    if (x->dv)
        object_free(x->dv);
    // Cleared because items_free still runs after this: a test of dv then finds no view instead of
    // a freed one.
    x->dv = nullptr;
    systhread_mutex_free(x->lock);
    items_free(x);
}

void add_appearance_attributes(kivclass* c)
{
    const method none = nullptr;
    // An offset must name a field of the stated type: "char" a char, "long" a t_atom_long, "rgba"
    // a t_jrgba, since the attribute reads and writes the instance directly. A row names a setter
    // where storing the value is not enough, as when the view must be told.
    const AttrSpec specs[] = {
        {"bgcolor", "rgba", offsetof(t_chooser, bgcolor), none, none, "Background Color", "Color", "rgba", true},
        {"stripecolor", "rgba", offsetof(t_chooser, stripecolor), none, none, "Background Color 2", "Color", "rgba",
         true},
        {"textcolor", "rgba", offsetof(t_chooser, textcolor), none, none, "Text Color", "Color", "rgba", true},
        {"selectioncolor", "rgba", offsetof(t_chooser, selectioncolor), none, none, "Selection Color", "Color", "rgba",
         true},
        {"useselectioncolor", "char", offsetof(t_chooser, useselectioncolor), none, none, "Use Custom Selection Color",
         "Color", "onoff", false},
        {"margin", "long", offsetof(t_chooser, margin), none, as_method(&set_margin), "Text Margin", "Appearance",
         nullptr, true},
        {"headerheight", "long", offsetof(t_chooser, headerheight), none, as_method(&set_headerheight),
         "Header Height", "Appearance", nullptr, true},
        {"headerlabel", "symbol", offsetof(t_chooser, headerlabel), none, as_method(&set_headerlabel), "Header Label",
         "Appearance", "text_onesymbol", true},
        {"preview", "char", offsetof(t_chooser, preview), none, none, "Show Preview", "Appearance", "onoff", true},
        {"enabledrag", "char", offsetof(t_chooser, enabledrag), none, as_method(&set_enabledrag), "Enable Drag",
         "Behavior", "onoff", false},
        {"selectedclick", "char", offsetof(t_chooser, selectedclick), none, none, "Report Clicks on Selected Items",
         "Behavior", "onoff", false},
        {"multiselect", "char", offsetof(t_chooser, multiselect), none, as_method(&set_multiselect),
         "Multiple Selection", "Behavior", "onoff", false},
        {"keynavigate", "char", offsetof(t_chooser, keynavigate), none, as_method(&set_keynavigate),
         "Keys Select Matching Items", "Behavior", "onoff", false},
    };
    for (const AttrSpec& a : specs)
        add_attr(c, a);
    // The colours follow the box's style, its patcher's colours and the global style.
    static const struct {
        const char* name;
        const char* stylemap;
        const char* preview;
    } colours[] = {{"bgcolor", nullptr, "rect_fill"},
                   {"stripecolor", nullptr, "rect_fill"},
                   {"textcolor", "textcolor_inverse", "text_letter"},
                   {"selectioncolor", nullptr, nullptr}};
    // The names must have been added from the table above. A null entry skips its call:
    // selectioncolor gets the style alone, textcolor gets all three.
    for (const auto& colour : colours) {
        if (colour.preview)
            class_attr_addattr_parse(c, colour.name, "preview", gensym("symbol"), 0, colour.preview);
        class_attr_setstyle(c, colour.name);
        if (colour.stylemap)
            class_attr_stylemap(c, colour.name, colour.stylemap);
    }
}

}  // namespace

symbol* column_name()
{
    static symbol* const s = gensym("list");
    return s;
}

// A nonzero number counts as 1, a missing argument as 0. With the field at 1, an argument of 7
// becomes 1 and returns false, so callers can skip the work a change would cause.
bool store_flag(char& field, t_atom_long ac, const atom* av)
{
    const char v = ac > 0 && av && atom_getlong(av) != 0 ? 1 : 0;
    if (v == field)
        return false;
    field = v;
    return true;
}

kivclass* chooser_class()
{
    return s_chooser_class;
}

// A colour becomes an array of four float64 values, set by jgraphics_attr_setrgba unless the row
// names a setter; other types become one value of the named type. paints marks the attribute as
// one that redraws the box when it changes.
void add_attr(kivclass* c, const AttrSpec& a)
{
    symbol* s_long = gensym("long");
    symbol* s_symbol = gensym("symbol");
    const bool rgba = std::string(a.type) == "rgba";
    class_addattr(c, rgba ? attr_offset_array_new(a.name, gensym("float64"), 4, 0, a.get,
                                                  a.set ? a.set : as_method(&jgraphics_attr_setrgba), 0, a.offset)
                          : attr_offset_new(a.name, gensym(a.type), 0, a.get, a.set, a.offset));
    class_attr_addattr_parse(c, a.name, "save", s_long, 0, "1");
    if (a.paints)
        class_attr_addattr_parse(c, a.name, "paint", s_long, 0, "1");
    class_attr_addattr_format(c, a.name, "label", s_symbol, 0, "s", gensym_tr(a.label));
    class_attr_addattr_format(c, a.name, "category", s_symbol, 0, "s", gensym_tr(a.category));
    if (a.style)
        class_attr_addattr_parse(c, a.name, "style", s_symbol, 0, a.style);
}

}  // namespace kiv::controls::chooser

using namespace kiv::controls::chooser;

void chooser_initclass()
{
    chooserdrag_initclass();
    if (s_chooser_class)
        return;
    kivclass* c = class_new("chooser", as_method(&chooser_new), as_method(&chooser_free), sizeof(t_chooser), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kClassFlags);
    const struct {
        method m;
        const char* name;
    } methods[] = {
        {as_method(&chooser_newpatcherview), "newpatcherview"},
        {as_method(&chooser_freepatcherview), "freepatcherview"},
        {as_method(&chooser_oksize), "oksize"},
        {as_method(&chooser_paint), "paint"},
        {as_method(&chooser_mousedown), "mousedown"},
        {as_method(&chooser_haspaintoverchildren), "haspaintoverchildren"},
        {as_method(&chooser_performpaintoverchildren), "performpaintoverchildren"},
        {as_method(&chooser_assist), "assist"},
        {as_method(&chooser_notify), "notify"},
    };
    // atomtype_cant keeps these methods from being called by a message sent in a patcher: they
    // take raw pointers, not atoms.
    for (const auto& m : methods)
        class_addmethod(c, m.m, m.name, atomtype_cant, 0);
    add_select_methods(c);
    add_item_methods(c);
    add_row_methods(c);
    add_preview_methods(c);
    add_appearance_attributes(c);
    // items is in neither attribute table, so the marks add_attr would give are set by hand. The
    // attribute must exist by now, hence the place after the add calls.
    class_attr_addattr_format(c, "items", "label", gensym("symbol"), 0, "s", gensym_tr("Items"));
    class_attr_addattr_format(c, "items", "category", gensym("symbol"), 0, "s", gensym_tr("Items"));
    class_attr_addattr_parse(c, "items", "style", gensym("symbol"), 0, "text_large");
    class_attr_addattr_parse(c, "items", "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "items", "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "items", "basic", gensym("long"), 0, "1");
    add_file_attributes(c);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 100. 100.");
    // On failure the class is freed and s_chooser_class stays null, so no box can be made and a
    // later call builds the class afresh.
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    s_chooser_class = c;
}
