/*
 * Builds and tears down one tour stop, whose state is kept in the guide. load_stop loads the
 * patcher file, picks the content patcher, makes a holder view for it in the tour window, asks the
 * holder where the patcher sits and then collects the mask and button boxes. That order matters,
 * because mask rectangles need both the holder view and its origin. unload_stop lets go of the
 * boxes and the view before it frees the patcher, and also works when nothing is loaded.
 * update_masks measures the toolbar masks again while a stop is shown.
 */
#include "tours/tour_loading.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatcher_editor.h"
#include "kiv/locatefile.h"
#include "kiv/obex.h"
#include "kiv/objectnew.h"
#include "kiv/patcher.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "menus/jmenu.h"
#include "toolbar/jtoolbar.h"
#include "tours/tour_names.h"

namespace kiv::app::tours {
namespace {

symbol* lsym(const char* s)
{
    return gensym(s);
}

symbol* guide_key()
{
    return gensym("__tourguide__");
}

void add_command(t_hashtab* t, symbol* s)
{
    // The symbol is stored as its own value: the table serves as a set, and the guide only asks
    // whether a key is there.
    if (t && s && s->name[0])
        hashtab_store(t, s, s);
}

t_hashtab* new_command_table()
{
    // The values are symbols, which the table must not free as objects, hence the data flag.
    t_hashtab* t = hashtab_new(0);
    if (t)
        hashtab_flags(t, HASHTAB_FLAG_DATA);
    return t;
}

// The subpatcher named (or titled) so among the top-level boxes; the last match wins.
object* find_subpatcher(object* loaded, symbol* name)
{
    object* found = nullptr;
    for (object* b = jpatcher_get_firstobject(loaded); b; b = jbox_get_nextobject(b)) {
        object* o = jbox_get_object(b);
        t_atom_long index = 0;
        auto* sub = o ? static_cast<object*>(object_subpatcher(o, &index, nullptr)) : nullptr;
        if (sub && (object_attr_getsym(sub, lsym("name")) == name || object_attr_getsym(sub, lsym("title")) == name))
            found = sub;
    }
    return found;
}

void set_backgrounds(t_tourguide* x, long transparent)
{
    if (!x->tourpatcher || !x->contentpatcher)
        return;
    // An opaque stop keeps its own background and the window takes the guide's. For a transparent
    // stop the content's colour moves to the window; it has to be read before the content is made
    // clear.
    t_jrgba window = x->bgcolor;
    if (transparent) {
        object_attr_getcolor(x->contentpatcher, lsym("locked_bgcolor"), &window);
        const t_jrgba clear{0, 0, 0, 0};
        object_attr_setcolor(x->contentpatcher, lsym("locked_bgcolor"), &clear);
    }
    object_attr_setcolor(x->tourpatcher, lsym("locked_bgcolor"), &window);
    object_attr_setcolor(x->tourpatcher, lsym("editing_bgcolor"), &window);
}

void make_holderview(t_tourguide* x)
{
    t_dictionary* d = dictionary_new();
    if (!d)
        return;
    dictionary_appendobject(d, lsym("ownerview"), x->tourview);
    atom av[3];
    atom_setobj(av, x->contentpatcher);
    atom_setsym(av + 1, lsym("tourholder"));
    atom_setobj(av + 2, d);
    x->holderview = static_cast<object*>(object_new_typed(lsym("nobox"), lsym("patcherview"), 3, av));
    // The tour view is only lent to the dictionary. Its entry is taken out first, as freeing the
    // dictionary would otherwise free the view with it.
    dictionary_chuckentry(d, lsym("ownerview"));
    object_free(d);
    if (x->holderview)
        object_attr_setobj(x->holderview, lsym("owner"), x);
}

// The toolbar item's rectangle in the tour window's frame; false when the item is not shown.
bool toolbar_rect(t_tourguide* x, symbol* command, t_tourrect& out)
{
    void* out_frame = nullptr;
    if (x->tourview)
        object_method(x->tourview, lsym("getframecomponent"), &out_frame);
    auto* frame = static_cast<kiv::patcherview::PatcherFrame*>(out_frame);
    juce::Rectangle<int> bounds;
    int bar = 0;
    // A width of 0 counts as not shown, even when the frame knows the item.
    if (!frame || !frame->getToolbarItemScreenBounds(command, bounds, bar) || bounds.getWidth() == 0)
        return false;
    // From screen to frame coordinates: an item at x 500 in a frame at x 420 gets x 80.
    const auto origin = frame->getScreenPosition();
    out = {double(bounds.getX() - origin.x), double(bounds.getY() - origin.y), double(bounds.getWidth()),
           double(bounds.getHeight())};
    return true;
}

void add_mask(t_tourguide* x, object* box, symbol* command)
{
    t_tourrect r{};
    if (command && command->name[0]) {
        // A toolbar mask whose item is not shown is dropped whole: no hole, no masked command, no
        // notifications from its box.
        if (!toolbar_rect(x, command, r))
            return;
        add_command(x->maskedcommands, command);
        // tourguide_updatecommand looks symbols up in this table, so the control's enabler or the
        // menu's default command goes in beside the command itself.
        if (t_jcontrol* control = jcontrol_lookup(command))
            add_command(x->maskedcommands, control->enabler);
        else if (t_jmenuobj* menu = jmenu_lookup(command))
            add_command(x->maskedcommands, menu->defaultcommand);
    } else {
        t_rect br{};
        if (jbox_get_rect_for_view(box, x->holderview, &br) != 0)
            return;
        // From the patcher view to the holder: a box at x 30 with an origin of 200 gives 230.
        r = {br.x + double(x->originx), br.y + double(x->originy), br.width, br.height};
    }
    auto* copy = reinterpret_cast<t_tourrect*>(sysmem_newptr(sizeof(t_tourrect)));
    if (!copy)
        return;
    *copy = r;
    // Both lists grow together, and only after the copy exists, so index i names the same mask in
    // each. mouseDown and update_masks rely on this.
    linklist_append(x->maskrects, copy);
    linklist_append(x->maskboxes, box);
    // Attached so that the box's notifications reach tourguide_notify; unload_stop detaches it
    // again.
    object_attach_byptr_register(x, box, lsym("nobox"));
}

void setup_masks(t_tourguide* x)
{
    x->maskrects = linklist_new();
    // The rectangles are memory owned by their list. The boxes belong to the patcher, so the
    // second list only refers to them.
    linklist_flags(x->maskrects, LINKLIST_FLAG_MEMORY);
    x->maskboxes = linklist_new();
    linklist_flags(x->maskboxes, LINKLIST_FLAG_REFERENCE);
    x->maskedcommands = new_command_table();
    for (object* b = jpatcher_get_firstobject(x->contentpatcher); b; b = jbox_get_nextobject(b))
        if (object_classname(jbox_get_object(b)) == lsym("tourmask"))
            add_mask(x, b, object_attr_getsym(b, lsym("command")));
}

void setup_buttons(t_tourguide* x)
{
    x->buttoncommands = new_command_table();
    for (object* b = jpatcher_get_firstobject(x->contentpatcher); b; b = jbox_get_nextobject(b)) {
        if (object_classname(jbox_get_object(b)) != lsym("tourbutton"))
            continue;
        object_attach_byptr_register(x, b, lsym("nobox"));
        symbol* id = object_attr_getsym(b, lsym("identifier"));
        // An identifier "pv_save" stores "save", the same cut that tourguide_doselector makes
        // before it sends the command to the view.
        if (id && std::strncmp(id->name, "pv_", 3) == 0)
            add_command(x->buttoncommands, gensym(id->name + 3));
    }
}

bool is_tour_box(object* b)
{
    symbol* c = object_classname(jbox_get_object(b));
    return c == lsym("tourmask") || c == lsym("tourbutton");
}

template <typename T>
void free_member(T*& p)
{
    if (p)
        object_free(p);
    p = nullptr;
}

}  // namespace

// Must follow an unload_stop: the lists and tables are replaced here without freeing old ones. A
// name that does not fit or a file that is not found leaves the guide with an empty listener list
// and no patcher.
void load_stop(t_tourguide* x, symbol* name, symbol* subpatcher, long transparent, long lockedit)
{
    x->listeners = linklist_new();
    linklist_flags(x->listeners, LINKLIST_FLAG_REFERENCE);
    char file[kTourNameChars] = "";
    short path = 0;
    t_fourcc type = 0;
    if (!copy_tour_name(name, file) || locatefile_extended(file, &path, &type, nullptr, 0) != 0)
        return;
    symbol* key = guide_key();
    void* previous = key->binding;
    // Bound only while the file loads, so that objects made by the load can find their guide. The
    // former binding is put back before the null test below, so a failed load restores it too, and
    // a load inside another one does not lose the outer guide.
    key->binding = x;
    auto* loaded = static_cast<object*>(fileload(file, path));
    object* content = loaded;
    if (loaded && subpatcher && subpatcher->name[0])
        if (object* sub = find_subpatcher(loaded, subpatcher))
            content = sub;
    key->binding = previous;
    if (!loaded)
        return;
    // loadedpatcher is the one to free. The content is either the same patcher or a subpatcher
    // inside it, which goes with it; a subpatcher name without a match shows the whole file.
    x->loadedpatcher = loaded;
    x->contentpatcher = content;
    set_backgrounds(x, transparent);
    // Stored before the holder view is made, so the guide can already be looked up from the
    // content patcher by then.
    object_obex_storeflags(content, key, x, 1);
    make_holderview(x);
    // Compared with 0 before the cast: a plain cast of 256 to char would give 0.
    reinterpret_cast<t_jpatcher*>(content)->noedit = static_cast<char>(lockedit != 0);
    if (x->tourview)
        object_attr_setlong(x->tourview, lsym("overridelockedcommandenable"), 1);
    if (x->holderview) {
        object* holder = nullptr;
        object_method(x->holderview, lsym("getholder"), &holder);
        x->holder = holder;
        if (holder)
            object_method(holder, lsym("setguide"), x);
        // Stays all zero without a holder, which puts the origin at 0, 0. Fractions are cut off
        // below, 200.7 to 200.
        t_rect r{};
        if (holder)
            object_method(holder, lsym("getpatcherrect"), &r);
        x->originx = static_cast<long>(r.x);
        x->originy = static_cast<long>(r.y);
    }
    setup_masks(x);
    setup_buttons(x);
    if (x->holderview)
        object_attach_byptr(x, x->holderview);
}

void unload_stop(t_tourguide* x)
{
    if (object* loaded = x->loadedpatcher) {
        // Detached before the patcher is freed, so that the going view and boxes send the guide no
        // notifications.
        if (x->holderview)
            object_detach_byptr(x, x->holderview);
        for (object* b = x->contentpatcher ? jpatcher_get_firstobject(x->contentpatcher) : nullptr; b;
             b = jbox_get_nextobject(b))
            if (is_tour_box(b))
                object_detach_byptr(x, b);
        // Cleared before the free, so code that runs during it cannot reach the old view or holder
        // through the guide, and a nested call skips this block.
        x->loadedpatcher = nullptr;
        x->holderview = nullptr;
        x->holder = nullptr;
        object_free(loaded);
    }
    x->contentpatcher = nullptr;
    free_member(x->maskrects);
    free_member(x->maskboxes);
    free_member(x->maskedcommands);
    free_member(x->buttoncommands);
    free_member(x->listeners);
}

void update_masks(t_tourguide* x)
{
    if (x->holder)
        tourholder_updaterect(x->holder);
    if (!x->maskrects || !x->maskboxes)
        return;
    for (t_atom_long i = 0; i < linklist_getsize(x->maskboxes); ++i) {
        auto* box = static_cast<object*>(linklist_getindex(x->maskboxes, i));
        auto* r = static_cast<t_tourrect*>(linklist_getindex(x->maskrects, i));
        symbol* command = box ? object_attr_getsym(box, lsym("command")) : nullptr;
        t_tourrect now{};
        // Only masks with a command are measured again. An item that is not shown now keeps its
        // last rectangle.
        if (r && command && command->name[0] && toolbar_rect(x, command, now))
            *r = now;
    }
}

object* new_default_view()
{
    auto* p = reinterpret_cast<object*>(jpatcher_newdefault());
    return p ? jpatcher_get_firstview(p) : nullptr;
}

}  // namespace kiv::app::tours
