// The "kivviewerbox" class: its attributes and life, the components of its views, the console
// data's notifications, row colours, the filter messages and the inlet's posts.
#include "console/kivviewerbox.h"

#include <cstddef>
#include <string>

#include "classes/method_call.h"
#include "console/eventviewer_component.h"
#include "console/eventviewer_model.h"
#include "console/kivwindow.h"
#include "console/reveal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jcolor.h"
#include "kiv/jstacking.h"
#include "kiv/jboxgeometry.h"
#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"

namespace kiv::app {

// Null until set elsewhere, in which case box_new falls back to Arial. It seeds the font of a new
// box together with the size below, before the box's own saved attributes are applied.
symbol* s_kivwindowcontroller_fontname = nullptr;
double s_kivwindowcontroller_fontsize = 12;

// Starts out null, so a caller has to test it before calling through it.
void (*kivviewerbox_filter_helper)(object* controller, long criterion, object* referent) = nullptr;

// Defined with the context menu.
void kivviewerbox_contextmenu(t_kivviewerbox* x, Postrow* row, t_atom_long sx, t_atom_long sy);
void kivviewerbox_tinge(t_kivviewerbox* x, object* o);

namespace {

using kiv::objects::as_method;

constexpr t_atom_ulong kBoxFlags = JBOX_NODRAWBOX | JBOX_GROWBOTH | JBOX_HILITE;
constexpr t_atom_ulong kClassBoxFlags = JBOX_COLOR | JBOX_FONTATTR | 0x100000;
constexpr long kPostFlags = 7;
// Null until kivviewerbox_initclass has registered the class. box_new tests it and creates nothing
// before then.
kivclass* s_viewerbox_class = nullptr;

// Pairs an attribute name with the theme colour it is linked to. The row's position is also the
// slot in the box's colours array, so reordering the table without the enum would attach names to
// the wrong colours.
struct ColourAttr {
    const char* name;
    const char* theme;
};
// In the order of KivviewerColour.
const ColourAttr kColours[kKivviewerColours] = {
    {"bgcolor", "inspector_background"},
    {"stripe2", "refbar_stripe2"},
    {"errorbg1", "kivwindow_errorbackground"},
    {"errorbg2", "kivwindow_errorbackground2"},
    {"warnbg1", "kivwindow_warningbackground1"},
    {"warnbg2", "kivwindow_warningbackground2"},
    {"errortext", "kivwindow_errortext"},
    {"warntext", "kivwindow_warningtext"},
    {"bugtext", "kivwindow_bugtext"},
    {"posttext", "kivwindow_posttext"},
    {"postobject", "kivwindow_postobject"},
    {"hilitetext", "kivwindow_postobject_hilite"},
    {"selectionbg", "kivwindow_selection_background"},
};

object* self(t_kivviewerbox* x)
{
    return &x->b.b_ob;
}

// Gives 0, the plain type, when there is no model or rowAt finds no row, so colour requests for
// positions beyond the last row still get an answer. The model is missing until late in box_new
// and again once box_free has deleted it.
int row_type(t_kivviewerbox* x, t_atom_long index)
{
    const Postrow* r = x->model ? x->model->rowAt(int(index)) : nullptr;
    return r ? r->type : 0;
}

void box_background(t_kivviewerbox* x, t_atom_long index, t_jrgba* out)
{
    if (!out)
        return;
    const int type = row_type(x, index);
    // Stripes follow the position on screen, not the row itself, so filtering never puts two equal
    // stripes together. Comparing with zero also treats a negative odd index as odd, since -1 % 2
    // is -1 in C++. For example, an error row at index 3 gets kErrorbg2, and at index 4 kErrorbg1.
    const bool odd = index % 2 != 0;
    if (type == 1)
        *out = x->colours[odd ? kErrorbg2 : kErrorbg1];
    else if (type == 2 || type == 3)
        *out = x->colours[odd ? kWarnbg2 : kWarnbg1];
    else
        *out = x->colours[odd ? kStripe2 : kBgcolor];
}

// Types 1 to 3 override both the message text and the object name with one colour. Any other type
// keeps the caller's plain colour, which is how the two columns differ on ordinary rows. Types 2
// and 3 share a background in box_background and are told apart only here.
KivviewerColour text_colour(int type, KivviewerColour plain)
{
    switch (type) {
    case 1: return kErrortext;
    case 2: return kWarntext;
    case 3: return kBugtext;
    default: return plain;
    }
}

void box_textcolor(t_kivviewerbox* x, t_atom_long index, t_jrgba* out)
{
    if (out)
        *out = x->colours[text_colour(row_type(x, index), kPosttext)];
}

// Either output may be null. The highlight colour does not depend on the row's type.
void box_name_textcolor(t_kivviewerbox* x, t_atom_long index, t_jrgba* out, t_jrgba* hilite)
{
    if (out)
        *out = x->colours[text_colour(row_type(x, index), kPostobject)];
    if (hilite)
        *hilite = x->colours[kHilitetext];
}

// Every inlet message ends up here as text. Once the console data has gone and x->data is null,
// the post is silently dropped.
void post(t_kivviewerbox* x, const std::string& text)
{
    if (x->data)
        kivwindow_poststring(x->data, nullptr, 0, kPostFlags, text.c_str());
}

std::string text_of(long ac, atom* av)
{
    if (ac <= 0 || !av)
        return {};
    long size = 0;
    // The pointer starts as null and atom_gettext hands back a block the caller owns. The text is
    // copied into the string before that block is released, so the result does not depend on it.
    char* text = nullptr;
    if (atom_gettext(ac, av, &size, &text, 0) != 0 || !text)
        return {};
    std::string out(text);
    sysmem_freeptr(text);
    return out;
}

void box_bang(t_kivviewerbox* x)
{
    post(x, "bang");
}

void box_int(t_kivviewerbox* x, t_atom_long n)
{
    atom a;
    atom_setlong(&a, n);
    post(x, text_of(1, &a));
}

void box_float(t_kivviewerbox* x, double f)
{
    atom a;
    atom_setfloat(&a, f);
    post(x, text_of(1, &a));
}

void box_list(t_kivviewerbox* x, symbol*, long ac, atom* av)
{
    post(x, text_of(ac, av));
}

void box_anything(t_kivviewerbox* x, symbol* s, long ac, atom* av)
{
    const std::string args = text_of(ac, av);
    // The space is added only when there are arguments: foo with 1 and 2 posts "foo 1 2", while
    // foo alone posts "foo" with no trailing blank.
    post(x, args.empty() ? std::string(s->name) : std::string(s->name) + " " + args);
}

void rebuild(t_kivviewerbox* x)
{
    x->model->updateData();
}

void box_showonlyerrors(t_kivviewerbox* x, t_atom_long flag)
{
    // Kind 1 is the row type that box_background paints as an error, and -1 lets every kind
    // through. Any nonzero flag counts as on.
    const int kind = flag ? 1 : -1;
    // A repeated setting returns before the rebuild, so follow_controller can call this for each
    // new view at little cost.
    if (x->model->filter().kind == kind)
        return;
    x->model->filter().kind = kind;
    rebuild(x);
}

// Clearing comes before adding, so one call can replace the whole list, and a null class with
// clear set just empties it. Only the filter is edited here; the rows are not rebuilt. Duplicates
// are kept.
void box_classfilter(t_kivviewerbox* x, symbol* s, t_atom_long clear)
{
    auto& classes = x->model->filter().classes;
    if (clear)
        classes.clear();
    if (s && s != gensym(""))
        classes.push_back(s);
}

// Edits the filter without rebuilding the rows. The single flag addresses the separate sidebar
// patcher, which clear leaves alone; otherwise the call works on the patcher list. Clear is
// handled before the null test, so a null patcher can still empty the list.
void box_patcherfilter(t_kivviewerbox* x, object* patcher, t_atom_long add, t_atom_long single, t_atom_long clear)
{
    ConsoleFilter& f = x->model->filter();
    if (clear)
        f.patchers.clear();
    if (!patcher)
        return;
    if (single) {
        f.sidebarpatcher = add ? patcher : nullptr;
    } else if (add) {
        f.patchers.push_back(patcher);
    } else if (auto found = std::find(f.patchers.begin(), f.patchers.end(), patcher); found != f.patchers.end()) {
        // Removes the first match only. Adding does not check for duplicates, so a patcher added
        // twice stays in the filter after one removal.
        f.patchers.erase(found);
    }
}

void box_textfilter(t_kivviewerbox* x, const char* text)
{
    x->model->setTextFilter(text ? text : "");
}

t_atom_long box_performfilter(t_kivviewerbox* x, Postrow* row)
{
    return x->model->performFilter(row) ? 1 : 0;
}

void box_rowdoubleclicked(t_kivviewerbox* x, t_atom_long index)
{
    // The index may no longer name a row by the time the click arrives, in which case rowAt gives
    // null and nothing is revealed.
    if (Postrow* row = x->model->rowAt(int(index)))
        postrow_reveal(row);
}

void box_selectionchanged(t_kivviewerbox* x)
{
    if (x->controller)
        object_method(x->controller, gensym("refreshcommands"));
}

// Scrolls every view, not just one. Row indexes start at zero, so with 5 rows the target is row 4;
// with none there is no valid target and the lists are left alone.
void scroll_to_end(t_kivviewerbox* x)
{
    int rows = 0;
    x->model->getNumRows(rows);
    for (auto& [view, c] : *x->components)
        if (rows > 0)
            c->list().scrollToEnsureRowIsOnscreen(rows - 1);
}

void box_focus(t_kivviewerbox* x, char on)
{
    x->focused = on;
    jbox_redraw(&x->b);
}

void box_focusgained(t_kivviewerbox* x)
{
    box_focus(x, 1);
}

void box_focuslost(t_kivviewerbox* x)
{
    box_focus(x, 0);
}

// The new component follows the controller's errors-only and time-stamp settings.
void follow_controller(t_kivviewerbox* x)
{
    if (!x->controller)
        return;
    box_showonlyerrors(x, object_attr_getchar(x->controller, gensym("showonlyerrors")));
    const bool times = object_attr_getchar(x->controller, gensym("showtimestamps")) != 0;
    // Lines are laid out again only when the setting really changes, because rebuildLines goes
    // through every visible row.
    if (times != x->model->getShowTimes()) {
        x->model->setShowTimes(times);
        x->model->rebuildLines();
    }
}

void box_newpatcherview(t_kivviewerbox* x, object* view)
{
    if (!view)
        return;
    // The component keeps using the box's model, so the views of one box share rows, filters and
    // measurements, and each component must be deleted before the model is. The box's list owns it
    // from the next line on.
    auto* c = new EventViewerComponent(*x->model);
    x->components->emplace_back(view, c);
    object_method(view, gensym("setcontainedcomponent"), x, c);
    follow_controller(x);
    kivviewerbox_refresh(x);
}

// A view holds its box's component only weakly: the box deletes the one of a view that goes.
void box_freepatcherview(t_kivviewerbox* x, object* view)
{
    auto& list = *x->components;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->first == view) {
            // The entry is erased right after the delete, so box_free does not delete the same
            // component again. Returning at once matters too, because erasing invalidates the
            // iterator.
            delete it->second;
            list.erase(it);
            return;
        }
}

void refresh_later(t_kivviewerbox* x, symbol*, short, atom*)
{
    kivviewerbox_refresh(x);
}

void box_patcherview_vis(t_kivviewerbox* x, object*)
{
    // The refresh is queued instead of being run inside the visibility notification. refresh_later
    // exists only to give it the argument list that defer_low calls with.
    defer_low(x, as_method(&refresh_later), nullptr, 0, nullptr);
}

symbol* attr_name(void* data)
{
    return data ? static_cast<symbol*>(object_method(data, gensym("getname"))) : nullptr;
}

// Messages from the console data are answered here and return 0. Everything else, including a font
// attribute change that was acted on, goes on to jbox_notify so the box keeps its standard
// behaviour.
t_kiv_err box_notify(t_kivviewerbox* x, symbol* s, symbol* msg, void* sender, void* data)
{
    if (sender && sender == x->data) {
        // The global console data goes at quit before the patchers still shown: the box keeps
        // no row of it, and asks nothing more of it.
        if (msg == gensym("free")) {
            // The model lets go of its rows before the refresh, which would otherwise draw rows
            // that are going away. With x->data null, box_free later neither detaches from nor
            // frees the data.
            x->model->forgetData();
            x->data = nullptr;
            kivviewerbox_refresh(x);
            return 0;
        }
        if (msg == gensym("add")) {
            // New rows are taken in even when no view is open, so a view opened later finds them.
            // Refreshing and scrolling are needed only when there are components.
            x->model->addNewRows();
            if (!x->components->empty()) {
                kivviewerbox_refresh(x);
                if (x->autoscroll || (x->controller && object_attr_getchar(x->controller, gensym("now"))))
                    scroll_to_end(x);
            }
            return 0;
        }
        if (msg == gensym("clear") || msg == gensym("invalidate")) {
            rebuild(x);
            // After a clear the selected indexes would refer to rows that are gone, so the
            // selection is dropped. An invalidate rebuilds the rows but leaves the selection as it
            // is.
            if (msg == gensym("clear"))
                for (auto& [view, c] : *x->components)
                    c->list().deselectAllRows();
            kivviewerbox_refresh(x);
            return 0;
        }
        if (msg == gensym("font")) {
            // The data is a pair of atoms, name then size. A first atom that is not a symbol
            // becomes a null name, which kivviewerbox_setfont reads as keeping the current one.
            const auto* a = static_cast<const atom*>(data);
            if (a)
                kivviewerbox_setfont(x, atom_gettype(a) == atomtype_symbol ? atom_getsym(a) : nullptr,
                                     atom_getfloat(a + 1));
            return 0;
        }
    }
    if (sender == self(x) && msg == gensym("attr_modified")) {
        symbol* name = attr_name(data);
        // kivviewerbox_setfont writes the box's fields directly instead of setting attributes, so
        // this does not set off another round of attr_modified.
        if (name == gensym("fontname") || name == gensym("fontsize"))
            kivviewerbox_setfont(x, object_attr_getsym(x, gensym("fontname")), object_attr_getfloat(x, gensym("fontsize")));
    }
    return jbox_notify(&x->b, s, msg, sender, data);
}

void read_theme(t_kivviewerbox* x)
{
    for (int i = 0; i < kKivviewerColours; ++i) {
        t_jrgba off{};
        // The highlight slot is the one colour whose starting value does not come from the theme
        // id in its table row.
        const char* id = i == kHilitetext ? "toolbar_enabled_on" : kColours[i].theme;
        jcolor_getcolor(gensym(id), &x->colours[i], &off);
    }
}

void link_theme(t_kivviewerbox* x)
{
    for (const ColourAttr& c : kColours)
        jcolor_linkcolor(x, gensym(c.theme), gensym(c.name));
}

// The order matters. Theme colours and default fields are set first so that saved attributes can
// override them, and those attributes decide which console data is used. The model needs that
// data, and setting the font needs the model. Attaching to the data is what makes its messages
// reach box_notify.
void* box_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_viewerbox_class || !d)
        return nullptr;
    auto* x = static_cast<t_kivviewerbox*>(object_alloc(s_viewerbox_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kBoxFlags, argc, argv);
    x->b.b_firstin = self(x);
    x->components = new std::vector<std::pair<object*, EventViewerComponent*>>;
    x->b.b_fontname = s_kivwindowcontroller_fontname ? s_kivwindowcontroller_fontname : gensym("Arial");
    x->b.b_fontsize = s_kivwindowcontroller_fontsize;
    x->autoscroll = x->showcontextmenu = x->globalkivwindow = 0;
    read_theme(x);
    attr_dictionary_process(x, d);
    link_theme(x);
    x->focused = 0;
    if (x->globalkivwindow) {
        kivwindow_initclass();
        x->data = reinterpret_cast<t_kivwindow*>(kivwindow_global());
    } else {
        x->data = kivwindow_new_private();
    }
    // The model does not exist yet at this point, so only the box part and the component list have
    // to be undone.
    if (!x->data) {
        jbox_free(&x->b);
        delete x->components;
        x->components = nullptr;
        return nullptr;
    }
    if (!x->globalkivwindow)
        x->b.b_drawfirstin = 1;
    x->model = new KivWindowEventViewerModel(x->data, self(x));
    kivviewerbox_setfont(x, object_attr_getsym(x, gensym("fontname")), object_attr_getfloat(x, gensym("fontsize")));
    object_attach_byptr(x, x->data);
    jbox_ready(&x->b);
    return x;
}

