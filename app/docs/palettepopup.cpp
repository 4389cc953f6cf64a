// The palette popup: a locked patcher of object icons grouped by category. Hovering an icon shows
// its name, insert-object shortcut and description; a click asks the owner view to insert the
// object; with several categories, a click on a label switches the icons shown.
#include "docs/palettepopup.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "docs/palette_layout.h"
#include "docs/popup_patcher.h"
#include "docs/refpage.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jfont.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "paramswindow/window_patcher.h"
#include "prefs/preferences.h"
#include "appobject/app_keycommands.h"

namespace kiv::app::docs {
namespace {

using kiv::objects::as_method;
namespace pw = kiv::editor::paramswindow;
// Builds a window of object icons when the popup is double-clicked, then answers the mouse.
// make_window creates a locked patcher, make_icons fills it with boxes from the category
// dictionary, and palette_layout moves them to their places and sizes the window. Icon events then
// arrive in palettepopup_notify, and clicks on a label in palettepopup_tab. The boxes belong to
// the patcher, so the popup holds bare pointers that forget_window drops when the patcher goes.
// palettepopup_setowner must supply the categories before the window is made, or it comes up
// without icons.
constexpr int kMaxCategories = PALETTEPOPUP_MAXCATEGORIES;
// The label boxes carry the same 11.6 in their attribute text. layout_labels measures with this
// constant, so changing one without the other gives labels that do not fit their boxes.
constexpr double kLabelFontSize = 11.6;

// Kept apart from t_palettepopup because object_alloc runs no C++ constructors, and vectors need
// theirs.
struct PaletteParts {
    // Indexed by category in the order read_categories returns. The pointers are not owned; the
    // boxes live in the patcher.
    std::array<std::vector<object*>, kMaxCategories> icons;
};

struct t_palettepopup {
    object ob;
    // Null while there is no window, which is what lets a double-click make one.
    object* patcher;
    object* view;
    object* caption;
    object* description;
    object* separator;
    object* highlight;
    object* labels[kMaxCategories];
    object* tabs[kMaxCategories];
    // Position and width of the labels as last laid out, kept so that a category switch can move
    // the highlight without measuring text again.
    double labelx[kMaxCategories];
    double labelw[kMaxCategories];
    // The last grid computed by palette_layout; hover uses rows and width to place the description
    // again.
    long rows, columns, width, height;
    PaletteParts* parts;
    object* ownerview;
    t_dictionary* categories;
    // The number of categories found when the window was made, at most kMaxCategories. Two or more
    // switch on the label strip, the click screens and the highlight.
    long count;
    long current;
    // The highest number of icons made for one category, not of class names listed, since an icon
    // that fails is left out.
    long largest;
};

// Null until registration succeeds. It is used both to allocate and to check an object's class
// before a cast.
kivclass* s_palettepopup_class = nullptr;
kivclass* s_webtest_class = nullptr;

void palette_settext(object* box, symbol* text)
{
    if (!box)
        return;
    atom a;
    atom_setsym(&a, text);
    object_method_typed(box, gensym("set"), 1, &a, nullptr);
}

t_jrgba theme_colour(const char* id)
{
    // Both start as opaque black, so that is the result if the lookup leaves them untouched.
    t_jrgba on{0, 0, 0, 1}, off{0, 0, 0, 1};
    jcolor_getcolor(gensym(id), &on, &off);
    return on;
}

std::string system_font()
{
    return pw::quoted(preferences_getsystemfontname()->name);
}

// The category's class names, primary then secondary.
std::vector<symbol*> category_classes(t_dictionary* category)
{
    std::vector<symbol*> out;
    // Primary names come first, and this order becomes the icon order in the grid. A missing list
    // is skipped, and a null category gives no names.
    for (const char* key : {"primary_classes", "secondary_classes"}) {
        object* arr = nullptr;
        if (!category || dictionary_getatomarray(category, gensym(key), &arr) != 0 || !arr)
            continue;
        long ac = 0;
        atom* av = nullptr;
        atomarray_getatoms(reinterpret_cast<t_atomarray*>(arr), &ac, &av);
        for (long i = 0; i < ac; ++i)
            if (atom_gettype(av + i) == atomtype_symbol)
                out.push_back(atom_getsym(av + i));
    }
    return out;
}

// The category dictionaries, at most six.
std::vector<t_dictionary*> read_categories(t_dictionary* d)
{
    std::vector<t_dictionary*> out;
    object* arr = nullptr;
    if (!d || dictionary_getatomarray(d, gensym("categories"), &arr) != 0 || !arr)
        return out;
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(arr), &ac, &av);
    // The limit tests what was kept, not the position in the array, so entries that are not
    // dictionaries use up no place. With eight entries of which the first is a number, entries two
    // to seven are read and the eighth is ignored.
    for (long i = 0; i < ac && static_cast<int>(out.size()) < kMaxCategories; ++i) {
        object* o = atom_gettype(av + i) == atomtype_object ? static_cast<object*>(atom_getobj(av + i)) : nullptr;
        if (o && object_classname(o) == gensym("dictionary"))
            out.push_back(reinterpret_cast<t_dictionary*>(o));
    }
    return out;
}

symbol* category_name(t_dictionary* category)
{
    symbol* name = nullptr;
    if (!category || dictionary_getsym(category, gensym("name"), &name) != 0 || !name)
        return gensym("");
    return symbol_tr(name);
}

// Sends eight floats: an opaque grey made of the from value three times and alpha 1, then the
// target colour. A from of 1 with a red target gives 1 1 1 1 1 0 0 1.
void remap(object* icon, const char* message, double from, const t_jrgba& to)
{
    atom a[8];
    for (int i = 0; i < 3; ++i)
        atom_setfloat(a + i, from);
    atom_setfloat(a + 3, 1);
    atom_setfloat(a + 4, to.red);
    atom_setfloat(a + 5, to.green);
    atom_setfloat(a + 6, to.blue);
    atom_setfloat(a + 7, to.alpha);
    object_method_typed(icon, gensym(message), 8, a, nullptr);
}

// Measures the names in the bold label font, then places each label and its click screen on the
// same rectangle. The dictionary is read again here, so it must still give the categories
// make_icons counted; make_window runs the two back to back.
void layout_labels(t_palettepopup* x, double y)
{
    const std::vector<t_dictionary*> cats = read_categories(x->categories);
    t_jfont* font = jfont_create(preferences_getsystemfontname()->name, JGRAPHICS_FONT_SLANT_NORMAL,
                                 JGRAPHICS_FONT_WEIGHT_BOLD, kLabelFontSize);
    double widths[kMaxCategories] = {};
    double total = 0;
    for (long i = 0; i < x->count; ++i) {
        double h = 0;
        jfont_text_measure(font, category_name(cats[size_t(i)])->name, widths + i, &h);
        total += widths[i] + 6;
    }
    jfont_destroy(font);
    double gap = 3;
    double labely = y;
    if (x->count >= 2) {
        // Spreads the labels over the window width. At width 400 with names 50 and 70 wide, total
        // is 132 and the gap 255: the first label runs from 8 to 61 and the second from 316 to
        // 389.
        gap = (double(x->width) - 16 - total) / double(x->count - 1) + 3;
        labely = 5;
    }
    // A single label starts at 8 on the caption's own line, which is why hover hides it before
    // showing a caption.
    double at = 8;
    for (long i = 0; i < x->count; ++i) {
        const double w = widths[i] + 3;
        popup_box_rect(x->labels[i], at, labely, w, 30);
        palette_settext(x->labels[i], category_name(cats[size_t(i)]));
        popup_box_rect(x->tabs[i], at, labely, w, 30);
        x->labelx[i] = at;
        x->labelw[i] = w;
        at += w + gap;
    }
}

// Computes the grid for the shown category and moves the boxes to it. The labels flag is set while
// the window is being made; a category switch passes false, so the labels stay put and the
// dictionary is not read again.
void palette_layout(t_palettepopup* x, bool labels)
{
    // With no categories this is the empty list at index 0, so the code below needs no special
    // case.
    const std::vector<object*>& shown = x->parts->icons[size_t(x->count >= 2 ? x->current : 0)];
    const PaletteGrid g = palette_grid(long(shown.size()), x->count, x->largest);
    x->rows = g.rows;
    x->columns = g.columns;
    x->width = g.width;
    x->height = g.height;
    // The view is still null while make_window lays out, so this resizes only a window already on
    // screen.
    if (x->view) {
        t_rect r{};
        if (patcherview_get_rect(x->view, &r) == 0) {
            r.width = double(g.width);
            r.height = double(g.height);
            patcherview_set_rect(x->view, &r);
        }
    }
    // Moves the icons and the text line down to leave room for the label strip.
    const double shift = x->count >= 2 ? 33 : 0;
    // The column test also keeps the division below from dividing by zero. With 4 columns, icon 5
    // falls in column 1, row 1, at 44, 44, or 44, 77 under a label strip.
    for (size_t k = 0; k < shown.size() && g.columns > 0; ++k) {
        const long col = long(k) % g.columns, row = long(k) / g.columns;
        popup_box_rect(shown[k], double(col * 32 + 12), double(row * 32 + 12) + shift, 24, 24);
    }
    const double y = double(g.rows * 32 + 17) + shift;
    popup_box_rect(x->separator, 0, y, double(g.width), 1);
    popup_box_rect(x->caption, 8, y, 100, 0);
    popup_box_rect(x->description, 108, y, double(g.width) - 108, 0);
    if (labels)
        layout_labels(x, y);
    // Comes after layout_labels, which fills labelx and labelw on the first layout.
    if (x->count >= 2)
        popup_box_rect(x->highlight, x->labelx[x->current] + 2, 25, x->labelw[x->current], 3);
}

// May return null; palette_settext and popup_box_rect both ignore a null box, so the callers need
// not check. The box waits at -100, -100, outside the visible area, until palette_layout places
// it.
object* text_box(object* patcher, bool bold)
{
    if (!outside_class_loaded("comment"))
        return nullptr;
    char text[512];
    std::snprintf(text, sizeof text,
                  "@kivclass comment @patching_rect -100 -100 1 1 @fontsize 11.6 @fontname %s%s @text \"\"",
                  system_font().c_str(), bold ? " @fontface bold" : "");
    object* box = pw::new_box(patcher, text);
    if (box)
        jcolor_linkcolor(box, gensym("kivwindow_posttext"), gensym("textcolor"));
    return box;
}

object* line_box(object* patcher, bool thick)
{
    if (!outside_class_loaded("arvo.line"))
        return nullptr;
    object* box = pw::new_box(patcher, std::string("@kivclass arvo.line @patching_rect -100 -100 1 1") +
                                           (thick ? " @border 2" : ""));
    if (box)
        jcolor_linkcolor(box, gensym("toolbar_disabled_active"), gensym("linecolor"));
    return box;
}

// Reads the categories once, sets count, current and largest from them, and makes the icons, click
// screens and labels. It must run before palette_layout, which depends on those three numbers.
void make_icons(t_palettepopup* x)
{
    const std::vector<t_dictionary*> cats = read_categories(x->categories);
    x->count = long(cats.size());
    x->current = 0;
    x->largest = 0;
    const t_jrgba background = theme_colour("formatpalette_background");
    const t_jrgba off = theme_colour("toolbar_enabled_off");
    const t_jrgba over = theme_colour("toolbar_active_unique");
    for (size_t i = 0; i < cats.size(); ++i) {
        for (symbol* c : category_classes(cats[i])) {
            char text[1024];
            // The class name serves as the image's file name and as the data name, which hover and
            // the click handler read back to learn what the icon stands for.
            std::snprintf(text, sizeof text,
                          "@kivclass svgcolor @patching_rect -100 -100 1 1 @filename %s.svg @dataname \"%s\" @dataindex %ld",
                          c->name, c->name, long(i));
            object* icon = pw::new_box(x->patcher, text);
            if (!icon)
                continue;
            remap(icon, "remap_global", 1, background);
            remap(icon, "remap_off", 0, off);
            remap(icon, "remap_mouseover", 0, over);
            // Attaching the popup is what brings the icon's mouse messages to palettepopup_notify.
            object_attach_byptr_register(x, icon, gensym("box"));
            x->parts->icons[i].push_back(icon);
        }
        x->largest = std::max(x->largest, long(x->parts->icons[i].size()));
    }
    const t_jrgba labelcolour = off;
    for (long i = 0; i < x->count; ++i) {
        // A single category has nothing to switch to, so it gets a label but no click screen.
        if (x->count >= 2) {
            x->tabs[i] = pw::new_box(x->patcher, "@kivclass clickscreen @patching_rect -100 -100 1 1");
            // Makes the popup the receiver of the screen's clicks, handled by palettepopup_tab.
            if (x->tabs[i])
                object_attr_setobj(x->tabs[i], gensym("listener"), &x->ob);
        }
        if (!outside_class_loaded("comment"))
            continue;
        char text[512];
        std::snprintf(text, sizeof text,
                      "@kivclass comment @patching_rect -100 -100 1 1 @fontsize 11.6 @fontname %s @fontface bold "
                      "@text \"\" @textcolor %.2f %.2f %.2f %.2f",
                      system_font().c_str(), labelcolour.red, labelcolour.green, labelcolour.blue, labelcolour.alpha);
        x->labels[i] = pw::new_box(x->patcher, text);
    }
}

// Drops the pointers without freeing anything, as the boxes go with their patcher. Clearing
// patcher and view also lets the next double-click build a new window. It needs parts, so it must
// run before parts is deleted.
void forget_window(t_palettepopup* x)
{
    x->patcher = x->view = nullptr;
    x->caption = x->description = x->separator = x->highlight = nullptr;
    for (int i = 0; i < kMaxCategories; ++i)
        x->labels[i] = x->tabs[i] = nullptr;
    for (auto& list : x->parts->icons)
        list.clear();
}

void make_window(t_palettepopup* x)
{
    const std::string title = pw::quoted(gensym_tr("Palette")->name);
    // The 600 by 400 size is provisional; the real one is known after the icons are made and laid
    // out, and is written to defrect below.
    object* p = popup_patcher_new(dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @presentation 0 @toolbarvisible 0 @noedit 1", 200.0, 200.0, 600.0,
        400.0, title.c_str()));
    // Nothing has been stored yet, so a later double-click tries again.
    if (!p)
        return;
    x->patcher = p;
    object_attr_setlong(p, gensym("locked"), 1);
    // Needed to hear the patcher's "free" message, on which the popup forgets the window.
    object_attach_byptr(x, p);
    jcolor_linkcolor(p, gensym("formatpalette_background"), gensym("locked_bgcolor"));
    x->caption = text_box(p, true);
    x->description = text_box(p, false);
    x->separator = line_box(p, false);
    x->highlight = line_box(p, true);
    make_icons(x);
    palette_layout(x, true);
    atom r[4];
    atom_setfloat(r, 0);
    atom_setfloat(r + 1, 0);
    atom_setfloat(r + 2, double(x->width));
    atom_setfloat(r + 3, double(x->height));
    object_attr_setvalueof(p, gensym("defrect"), 4, r);
    palette_layout(x, true);
    // Shown after the size is set, and before the first view is asked for.
    object_method(p, gensym("vis"));
    x->view = jpatcher_get_firstview(p);
    if (x->view)
        object_attach_byptr(x, x->view);
}

