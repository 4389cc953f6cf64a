// Running a drop: choosing the action (by menu when asked) and dispatching it to the receiver.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <string>
#include <vector>

#include "dragdrop/jdrag_internal.h"
#include "kiv/dropmenu.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jrgba_juce.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/sysprocess.h"
#include "kiv/juce_text.h"

namespace kiv::toolkit {
namespace {

// An empty runner, the state at the start, makes run_drop_menu show the real popup. The static
// inside the function is built at first use, so no start-up order matters.
DropMenuRunner& menu_runner()
{
    static DropMenuRunner runner;
    return runner;
}

OptionKeyTest& option_test()
{
    static OptionKeyTest test;
    return test;
}

class DropMenuLook : public juce::LookAndFeel_V4 {
public:
    juce::Font getPopupMenuFont() override { return juce::Font(11.0f); }
};

int show_popup(const std::vector<DropMenuItem>& items, juce::Point<int> screen)
{
    // Declared before the menu, which keeps a pointer to it, so that it is destroyed after the
    // menu.
    DropMenuLook look;
    juce::PopupMenu menu;
    menu.setLookAndFeel(&look);
    // Ids start at 1 because the menu returns 0 when it is dismissed.
    int id = 1;
    for (const DropMenuItem& item : items) {
        juce::PopupMenu::Item entry(kiv::utf8_string(item.text.c_str()));
        entry.itemID = id++;
        entry.image = std::make_unique<juce::DrawableImage>(item.icon);
        menu.addItem(std::move(entry));
    }
    return menu.showMenu(juce::PopupMenu::Options().withTargetScreenArea({screen.x, screen.y, 0, 0}).withMinimumWidth(0));
}

}  // namespace

void set_drop_menu_runner(DropMenuRunner runner)
{
    menu_runner() = std::move(runner);
}

// A runner set in place of the popup must follow the same result rule: the row counted from 1, or
// 0 for no choice.
int run_drop_menu(const std::vector<DropMenuItem>& items, juce::Point<int> screen)
{
    return menu_runner() ? menu_runner()(items, screen) : show_popup(items, screen);
}

// An empty test goes back to reading the modifier keys.
void set_option_key_test(OptionKeyTest test)
{
    option_test() = std::move(test);
}

bool option_key_down()
{
    // The keys' state as the program's windows last heard it (asking the display would refresh
    // only the mouse buttons, and there may be no display).
    return option_test() ? option_test()() : juce::ModifierKeys::currentModifiers.isAltDown();
}

}  // namespace kiv::toolkit

namespace kiv::toolkit::drag {
namespace {

// The description with "%s" replaced by the name, cut at 255 characters.
std::string menu_text(const char* description, const char* name)
{
    std::string text = description;
    // Only the first "%s" is filled in: "Read %s" with the name "a.txt" gives "Read a.txt".
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, name);
    if (text.size() > 255)
        text.resize(255);
    return text;
}

juce::Image menu_icon(const t_dropaction* a)
{
    // Starts out transparent, and stays so unless the action applies a colour and its receiver has
    // a readable colour attribute named by arg.
    juce::Image icon(juce::Image::ARGB, 10, 10, true);
    if (a->message == gensym("drag_applycolor") && a->receiver && a->arg) {
        t_jrgba c{0, 0, 0, 0};
        if (object_attr_getjrgba(a->receiver, static_cast<symbol*>(a->arg), &c) == 0)
            icon.clear(icon.getBounds(), juce_color_from_jrgba(&c));
    }
    return icon;
}

// The chosen action's index, -1 for none.
t_atom_long choose(t_jdrag* x)
{
    const t_atom_long n = jdrag_actioncount(x);
    // A menu needs at least two actions. The forcemenu field asks for one, and the option key does
    // so regardless of that field.
    bool menu = n > 1 && x->forcemenu;
    if (option_key_down()) {
        sysprocess_activate(sysprocess_getcurrentid());
        menu = n > 1;
    }
    // Without a menu the first action added is the one that runs.
    if (!menu)
        return 0;
    const std::string name = first_item_name(x)->name;
    std::vector<DropMenuItem> items;
    for (t_atom_long i = 0; i < n; ++i) {
        const t_dropaction* a = action_at(x, i);
        items.push_back({menu_text(a->description, name.c_str()), menu_icon(a)});
    }
    // Turns the row number into an index: row 3 becomes 2, and a dismissed menu's 0 becomes -1,
    // for which action_at gives null.
    return run_drop_menu(items, {x->screen_x, x->screen_y}) - 1;
}

void dispatch(t_jdrag* x, symbol* message, void* arg, object* receiver, object* view, t_atom_long index)
{
    // Selection is on by default for each message sent. The first dragged object can change it
    // through the pointer before the receiver runs, and create reads the outcome.
    x->selectdropped = 1;
    if (object* first = jdrag_getobject(x, 0))
        object_method(first, gensym("selectdropped"), &x->selectdropped);
    object_method(receiver, message, x, reinterpret_cast<void*>(index), view, arg);
}

int32_t rounded(double v)
{
    // Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2.
    return static_cast<int32_t>(std::floor(v + 0.5));
}

}  // namespace
}  // namespace kiv::toolkit::drag