// Tears down in dependency order. The component list must still exist while jbox_free runs,
// because box_freepatcherview reads it. Leftover components go next, and the model they refer to
// goes after them.
void box_free(t_kivviewerbox* x)
{
    jbox_free(&x->b);  // views drop their components through freepatcherview
    if (x->components) {
        for (auto& [view, c] : *x->components)
            delete c;
        delete x->components;
        x->components = nullptr;
    }
    delete x->model;
    x->model = nullptr;
    if (x->data) {
        // Detaching comes before the free, so the box is not notified about the end of data it is
        // releasing itself. Only private data belongs to the box; the global console data is
        // shared and is left alive.
        object_detach_byptr(x, x->data);
        if (!x->globalkivwindow)
            object_free(x->data);
        x->data = nullptr;
    }
}

// The field at the offset must be a single char, since the attribute reads and writes it as one.
void add_char_attr(kivclass* c, const char* name, std::size_t offset)
{
    class_addattr(c, attr_offset_new(name, gensym("char"), 0, nullptr, nullptr, static_cast<t_atom_long>(offset)));
}

}  // namespace

// A null view means any view and yields the first component in the list. The result is null when
// the view is unknown or no view is open, so callers must check it. The box keeps ownership.
EventViewerComponent* kivviewerbox_component(t_kivviewerbox* x, object* view)
{
    for (auto& [v, c] : *x->components)
        if (v == view || !view)
            return c;
    return nullptr;
}

