// The colour popup's click areas and their menus: variations, fill mode, palettes, the colour
// as text (copy and paste) and the named interface colours.
#include <cmath>
#include <cstdio>
#include <string>

#include "colour/colorpopup_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dropmenu.h"
#include "kiv/jaccess.h"
#include "kiv/jrgba.h"
#include "kiv/objectnew.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace kiv::controls::colour {
namespace {

symbol* sym(const char* s)
{
    return gensym(s);
}

// Bits of the mask that the clipboard's "datatypes" method returns, tested in
// clipboard_has_plain_text.
constexpr long kPlainText = 1;
constexpr long kPatcherTexts = 2 | 4 | 16;

// The caller owns the result and frees it after one operation; a null result has to be handled.
object* new_clipboard()
{
    return static_cast<object*>(object_new_typed(sym("nobox"), sym("clipboard"), 0, nullptr));
}

void put_clipboard(const std::string& text)
{
    if (object* cb = new_clipboard()) {
        object_method(cb, sym("setdata"), reinterpret_cast<void*>(static_cast<t_atom_long>(text.size())),
                      reinterpret_cast<void*>(1), const_cast<char*>(text.c_str()));
        object_free(cb);
    }
}

// With no clipboard object the answer is false, which leaves Paste disabled in popup_hexmenu.
bool clipboard_has_plain_text()
{
    object* cb = new_clipboard();
    if (!cb)
        return false;
    const auto types = reinterpret_cast<t_atom_long>(object_method(cb, sym("datatypes")));
    object_free(cb);
    // Plain text counts when none of the bits 2, 4 and 16 is set beside it: a mask of 1 passes, 3
    // (1 | 2) does not.
    return (types & kPlainText) && !(types & kPatcherTexts);
}

// Failure gives an empty string, so callers need no separate error path.
std::string clipboard_text()
{
    object* cb = new_clipboard();
    if (!cb)
        return {};
    t_handle h = sysmem_newhandle(0);
    std::string text;
    // The text is copied out of the handle up to its first zero byte, and this has to happen
    // before the handle is freed.
    if (reinterpret_cast<t_atom_long>(object_method(cb, sym("getdata"), h, reinterpret_cast<void*>(1))) == 0 && *h)
        text = *h;
    sysmem_freehandle(h);
    object_free(cb);
    return text;
}

// Takes over the menu and destroys it. The result is 0 for a null menu, the same value callers
// read as nothing chosen.
int popup_menu_below(t_colorpopup* x, t_jpopupmenu* menu, object* label, long item)
{
    if (!menu)
        return 0;
    // The rectangle is worked out before the menu opens; x must not be touched after this call,
    // since the popup may have been closed meanwhile.
    const int chosen = jpopupmenu_popup_belowrect(menu, item, popup_screenrect(x, label));
    jpopupmenu_destroy(menu);
    return chosen;
}

double channel(double v)
{
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    if (!(v > 0))
        return 0;
    return v >= 1 ? 1 : v;
}

}  // namespace

