// The menu of named interface colours: one section per category, one item per label, with a
// colour icon. Items are numbered from 1; one number is skipped between categories.
#include <functional>

#include "colour/colorpopup_internal.h"
#include "kiv/dictionary.h"
#include "kiv/jcolor.h"
#include "kiv/jgraphics.h"
#include "kiv/sysmem.h"

namespace kiv::controls::colour {
namespace {

// Calls visit(category, label, id, number) for each item in menu order.
void walk_menu(t_dictionary* categories,
               const std::function<void(const char*, symbol*, symbol*, long)>& visit)
{
    // Both the building of the menu and the lookup of a choice go through this walk, so their
    // numbers agree as long as both use the same categories. Categories with 3 and 2 labels get
    // the numbers 1 to 3 and 5 to 6.
    long ncat = 0;
    symbol** cats = nullptr;
    if (dictionary_getkeys_ordered(categories, &ncat, &cats) != 0)
        return;
    long number = 1;
    for (long c = 0; c < ncat; ++c) {
        object* labels = nullptr;
        // A category without a readable dictionary is passed over and uses up no number.
        if (dictionary_getdictionary(categories, cats[c], &labels) != 0 || !labels)
            continue;
        auto* ld = reinterpret_cast<t_dictionary*>(labels);
        long nlab = 0;
        symbol** keys = nullptr;
        if (dictionary_getkeys_ordered(ld, &nlab, &keys) != 0)
            continue;
        for (long i = 0; i < nlab; ++i) {
            const char* id = nullptr;
            dictionary_getstring(ld, keys[i], &id);
            // A label without an id string is still visited, with the empty symbol, so the
            // numbering does not shift.
            visit(cats[c]->name, keys[i], gensym(id ? id : ""), number++);
        }
        ++number;
        dictionary_freekeys(ld, nlab, keys);
    }
    dictionary_freekeys(categories, ncat, cats);
}

}  // namespace
}  // namespace kiv::controls::colour

using namespace kiv::controls::colour;

extern "C" {

// Returns a new menu, or null without a context or categories. `mask` is combined only with the
// item numbers in the menu. The number in `ticked` is the plain one, and dynamiccolor_handlemenu()
// expects the plain one too, so a caller using a mask has to remove it first.
t_jpopupmenu* dynamiccolor_getmenu(object* context, symbol* current, long mask, long* ticked, long* found,
                                   long essential)
{
    // The outputs are set before the first return, so the caller can read them even when there is
    // no menu.
    if (ticked)
        *ticked = -1;
    if (found)
        *found = 0;
    if (!context)
        return nullptr;
    t_dictionary* categories = jcolor_get_categorized_labels(essential);
    if (!categories)
        return nullptr;
    t_jpopupmenu* menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    const char* section = nullptr;
    walk_menu(categories, [&](const char* category, symbol* label, symbol* id, long number) {
        // Comparing the pointers is enough, as the items of one category share the same name
        // string. The header is added with the first item, so a category without labels shows
        // none.
        if (category != section) {
            jpopupmenu_addheader(menu, category);
            section = category;
        }
        t_jrgba colour{0, 0, 0, 1};
        t_jrgba off{};
        jcolor_getcolor(id, &colour, &off);
        // Symbols are unique for each name, so comparing pointers compares the names. If several
        // labels share the id, each gets a tick and `ticked` keeps the last number.
        const bool tick = current && id == current;
        if (tick) {
            if (ticked)
                *ticked = number;
            if (found)
                *found = 1;
        }
        t_jsurface* icon = dynamiccolor_makecoloricon(&colour);
        jpopupmenu_additem(menu, number | mask, label->name, nullptr, tick, 0, icon);
        jgraphics_surface_destroy(icon);
    });
    // Freed only after the walk, which reads its keys and labels.
    object_free(categories);
    return menu;
}

// Repeats the walk to find the label with the chosen number. `essential` must be the value the
// menu was built with, or the numbers would mean other items. A cancelled menu, a number skipped
// between categories or one past the end leaves the empty symbol.
void dynamiccolor_handlemenu(void*, long chosen, symbol** label, long essential)
{
    if (!label)
        return;
    *label = gensym("");
    if (chosen < 1)
        return;
    t_dictionary* categories = jcolor_get_categorized_labels(essential);
    if (!categories)
        return;
    walk_menu(categories, [&](const char*, symbol* l, symbol*, long number) {
        if (number == chosen)
            *label = l;
    });
    object_free(categories);
}

// The caller owns the surface and destroys it. Without a colour the surface comes back undrawn.
t_jsurface* dynamiccolor_makecoloricon(const t_jrgba* color)
{
    constexpr double kSize = 12;
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 12, 12);
    if (!s || !color)
        return s;
    t_jgraphics* g = jgraphics_create(s);
    if (color->alpha >= 1) {
        jgraphics_set_source_jrgba(g, color);
        jgraphics_rectangle(g, 0, 0, kSize, kSize);
        jgraphics_fill(g);
    } else {
        // A translucent colour is shown in two halves: the upper left triangle opaque, so the hue
        // is easy to see, and the lower right with its real alpha.
        const t_jrgba opaque{color->red, color->green, color->blue, 1};
        jgraphics_set_source_jrgba(g, &opaque);
        jgraphics_move_to(g, 0, 0);
        jgraphics_line_to(g, kSize, 0);
        jgraphics_line_to(g, 0, kSize);
        jgraphics_close_path(g);
        jgraphics_fill(g);
        jgraphics_set_source_jrgba(g, color);
        jgraphics_move_to(g, kSize, 0);
        jgraphics_line_to(g, kSize, kSize);
        jgraphics_line_to(g, 0, kSize);
        jgraphics_close_path(g);
        jgraphics_fill(g);
    }
    jgraphics_destroy(g);
    return s;
}

}  // extern "C"