void kivviewerbox_refresh(t_kivviewerbox* x)
{
    if (x->components)
        for (auto& [view, c] : *x->components)
            c->refresh();
}

// A null or empty name and a size of zero or less each leave the current value alone, so a null
// name with size 14 changes only the size. The model and component list must exist. The model gets
// the font before the lists take their line heights and repaint.
void kivviewerbox_setfont(t_kivviewerbox* x, symbol* name, double size)
{
    if (name && name != gensym(""))
        x->b.b_fontname = name;
    if (size > 0)
        x->b.b_fontsize = size;
    juce::Font font(juce::String::fromUTF8(x->b.b_fontname ? x->b.b_fontname->name : ""), float(x->b.b_fontsize),
                    juce::Font::plain);
    font.setHeight(float(x->b.b_fontsize));
    x->model->setFont(font);
    for (auto& [view, c] : *x->components) {
        c->list().setLineHeight(c->lineHeight());
        c->refresh();
        c->repaint();
    }
}

// Empties the four lists but keeps the text, the kind and the sidebar patcher. The visible rows
// stay as they are until the model's data is next updated.
void kivviewerbox_clearfilterlist(t_kivviewerbox* x)
{
    ConsoleFilter& f = x->model->filter();
    f.patchers.clear();
    f.classes.clear();
    f.objects.clear();
    f.devices.clear();
}

