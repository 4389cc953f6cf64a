// The font panel object: follows the front window's font targets, keeps the shown panel in step
// with them and hands the user's choices on to them. Targets are watched, so a freed target is
// dropped even while no client is attached.
#include "fontpanel/fontpanel_object.h"

#include <algorithm>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::toolkit::fontpanel {
namespace {

using kiv::objects::as_method;

// The single panel object, made on demand by instance() and released by free_instance().
t_fontpanel* s_instance = nullptr;

object* app()
{
    return static_cast<object*>(gensym("kiv")->binding);
}

// Objects that report no namespace, or an empty one, are registered under "nobox".
void attach(t_fontpanel* x, object* server)
{
    symbol* ns = object_namespace(server);
    object_attach_byptr_register(x, server, ns && ns->name[0] ? ns : gensym("nobox"));
}


bool is_target(const t_fontpanel* x, const object* o)
{
    for (long i = 0; i < x->count; ++i)
        if (x->targets[i] == o)
            return true;
    return false;
}

// The targets and the client are each watched once, so that their "free" arrives.
void sync_watch(t_fontpanel* x)
{
    // Made on first use and deleted in fontpanel_free.
    if (!x->watched)
        x->watched = new std::vector<object*>;
    std::vector<object*> wanted;
    // An object can be both client and target, as a client window is; it is listed once so that it
    // is attached once.
    auto want = [&](object* o) {
        if (o && std::find(wanted.begin(), wanted.end(), o) == wanted.end())
            wanted.push_back(o);
    };
    for (long i = 0; i < x->count; ++i)
        want(x->targets[i]);
    want(x->client);
    // Only the differences are acted on. When the targets go from A and B to B and C, A is
    // detached, C attached and B left registered.
    for (object* o : *x->watched)
        if (std::find(wanted.begin(), wanted.end(), o) == wanted.end())
            object_detach_byptr(x, o);
    for (object* o : wanted)
        if (std::find(x->watched->begin(), x->watched->end(), o) == x->watched->end())
            attach(x, o);
    *x->watched = std::move(wanted);
}

// Releases the array only; the targets themselves are not owned here.
void free_targets(t_fontpanel* x)
{
    sysmem_freeptr(x->targets);
    x->targets = nullptr;
    x->count = 0;
}

// A freed object is no longer registered: it is forgotten without a detach.
void forget(t_fontpanel* x, object* gone)
{
    if (x->watched)
        std::erase(*x->watched, gone);
    // Closes the gap in place, so the remaining targets keep their order and no new array is
    // needed.
    long kept = 0;
    for (long i = 0; i < x->count; ++i)
        if (x->targets[i] != gone)
            x->targets[kept++] = x->targets[i];
    x->count = kept;
    if (kept == 0)
        free_targets(x);
}

// Maps a changed application attribute to the one the targets use; the colour goes to "textcolor".
// Names other than the four known ones are ignored.
void apply_from_app(t_fontpanel* x, symbol* attrname)
{
    static symbol* const s_name = gensym("fontpanelfontname");
    static symbol* const s_size = gensym("fontpanelfontsize");
    static symbol* const s_face = gensym("fontpanelfontface");
    static symbol* const s_color = gensym("fontpanelfontcolor");
    object* a = app();
    if (!a)
        return;
    long applied = 0;
    atom v;
    if (attrname == s_name) {
        atom_setsym(&v, object_attr_getsym(a, s_name));
        applied = setattr(x, gensym("fontname"), 1, &v);
    } else if (attrname == s_size) {
        atom_setfloat(&v, object_attr_getfloat(a, s_size));
        applied = setattr(x, gensym("fontsize"), 1, &v);
    } else if (attrname == s_face) {
        atom_setlong(&v, static_cast<t_atom_long>(object_attr_getchar(a, s_face)));
        applied = setattr(x, gensym("fontface"), 1, &v);
    } else if (attrname == s_color) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        if (object_attr_getvalueof(a, s_color, &ac, &av) == 0 && ac > 0)
            applied = setattr(x, gensym("textcolor"), static_cast<long>(ac), av);
        sysmem_freeptr(av);
    } else {
        return;
    }
    // When setattr sent nothing, the targets are not told about a change either.
    if (!applied)
        return;
    static symbol* const s_changed = gensym("fontinfochanged");
    for (long i = 0; i < x->count; ++i)
        if (x->targets[i])
            object_method(x->targets[i], s_changed);
}