using namespace kiv::toolkit::drag;

juce::Colour juce_color_from_jrgba(const t_jrgba* color)
{
    return kiv::graphics::to_juce_colour(*color);
}

extern "C" {

void jdrag_process_drop(t_jdrag* x, object* receiver, object* view, symbol*, void*, double px, double py)
{
    if (!x)
        return;
    // Stored before anything is dispatched, since create and jdrag_getlocation read the drop point
    // while the receiver runs.
    x->drop_x = rounded(px);
    x->drop_y = rounded(py);
    // The menu runs a loop of its own, and a handler may close the window: once the view or the
    // receiver is freed, nothing more goes to them.
    t_objectdeletionwatcher* receiver_watch = objectdeletionwatcher_new(receiver);
    // A drop without a view has no watch here, and gone then answers false, so the missing view
    // does not stop it.
    t_objectdeletionwatcher* view_watch = view ? objectdeletionwatcher_new(view) : nullptr;
    const auto gone = [](t_objectdeletionwatcher* w) { return w && objectdeletionwatcher_wasobjectdeleted(w); };
    const t_atom_long chosen = choose(x);
    // The watches are asked only after choose returns, because its menu may have let either object
    // go. The message is sent to the receiver passed in; the one stored in the action serves the
    // menu icon.
    if (const t_dropaction* a = gone(receiver_watch) || gone(view_watch) ? nullptr : action_at(x, chosen)) {
        // Copied: a receiver may replace the drag's actions while it runs.
        symbol* const message = a->message;
        void* const arg = a->arg;
        // The count is fixed before the first message, so items added by a receiver get no message
        // of their own.
        const t_atom_long times = a->iterate ? jdrag_itemcount(x) : 1;
        // Asked again before every message, as the previous one may have freed the view or the
        // receiver.
        for (t_atom_long i = 0; i < times && !gone(receiver_watch) && !gone(view_watch); ++i)
            dispatch(x, message, arg, receiver, view, i);
    }
    if (view_watch)
        object_free(view_watch);
    if (receiver_watch)
        object_free(receiver_watch);
}

// Gives the rounded drop point. Either pointer may be null, and without a drag neither value is
// written.
void jdrag_getlocation(t_jdrag* x, object*, double* px, double* py)
{
    if (!x)
        return;
    if (px)
        *px = x->drop_x;
    if (py)
        *py = x->drop_y;
}

// Held until create uses it for one box or reset clears it.
void jdrag_setboxlocation(t_jdrag* x, object* box)
{
    if (x)
        x->boxlocation = box;
}

// Reads up to four numbers as red, green, blue and alpha. On an error the colour is left
// unchanged; missing values are 0, so an attribute with three numbers gives alpha 0. The value
// array is freed on both paths.
t_kiv_err object_attr_getjrgba(void* o, symbol* name, t_jrgba* color)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (const t_kiv_err err = object_attr_getvalueof(o, name, &ac, &av); err != 0) {
        sysmem_freeptr(av);
        return err;
    }
    double v[4] = {0, 0, 0, 0};
    for (t_atom_long i = 0; i < ac && i < 4; ++i)
        v[i] = atom_getfloat(av + i);
    sysmem_freeptr(av);
    *color = {v[0], v[1], v[2], v[3]};
    return 0;
}

}  // extern "C"