// Can be called repeatedly: once the class is registered, further calls return 0 at once. It
// returns -1 on failure and leaves the class pointer null, so a later call may try again.
t_kiv_err kivviewerbox_initclass()
{
    if (s_viewerbox_class)
        return 0;
    kivclass* c = class_new("kivviewerbox", as_method(&box_new), as_method(&box_free), sizeof(t_kivviewerbox), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return -1;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kClassBoxFlags);
    struct {
        method fn;
        const char* name;
    } const cant[] = {
        {as_method(&box_newpatcherview), "newpatcherview"},
        {as_method(&box_patcherview_vis), "patcherview_vis"},
        {as_method(&box_freepatcherview), "freepatcherview"},
        {as_method(&box_rowdoubleclicked), "rowdoubleclicked"},
        {as_method(&box_selectionchanged), "selectionchanged"},
        {as_method(&box_background), "background"},
        {as_method(&box_textcolor), "textcolor"},
        {as_method(&box_name_textcolor), "name_textcolor"},
        {as_method(&box_notify), "notify"},
        {as_method(&box_showonlyerrors), "showonlyerrors"},
        {as_method(&box_classfilter), "classfilter"},
        {as_method(&box_patcherfilter), "patcherfilter"},
        {as_method(&box_textfilter), "textfilter"},
        {as_method(&kivviewerbox_contextmenu), "contextmenu"},
        {as_method(&kivviewerbox_tinge), "tinge"},
        {as_method(&box_performfilter), "performfilter"},
        {as_method(&scroll_to_end), "scrolltoend"},
        {as_method(&box_focusgained), "focusgained"},
        {as_method(&box_focuslost), "focuslost"},
    };
    // as_method erases the signatures, so the compiler cannot check these handlers. The parameters
    // of each one must match what its callers pass under that name.
    for (const auto& m : cant)
        class_addmethod(c, m.fn, m.name, atomtype_cant, 0);
    class_addmethod(c, as_method(&box_bang), "bang", 0);
    class_addmethod(c, as_method(&box_int), "int", atomtype_long, 0);
    class_addmethod(c, as_method(&box_float), "float", atomtype_float, 0);
    class_addmethod(c, as_method(&box_list), "list", atomtype_gimme, 0);
    class_addmethod(c, as_method(&box_anything), "anything", atomtype_gimme, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 200. 200.");
    class_attr_addattr_parse(c, "fontname", "default", gensym("symbol"), 0, "Arial");
    class_attr_addattr_parse(c, "fontsize", "default", gensym("float64"), 0, "10.");
    for (int i = 0; i < kKivviewerColours; ++i) {
        const char* name = kColours[i].name;
        // Each colour is exposed as four float64 values inside the colours array. Index 2,
        // errorbg1, lies two t_jrgba structs past the start of the array, so the attribute writes
        // straight into the slot that box_background reads.
        class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, as_method(&jgraphics_attr_setrgba),
                                               0, offsetof(t_kivviewerbox, colours) + size_t(i) * sizeof(t_jrgba)));
        class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
        class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "rgba");
    }
    add_char_attr(c, "focused", offsetof(t_kivviewerbox, focused));
    add_char_attr(c, "autoscroll", offsetof(t_kivviewerbox, autoscroll));
    add_char_attr(c, "showcontextmenu", offsetof(t_kivviewerbox, showcontextmenu));
    add_char_attr(c, "globalkivwindow", offsetof(t_kivviewerbox, globalkivwindow));
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return -1;
    }
    // Set only after registration has succeeded, so box_new never allocates from a class that was
    // freed on the failure path.
    s_viewerbox_class = c;
    return 0;
}

}  // namespace kiv::app