// Goes from the application's active window to the view associated with it. If either is missing,
// setview gets null and drops client and targets.
void follow_active_window(t_fontpanel* x)
{
    object* a = app();
    object* window = a ? static_cast<object*>(object_attr_getobj(a, gensym("activewindow"))) : nullptr;
    object* view = window ? static_cast<object*>(object_method(window, gensym("getassoc"))) : nullptr;
    setview(x, view, true);
}

// Handles three kinds of sender: a watched object being freed, the application object whose
// attributes changed, and the client whose selection changed or is being dragged.
void fontpanel_notify(t_fontpanel* x, symbol*, symbol* msg, object* sender, void* data)
{
    static symbol* const s_free = gensym("free");
    static symbol* const s_modified = gensym("attr_modified");
    static symbol* const s_startdrag = gensym("startdrag");
    static symbol* const s_enddrag = gensym("enddrag");
    if (msg == s_free) {
        if (x->client && sender == x->client) {
            // The client is taken off the watch list first, so that sync_watch does not detach an
            // object already on its way out. The remaining targets were the client's, so they go
            // too and sync_watch detaches them.
            forget(x, x->client);
            x->client = nullptr;
            free_targets(x);
            x->targets_changed = 1;
            sync_watch(x);
        } else if (sender && is_target(x, sender)) {
            forget(x, sender);
        }
        return;
    }
    if (msg == s_modified && sender && sender == app()) {
        auto* name = static_cast<symbol*>(data ? object_method(data, gensym("getname")) : nullptr);
        if (name == gensym("activewindow"))
            follow_active_window(x);
        else if (name)
            apply_from_app(x, name);
        return;
    }
    if (!sender || sender != x->client)
        return;
    // Selection changes during a drag are skipped; the targets are read once when the drag ends.
    if (msg == s_modified && !x->dragging) {
        auto* name = static_cast<symbol*>(data ? object_method(data, gensym("getname")) : nullptr);
        if (name == gensym("fonttarget") || name == gensym("selectedboxes") || name == gensym("editbox"))
            reread_targets(x);
    } else if (msg == s_startdrag) {
        x->dragging = 1;
    } else if (msg == s_enddrag) {
        x->dragging = 0;
        reread_targets(x);
    }
}

void fontpanel_show(t_fontpanel* x)
{
    // Shown first, because platform_update does nothing while no panel is visible.
    jucefontpanel_show(1);
    if (x->count > 0)
        platform_update(x);
}

void fontpanel_hide(t_fontpanel*)
{
    jucefontpanel_show(0);
}

void fontpanel_set(t_fontpanel* x, long count, atom* av, object* view)
{
    // No reread here, since the caller supplies the targets itself.
    setview(x, view, false);
    copytargets(x, count, av);
    if (x->count > 0)
        platform_update(x);
}

void fontpanel_free(t_fontpanel* x)
{
    // With targets and client cleared, sync_watch wants nothing and so detaches whatever is still
    // watched. Only then may the vector be deleted. The application object is not in that vector
    // and is detached separately.
    free_targets(x);
    x->client = nullptr;
    sync_watch(x);
    delete x->watched;
    if (object* a = app())
        object_detach_byptr(x, a);
    lists_free(x);
}

// Registers the class on the first call and finds it again later. A class that cannot be
// registered is freed, and null is returned.
kivclass* fontpanel_class()
{
    if (kivclass* c = class_findbyname(gensym("nobox"), gensym("fontpanel")))
        return c;
    kivclass* c = class_new("fontpanel", nullptr, as_method(&fontpanel_free), sizeof(t_fontpanel), nullptr, 0);
    if (!c)
        return nullptr;
    class_addmethod(c, as_method(&fontpanel_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&fontpanel_show), "show", 0);
    class_addmethod(c, as_method(&fontpanel_hide), "hide", 0);
    class_addmethod(c, as_method(&fontpanel_set), "set", atomtype_cant, 0);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return nullptr;
    }
    return c;
}

t_fontpanel* fontpanel_new(long count, atom* av, object* client)
{
    kivclass* c = fontpanel_class();
    auto* x = c ? static_cast<t_fontpanel*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->client = client;
    copytargets(x, count, av);
    // Nothing was added in this run: the first name does not replace the saved last one.
    x->targets_changed = 1;
    x->dragging = 0;
    // Needed even after copytargets, which returns early when the target list is unchanged and
    // would leave the client unwatched.
    sync_watch(x);
    if (object* a = app())
        attach(x, a);
    lists_read(x);
    return x;
}

}  // namespace

