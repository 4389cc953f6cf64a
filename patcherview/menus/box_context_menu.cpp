// The locked context menu of a box and the parameter services it draws on.
#include "menus/box_context_menu.h"

#include <algorithm>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jfont.h"
#include "kiv/object.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

// Empty until jbox_set_parameter_menu fills it, so each function in it is tested before use.
t_jbox_parameter_menu s_parameters{};

using ObjectMenuFn = t_atom_long (*)(object*, t_atom_long*, symbol**, long);

t_jrgba colour_or(object* box, const char* name, t_jrgba fallback)
{
    t_jrgba c{};
    if (s_parameters.color_get && s_parameters.color_get(box, gensym(name), &c) == 0)
        return c;
    return fallback;
}

// A subpatcher or an embedded patcher box: its "contextmenu" adds its items in two steps.
bool embeds_patcher(object* o)
{
    symbol* cls = o ? object_classname(o) : nullptr;
    return cls == gensym("jpatcher") || cls == gensym("bpatcher");
}

}  // namespace

BoxContextMenu::BoxContextMenu(t_jbox* b) : box(b), obj(b ? jbox_get_object(reinterpret_cast<object*>(b)) : nullptr)
{
}

BoxContextMenu::~BoxContextMenu()
{
    jpopupmenu_destroy(popup);
    if (font)
        jfont_destroy(font);
}

long BoxContextMenu::build()
{
    auto* b = reinterpret_cast<object*>(box);
    if (!b)
        return 0;
    const long capacity = JBOX_CONTEXTMENU_CAPACITY;
    // Rows 0 to m - 1 of the three arrays belong to the parameter services and the k rows after
    // them to the object; choose() relies on this split. Both counts are clamped because the loops
    // below index by them.
    if (object_attr_getlong(b, gensym("parameter_enable")) && s_parameters.getitems)
        m = std::clamp(s_parameters.getitems(obj ? obj : b, capacity, names.data(), shortcuts.data(), ticked.data()),
                       0L, capacity);
    if (obj && zgetfn(obj, gensym("locked_contextmenu"))) {
        // The object learns the room left as a third argument; whatever it answers is clamped.
        t_atom_long count = 0;
        // A count of 0 going in asks for the items; choose() calls the same method with a number
        // above 0 to run one. The names are written after the parameter rows.
        const auto answer = reinterpret_cast<t_atom_long>(
            object_method(obj, gensym("locked_contextmenu"), &count, names.data() + m,
                          reinterpret_cast<void*>(capacity - m)));
        k = std::clamp<long>(static_cast<long>(answer), 0L, capacity - m);
    } else if (embeds_patcher(obj) && zgetfn(obj, gensym("contextmenu")) && capacity - m >= 2) {
        // Two steps: the count comes back through the pointer, at most two items.
        t_atom_long step = 0;
        // This method is not told how much room is left, hence the test for two free rows before
        // the call.
        object_method(obj, gensym("contextmenu"), &step, names.data() + m);
        k = std::clamp<long>(static_cast<long>(step), 0L, 2L);
        twoStep = true;
    }
    // The object is handed the names only, yet the loop below reads shortcuts and ticks for its
    // rows too.
    for (long i = m; i < m + k; ++i) {
        shortcuts[static_cast<size_t>(i)] = nullptr;
        ticked[static_cast<size_t>(i)] = 0;
    }
    const long total = m + k;
    if (total == 0)
        return 0;
    popup = jpopupmenu_create();
    font = jfont_create("", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 10.5);
    jpopupmenu_setfont(popup, font);
    const t_jrgba fg{0, 0.019608, 0.078431, 1};
    const t_jrgba bg{0.909804, 0.909804, 0.909804, 1};
    const t_jrgba selection{0.976471, 0.823529, 0.054902, 1};
    jpopupmenu_setcolors(popup, colour_or(b, "control_fg", fg), colour_or(b, "control_text_bg", bg),
                         colour_or(b, "control_fg", fg), colour_or(b, "selection", selection));
    // Numbers start at 1 because choose() takes 0 as no choice. A separator uses up its row, so
    // number - 1 is still the row: with a separator in row 2, the item in row 3 has number 4.
    for (long i = 0; i < total; ++i) {
        symbol* name = names[static_cast<size_t>(i)];
        if (name == gensym("---")) {
            jpopupmenu_addseparator(popup);
            continue;
        }
        const char* text = name ? name->name : "";
        symbol* shortcut = shortcuts[static_cast<size_t>(i)];
        if (shortcut && shortcut->name[0])
            jpopupmenu_additemwithshortcut(popup, i + 1, text, nullptr, ticked[static_cast<size_t>(i)], 0, nullptr,
                                           nullptr, shortcut->name);
        else
            jpopupmenu_additem(popup, i + 1, text, nullptr, ticked[static_cast<size_t>(i)], 0, nullptr);
    }
    return total;
}