// Shifts the box's patching rectangle by the view's origin and keeps its size: a box at (10, 200)
// in a view at (300, 100) gives (310, 300). With no view the coordinates stay unshifted.
t_rect popup_screenrect(t_colorpopup* x, object* box)
{
    t_rect r{0, 0, 0, 0};
    if (box)
        jbox_get_patching_rect(box, &r);
    if (x->view) {
        double v[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(x->view, sym("rect"), 4, v);
        r.x += v[0];
        r.y += v[1];
    }
    return r;
}

t_jpopupmenu* popup_transformmenu(t_colorpopup* x)
{
    if (!x->strip)
        return nullptr;
    long count = 0;
    symbol** names = nullptr;
    object_method(x->strip, sym("gettransforms"), &count, &names);
    symbol* current = object_attr_getsym(x->strip, sym("transform"));
    t_jpopupmenu* menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    // Item ids start at 1 because 0 means no choice. Comparing pointers is enough for the tick, as
    // gensym gives equal names the same symbol.
    for (long i = 0; i < count; ++i)
        jpopupmenu_additem(menu, i + 1, names[i]->name, nullptr, names[i] == current, 0, nullptr);
    if (names)
        sysmem_freeptr(names);
    return menu;
}

// Asks the strip for its list again and maps the id back to an index, so item 3 picks names[2].
// This relies on the strip listing its transforms in the same order as when the menu was built.
void popup_transformmenu_choose(t_colorpopup* x, long item)
{
    if (!x->strip || item < 1)
        return;
    long count = 0;
    symbol** names = nullptr;
    object_method(x->strip, sym("gettransforms"), &count, &names);
    if (item <= count) {
        object_attr_setsym(x->strip, sym("transform"), names[item - 1]);
        popup_settext(x->varlabel, std::string(names[item - 1]->name) + " " + down_arrow());
    }
    if (names)
        sysmem_freeptr(names);
}

// Ids are the fill type plus 1, which popup_fillmodemenu_choose undoes.
t_jpopupmenu* popup_fillmodemenu(t_colorpopup* x)
{
    t_jpopupmenu* menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    jpopupmenu_additem(menu, 1, str_tr("Color Fill"), nullptr, x->filltype == 0, 0, nullptr);
    jpopupmenu_additem(menu, 2, str_tr("Gradient"), nullptr, x->filltype == 1, 0, nullptr);
    return menu;
}

void popup_fillmodemenu_choose(t_colorpopup* x, long item)
{
    if (item == 1 || item == 2)
        popup_changefilltype(x, static_cast<char>(item - 1));
}

t_jpopupmenu* popup_hexmenu(t_colorpopup* x)
{
    t_jrgba c{0, 0, 0, 1};
    popup_currentcolor(x, &c);
    t_jpopupmenu* menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    char text[256];
    // The translated text serves as the format string, so each translation has to keep exactly one
    // %s.
    std::snprintf(text, sizeof text, str_tr("Copy Hex Value (%s)"), jgraphics_jrgba_tohexstring(&c, 0));
    jpopupmenu_additem(menu, 1, text, nullptr, 0, 0, nullptr);
    char values[128];
    std::snprintf(values, sizeof values, "%.3f %.3f %.3f %.3f", c.red, c.green, c.blue, c.alpha);
    std::snprintf(text, sizeof text, str_tr("Copy Float Values (%s)"), values);
    jpopupmenu_additem(menu, 2, text, nullptr, 0, 0, nullptr);
    jpopupmenu_addseparator(menu);
    // Paste is disabled, through the flag 1, unless the clipboard holds acceptable plain text.
    jpopupmenu_additem(menu, 3, str_tr("Paste"), nullptr, 0, clipboard_has_plain_text() ? 0 : 1, nullptr);
    return menu;
}

// Ids match popup_hexmenu. The colour is read afresh, after the menu has closed.
void popup_hexmenu_choose(t_colorpopup* x, long item)
{
    t_jrgba c{0, 0, 0, 1};
    popup_currentcolor(x, &c);
    if (item == 1) {
        put_clipboard(jgraphics_jrgba_tohexstring(&c, 0));
    } else if (item == 2) {
        char text[128];
        // Same format as in the menu, so the copied text equals the one shown, such as "0.500
        // 0.250 0.000 1.000", and colorpopup_parsecolortext reads it back as four numbers.
        std::snprintf(text, sizeof text, "%.3f %.3f %.3f %.3f", c.red, c.green, c.blue, c.alpha);
        put_clipboard(text);
    } else if (item == 3) {
        popup_pastecolor(x);
    }
}

// Text that does not parse leaves the popup's colour as it was.
void popup_pastecolor(t_colorpopup* x)
{
    t_jrgba c{};
    if (!colorpopup_parsecolortext(clipboard_text().c_str(), &c))
        return;
    popup_takecolor(x, &c);
    popup_showeditedcolor(x, &c);
}

void popup_dynamicmenu_choose(t_colorpopup* x, long item, long essential)
{
    symbol* label = nullptr;
    dynamiccolor_handlemenu(nullptr, item, &label, essential);
    if (label && label->name[0])
        popup_dynamicdisplay(x, nullptr, label);
}

void popup_clickscreen_mousedown_method(t_colorpopup* x, object* cs, object*, t_pt, t_atom_long)
{
    if (!cs)
        return;
    // The menu runs the event loop: the popup may be gone when it returns.
    const unsigned long serial = x->serial;
    // Every branch goes through this: it returns 0 when the popup has gone, so no branch uses x
    // after that. The serial is captured by value because x itself can't be read then.
    auto choose = [x, serial](t_jpopupmenu* menu, object* label) {
        const int item = popup_menu_below(x, menu, label, 0);
        return popup_alive(x, serial) ? item : 0;
    };
    if (cs == x->click_var) {
        if (const int item = choose(popup_transformmenu(x), x->varlabel))
            popup_transformmenu_choose(x, item);
    } else if (cs == x->click_mode) {
        if (const int item = choose(popup_fillmodemenu(x), x->modelabel))
            popup_fillmodemenu_choose(x, item);
    } else if (cs == x->click_palette) {
        if (const int item = choose(colorpopup_palettemenu(), x->palettename))
            colorpopup_palettemenu_choose(&x->ob, item);
    } else if (cs == x->click_hex) {
        if (const int item = choose(popup_hexmenu(x), x->hexlabel))
            popup_hexmenu_choose(x, item);
    } else if (cs == x->click_dyn) {
        // Read once before the menu opens and used for both building and handling it, so letting
        // go of the key meanwhile can't make the two disagree.
        const long essential = kiv::toolkit::option_key_down() ? 0 : 1;
        long ticked = -1;
        long found = 0;
        t_jpopupmenu* menu = dynamiccolor_getmenu(&x->ob, nullptr, 0, &ticked, &found, essential);
        if (const int item = choose(menu, x->dynlabel))
            popup_dynamicmenu_choose(x, item, essential);
    }
}

// Palette stepping acts on release, while the menus open on press. The null test keeps a missing
// click area from matching a null cs.
void popup_clickscreen_mouseup_method(t_colorpopup* x, object* cs, object*, t_pt, t_atom_long)
{
    if (cs && cs == x->click_next)
        colorpopup_nextpalette(&x->ob);
    else if (cs && cs == x->click_prev)
        colorpopup_previouspalette(&x->ob);
}

}  // namespace kiv::controls::colour

extern "C" long colorpopup_parsecolortext(const char* text, t_jrgba* out)
{
    if (!text || !out)
        return 0;
    double v[4] = {0, 0, 0, 1};
    // Three or four numbers are taken as channels, clamped to 0..1, with alpha 1 when only three
    // are given. "336699" yields one number and "FF8000" none, so both go on to the hex reading.
    const int n = std::sscanf(text, "%lf %lf %lf %lf", v, v + 1, v + 2, v + 3);
    if (n >= 3) {
        *out = t_jrgba{kiv::controls::colour::channel(v[0]), kiv::controls::colour::channel(v[1]),
                       kiv::controls::colour::channel(v[2]), n == 4 ? kiv::controls::colour::channel(v[3]) : 1.0};
        return 1;
    }
    unsigned int hex = 0;
    // Read as RRGGBB: "336699" gives 0x33 / 255 = 0.2, 0x66 / 255 = 0.4 and 0x99 / 255 = 0.6, with
    // alpha 1.
    if (std::sscanf(text, "%x", &hex) != 1)
        return 0;
    *out = t_jrgba{((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0, 1.0};
    return 1;
}