// Brings an existing view forward, or makes the window when there is no patcher. With a patcher
// but no view it does nothing.
void palettepopup_dblclick(t_palettepopup* x)
{
    if (x->view)
        object_method(x->view, gensym("vis"));
    else if (!x->patcher)
        make_window(x);
}

// The first word of the icon's data name, at most 255 characters.
std::string first_word(symbol* dataname)
{
    std::string name = dataname ? dataname->name : "";
    if (const auto at = name.find(' '); at != std::string::npos)
        name.resize(at);
    if (name.size() > 255)
        name.resize(255);
    return name;
}

// Looks up the caption and the digest by the first word of the data name: "foo 1 2" is looked up
// as "foo". A class without reference information gets an empty description.
void hover(t_palettepopup* x, object* icon)
{
    if (x->count == 1 && x->labels[0])
        object_attr_setlong(x->labels[0], gensym("hidden"), 1);
    const std::string name = first_word(object_attr_getsym(icon, gensym("dataname")));
    palette_settext(x->caption, gensym(palettepopup_caption(name.c_str()).c_str()));
    symbol* digest = nullptr;
    t_dictionary* info = object_refpage_get_class_info_fromclassname_ex(gensym("box"), gensym(name.c_str()));
    if (!info || dictionary_getsym(info, gensym("digest"), &digest) != 0 || !digest)
        digest = gensym("");
    palette_settext(x->description, digest);
    // The same rectangle as in palette_layout; the two formulas must be changed together.
    popup_box_rect(x->description, 108, double(x->rows * 32 + 17) + (x->count >= 2 ? 33 : 0), double(x->width) - 108, 0);
}