void BoxContextMenu::choose(long number)
{
    if (number <= 0)
        return;
    // The two-step method gets the number counted from its own first item: with m = 3, number 5
    // becomes 2.
    if (number > m && twoStep) {
        t_atom_long chosen = number - m;
        object_method(obj, gensym("contextmenu"), &chosen, names.data() + m);
    } else if (number > m) {
        if (obj && zgetfn(obj, gensym("locked_contextmenu"))) {
            t_atom_long chosen = number;
            object_method(obj, gensym("locked_contextmenu"), &chosen, names.data() + m,
                          reinterpret_cast<void*>(JBOX_CONTEXTMENU_CAPACITY - m));
        }
    } else if (s_parameters.contextaction) {
        // The parameter services count from 0, so number 1 is passed as 0, the first row that
        // getitems filled.
        s_parameters.contextaction(obj ? obj : reinterpret_cast<object*>(box), number - 1);
    }
}

}  // namespace kiv::patcherview

extern "C" {

t_jbox_parameter_menu jbox_set_parameter_menu(const t_jbox_parameter_menu* services)
{
    using kiv::patcherview::s_parameters;
    const t_jbox_parameter_menu previous = s_parameters;
    // Copied by value, so the caller's struct need not outlive the call. Null clears the services,
    // and the returned set can be passed back in to restore them.
    s_parameters = services ? *services : t_jbox_parameter_menu{};
    return previous;
}

t_atom_long jbox_boxcontextmenu(t_jbox* b, object* view)
{
    using namespace kiv::patcherview;
    // The menu's destructor uses popup and font but not the box, so it can run after the box has
    // been freed.
    BoxContextMenu menu(b);
    const long count = menu.build();
    if (count == 0)
        return 0;
    t_rect near{};
    auto* pv = reinterpret_cast<t_patcherview*>(view);
    // Without a view, or without a component for the box in it, near stays an empty rectangle at
    // 0, 0.
    if (pv && pv->component)
        if (BoxComponent* bc = pv->component->boxComponentFromBox(reinterpret_cast<object*>(b))) {
            const juce::Rectangle<int> r = bc->getScreenBounds();
            near = {static_cast<double>(r.getX()), static_cast<double>(r.getY()), static_cast<double>(r.getWidth()),
                    static_cast<double>(r.getHeight())};
        }
    // The menu's loop runs the program: a box freed meanwhile is not told the choice.
    t_objectdeletionwatcher* watcher = objectdeletionwatcher_new(b);
    const int chosen = jpopupmenu_popup_belowrect(menu.getPopup(), 0, near);
    // If no watcher could be made, the box counts as deleted and the choice is dropped.
    const bool deleted = !watcher || objectdeletionwatcher_wasobjectdeleted(watcher);
    if (watcher)
        object_free(watcher);
    if (!deleted)
        menu.choose(chosen);
    // The answer is the number of rows offered, separators included, whether or not one was
    // chosen.
    return count;
}

}  // extern "C"