// Freeing the object runs fontpanel_free. The pointer is cleared so that a later instance() makes
// a new object.
void free_instance()
{
    if (s_instance)
        object_free(s_instance);
    s_instance = nullptr;
}

// Returns null when the object cannot be made, so callers have to check; the next call tries
// again.
t_fontpanel* instance()
{
    if (!s_instance)
        s_instance = fontpanel_new(0, nullptr, nullptr);
    return s_instance;
}

// Replaces the targets with the objects in av, which stays the caller's. A negative count, or a
// missing array, is treated as no targets.
void copytargets(t_fontpanel* x, long count, atom* av)
{
    if (count < 0 || (count > 0 && !av))
        count = 0;
    if (count == x->count) {
        bool same = true;
        for (long i = 0; i < count && same; ++i)
            same = x->targets[i] == atom_getobj(av + i);
        // The same objects in the same order leave targets_changed as it was, so addrecent still
        // regards the fonts tried as belonging to one selection.
        if (same)
            return;
    }
    free_targets(x);
    x->targets_changed = 1;
    if (count > 0)
        x->targets = reinterpret_cast<object**>(sysmem_newptrclear(static_cast<long>(sizeof(object*)) * count));
    if (x->targets) {
        for (long i = 0; i < count; ++i)
            x->targets[i] = static_cast<object*>(atom_getobj(av + i));
        // The count is set only once the array exists and is filled; if the allocation fails it
        // stays at 0.
        x->count = count;
    }
    sync_watch(x);
}

// Chooses the client whose targets are followed. A null view drops the targets too, while a view
// that cannot be a client clears only the client and keeps them.
void setview(t_fontpanel* x, object* view, bool update)
{
    if (x->client && view == x->client)
        return;
    // If the view's owner confirms that it inspects exactly the current targets, the client stays,
    // so moving to that window does not lose the selection.
    if (x->client && view) {
        object* owner = static_cast<object*>(object_attr_getobj(view, gensym("owner")));
        if (owner && object_getmethod(owner, gensym("matchinspectees")) &&
            object_method(owner, gensym("matchinspectees"), reinterpret_cast<void*>(x->count), x->targets))
            return;
    }
    if (!view) {
        x->client = nullptr;
        free_targets(x);
    } else if (object_classname(view) == gensym("patcherview") ||
               object_attr_getchar(view, gensym("fontpanel_isclientwindow"))) {
        x->client = view;
    } else {
        x->client = nullptr;
    }
    sync_watch(x);
    if (x->client && update)
        reread_targets(x);
}

// Asks the client for its current targets. The panel is refreshed even when they are unchanged,
// but with no targets it keeps what it last showed.
void reread_targets(t_fontpanel* x)
{
    if (!x->client)
        return;
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(x->client, gensym("fonttarget"), &ac, &av) != 0)
        ac = 0;
    copytargets(x, static_cast<long>(ac), av);
    sysmem_freeptr(av);
    if (x->count > 0)
        platform_update(x);
}

// Passes the targets' font to the visible panel, the JUCE one first if both are open. Fonts enter
// the recent list here, so nothing is recorded while both are hidden.
void platform_update(t_fontpanel* x)
{
    const bool own = jucefontpanel_isvisible() != 0;
    if (!own && !cocoa_utils_fontpanel_isvisible())
        return;
    const TargetFont f = gettargetfontinfo(x);
    if (!f.name)
        return;
    addrecent(x, f.name);
    if (own)
        jucefontpanel_setselection(f.name->name, &f.color, f.fixedwidth, f.mixed, f.size);
    else
        cocoa_utils_fontpanel_setselection(f.name->name, &f.color, f.fixedwidth, f.mixed, f.size);
}

}  // namespace kiv::toolkit::fontpanel

using namespace kiv::toolkit::fontpanel;

object* fontpanel_getinstance(void)
{
    return reinterpret_cast<object*>(instance());
}

void fontpanel_refresh(void)
{
    // Checked before instance(), so that a refresh with no visible panel does not create the
    // object.
    if (!jucefontpanel_isvisible() && !cocoa_utils_fontpanel_isvisible())
        return;
    if (t_fontpanel* x = instance())
        platform_update(x);
}