// Searches the hidden categories too, comparing addresses only, so the sender can be checked
// before it is treated as a box.
bool is_icon(t_palettepopup* x, void* sender)
{
    for (const auto& list : x->parts->icons)
        for (object* icon : list)
            if (icon == sender)
                return true;
    return false;
}

void palettepopup_notify(t_palettepopup* x, symbol*, symbol* msg, void* sender, void*)
{
    // Reached when the patcher is freed by something other than palettepopup_free, which detaches
    // first. Other messages from the patcher are ignored.
    if (sender && sender == x->patcher) {
        if (msg == gensym("free")) {
            object_detach_byptr(x, x->patcher);
            forget_window(x);
        }
        return;
    }
    if (!is_icon(x, sender))
        return;
    auto* icon = static_cast<object*>(sender);
    if (msg == gensym("mouseenter")) {
        hover(x, icon);
    } else if (msg == gensym("mouseleave")) {
        palette_settext(x->caption, gensym(""));
        palette_settext(x->description, gensym(""));
    } else if (msg == gensym("mouseup") && x->ownerview) {
        atom a;
        atom_setsym(&a, object_attr_getsym(icon, gensym("dataname")));
        object_method_typed(x->ownerview, gensym("insertincenter"), 1, &a, nullptr);
    }
}

// Finds the category whose click screen was hit; an unknown screen or the category already shown
// changes nothing.
void palettepopup_tab(t_palettepopup* x, object* tab)
{
    long index = -1;
    for (long i = 0; i < x->count; ++i)
        if (tab && x->tabs[i] == tab)
            index = i;
    if (index < 0 || index == x->current)
        return;
    // Runs before current changes, because it must move the old category's icons away. They are
    // parked rather than freed, so switching back needs no new boxes.
    for (object* icon : x->parts->icons[size_t(x->current)])
        popup_box_rect(icon, -100, -100, 10, 10);
    x->current = index;
    palette_layout(x, false);
}

void* palettepopup_new(symbol*, t_atom_long, atom*)
{
    auto* x = static_cast<t_palettepopup*>(object_alloc(s_palettepopup_class));
    if (!x)
        return nullptr;
    x->parts = new PaletteParts;
    return x;
}

// Detaches before freeing the patcher, so that its "free" message does not come back to a popup
// that is itself being freed.
void palettepopup_free(t_palettepopup* x)
{
    if (x->patcher) {
        object* p = x->patcher;
        object_detach_byptr(x, p);
        forget_window(x);
        object_free(p);
    }
    delete x->parts;
    x->parts = nullptr;
}

// The "webtest" class allocates a plain object and adds no behaviour: its notify and free methods
// are empty.
void webtest_notify(object*, symbol*, symbol*, void*, void*) {}
void* webtest_new(symbol*, t_atom_long, atom*)
{
    return object_alloc(s_webtest_class);
}
void webtest_free(object*) {}

}  // namespace

// The class is compared before the cast, so an object of another class gives null.
object* palettepopup_window(object* popup)
{
    if (!popup || object_class(popup) != s_palettepopup_class)
        return nullptr;
    return reinterpret_cast<t_palettepopup*>(popup)->patcher;
}

std::string palettepopup_caption(const char* name)
{
    std::string text = name ? name : "";
    symbol* key = kiv::app::keycommand_lookupinsertobj(gensym(text.c_str()));
    // Without a shortcut the bare name is returned. With the shortcut "g", the name "foo" becomes
    // "foo  (g)" with a thin space on either side of the g.
    if (!key || !key->name[0])
        return text;
    const char* thin = "\xe2\x80\x89";
    return text + "  (" + thin + key->name + thin + ")";
}

}  // namespace kiv::app::docs

using namespace kiv::app::docs;

extern "C" {

// A new owner view takes effect on the next click, but new categories do not change a window that
// already exists, since they are read while it is being made.
void palettepopup_setowner(object* popup, object* ownerview, t_dictionary* categories)
{
    if (!popup || object_class(popup) != s_palettepopup_class)
        return;
    auto* x = reinterpret_cast<t_palettepopup*>(popup);
    x->ownerview = ownerview;
    x->categories = categories;
}

// Can be called repeatedly: a class already registered is skipped. The static pointer is set after
// registration succeeds; a class that fails is freed, and a later call tries again.
void palettepopup_initclass(void)
{
    if (!s_palettepopup_class) {
        kivclass* c = class_new("palettepopup", as_method(&palettepopup_new), as_method(&palettepopup_free),
                                static_cast<t_atom_long>(sizeof(t_palettepopup)), nullptr, atomtype_gimme, 0);
        if (c) {
            class_addmethod(c, as_method(&palettepopup_dblclick), "dblclick", atomtype_cant, 0);
            class_addmethod(c, as_method(&palettepopup_notify), "notify", atomtype_cant, 0);
            class_addmethod(c, as_method(&palettepopup_tab), "clickscreen_mousedown", atomtype_cant, 0);
            if (class_register(gensym("box"), c) == 0)
                s_palettepopup_class = c;
            else
                class_free(c);
        }
    }
    if (!s_webtest_class) {
        kivclass* c = class_new("webtest", as_method(&webtest_new), as_method(&webtest_free),
                                static_cast<t_atom_long>(sizeof(object)), nullptr, atomtype_gimme, 0);
        if (c) {
            class_addmethod(c, as_method(&webtest_notify), "notify", atomtype_cant, 0);
            if (class_register(gensym("box"), c) == 0)
                s_webtest_class = c;
            else
                class_free(c);
        }
    }
}

}  // extern "C"
