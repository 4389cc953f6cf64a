// The view's title, its presentation switch, its "visible" attribute and the window messages
// it forwards to its holder.
#include <cstring>

#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jnotify.h"
#include "kiv/jqueries.h"
#include "kiv/object.h"
#include "view/patcherview_internal.h"
#include "view/view_methods.h"

namespace kiv::patcherview {
namespace {

// Counts the terminating zero. For a bracketed title, 512 bytes leave 509 for the name: one goes
// to each bracket and one to the zero.
constexpr size_t kTitleSize = 512;

object* as_object(void* o)
{
    return static_cast<object*>(o);
}

bool owner_has_title(t_patcherview* x)
{
    return x->owner && !object_isnogood(x->owner) && object_attr_get(x->owner, gensym("title"));
}

// Appends text to out (of size bytes, used bytes so far) without cutting a UTF-8 character,
// keeping reserve bytes free; answers the new length.
size_t append(char* out, size_t size, size_t used, const char* text, size_t reserve)
{
    // The comparison comes before the subtraction because size_t would wrap round to a huge value
    // if the buffer were already full.
    const size_t room = size > used + reserve + 1 ? size - used - reserve - 1 : 0;
    size_t n = std::strlen(text);
    if (n > room) {
        n = room;
        // text[n] is the first byte left out. While it is a UTF-8 continuation byte the cut lies
        // inside a character, so n steps back to that character's start. A two-byte character with
        // room for 1 starts at n = 1, sees its second byte, and drops to 0.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(out + used, text, n);
    out[used + n] = 0;
    return used + n;
}

// Fails with -1 when either pointer is null or no atom could be had; otherwise one atom is filled
// in for the caller. answer_long follows the same pattern for numbers.
t_kiv_err answer_symbol(t_atom_long* ac, atom** av, symbol* s)
{
    char allocated = 0;
    if (!ac || !av || atom_alloc_array(1, ac, av, &allocated) != 0 || !*av)
        return -1;
    *ac = 1;
    atom_setsym(*av, s);
    return 0;
}

t_kiv_err answer_long(t_atom_long* ac, atom** av, t_atom_long v)
{
    char allocated = 0;
    if (!ac || !av || atom_alloc_array(1, ac, av, &allocated) != 0 || !*av)
        return -1;
    *ac = 1;
    atom_setlong(*av, v);
    return 0;
}

void forward_to_holder(t_patcherview* x, const char* selector, void* a = nullptr, void* b = nullptr)
{
    if (x && x->holder)
        object_method(x->holder, gensym(selector), a, b);
}

}  // namespace

// The view's own title comes first, then the patcher's window title. A patcher in a box with no
// custom title and no edited abstraction is bracketed: "osc" becomes "[osc]".
void view_title_text(t_patcherview* x, char* out, size_t size)
{
    // Three bytes are the least that can hold both brackets and the terminating zero. A smaller
    // buffer is left untouched.
    if (!out || size < 3)
        return;
    out[0] = 0;
    if (x->title) {
        append(out, size, 0, x->title->name, 0);
        return;
    }
    char custom = 0;
    symbol* windowTitle = x->patcher ? jpatcher_get_windowtitle(x->patcher, &custom) : nullptr;
    const char* text = windowTitle ? windowTitle->name : "";
    const char* nonEmpty = text[0] ? text : "sub patch";
    if (custom || !x->patcher || !x->patcher->box || x->patcher->editedabstraction) {
        // An empty title stays empty when the view is locked and not in presentation; in the other
        // states it reads "sub patch".
        append(out, size, 0, x->locked && !x->presentation ? text : nonEmpty, 0);
        return;
    }
    // One byte is reserved in this call and the next so that a long name is shortened and the
    // closing bracket still fits.
    size_t used = append(out, size, 0, "[", 1);
    used = append(out, size, used, nonEmpty, 1);
    append(out, size, used, "]", 0);
}

t_kiv_err view_get_title(t_patcherview* x, void*, t_atom_long* ac, atom** av)
{
    // An owner with a "title" attribute answers for the view, and view_title_text is not
    // consulted.
    if (owner_has_title(x))
        return object_attr_getvalueof(x->owner, gensym("title"), ac, av);
    char text[kTitleSize];
    view_title_text(x, text, sizeof text);
    return answer_symbol(ac, av, gensym(text));
}

// The order matters: an owner that answers nonzero to "enableproxyicon" gives 0 even when a title
// is set. After that, an owner title, the view's own title or a custom window title each give 1.
t_kiv_err view_get_titleoverride(t_patcherview* x, void*, t_atom_long* ac, atom** av)
{
    static symbol* s_proxyicon = gensym("enableproxyicon");
    if (x->owner && !object_isnogood(x->owner) && zgetfn(x->owner, s_proxyicon) && object_method(x->owner, s_proxyicon))
        return answer_long(ac, av, 0);
    if (owner_has_title(x) || x->title)
        return answer_long(ac, av, 1);
    char custom = 0;
    if (x->patcher)
        jpatcher_get_windowtitle(x->patcher, &custom);
    return answer_long(ac, av, custom ? 1 : 0);
}

// The value is not stored here; view_dovisible and view_invis change the flag as part of the full
// show or hide. Showing by attribute also brings the window to the front.
t_kiv_err view_set_visible(t_patcherview* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    if (atom_getlong(av))
        view_dovisible(x, 1);
    else
        view_invis(x);
    return 0;
}

t_kiv_err view_set_presentation(t_patcherview* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av || !x->patcher)
        return -1;
    x->presentation = atom_getlong(av) != 0;
    // The new mode is stored first because the component's update and the title both depend on it:
    // view_title_text reads presentation when the title is empty.
    if (x->component)
        x->component->updateVisibilityOfContent(true);
    touch(x, "title");
    object_method(x->patcher, gensym("notifykivworkspacechange"));
    patcherview_commandupdate(as_object(x));
    jpatcher_viewnotify(x->patcher, as_object(x), gensym("presentation"));
    return 0;
}

void view_window(t_patcherview* x, object* sender, t_atom_long argc, atom* argv)
{
    if (!x || !x->holder)
        return;
    // The old value is put back at the end, so a window message nested inside a running "exec"
    // does not end the outer one's state.
    const char before = x->inwindowexec;
    // While an "exec" runs, inwindowexec holds back the "closebang" in view_invis, and
    // skipnextactive makes view_activate skip its next round of messages to "active" objects. A
    // hidden view sets neither.
    if (x->visible && argc > 0 && argv && atom_getsym(argv) == gensym("exec")) {
        x->skipnextactive = 1;
        x->inwindowexec = 1;
    }
    object_method(x->holder, gensym("window"), sender, reinterpret_cast<void*>(argc), argv);
    if (x->inwindowexec)
        set_event_context_param(x->holder);
    x->inwindowexec = before;
}

void view_fullscreen(t_patcherview* x, object* sender, t_atom_long n)
{
    if (!x || !x->holder)
        return;
    object_method(x->holder, gensym("fullscreen"), sender, reinterpret_cast<void*>(n));
    set_event_context_param(x->holder);
}

void view_topmost(t_patcherview* x, object* sender, t_atom_long n)
{
    forward_to_holder(x, "topmost", sender, reinterpret_cast<void*>(n));
}

void view_savewindow(t_patcherview* x, void* data, symbol* name)
{
    forward_to_holder(x, "savewindow", data, name);
}

void view_moveifoffdisplay(t_patcherview* x)
{
    forward_to_holder(x, "moveifoffdisplay");
}

// Goes to the patcher, unlike the window messages around it, which go to the holder.
void view_extension(t_patcherview* x, char* text, t_atom_long n)
{
    if (x && x->patcher)
        object_method(x->patcher, gensym("extension"), text, reinterpret_cast<void*>(n));
}

// A view without a holder answers with itself, and a null view gives null.
void view_getwind(t_patcherview* x, object** out)
{
    if (!out)
        return;
    *out = x && x->holder ? as_object(object_method(x->holder, gensym("getwind"))) : as_object(x);
}

void* view_getsyswind(t_patcherview* x)
{
    return x && x->holder ? object_method(x->holder, gensym("getsyswind")) : nullptr;
}

// Answers 0 unless the owner is usable and has a "drawsresizer" method, in which case the owner's
// own answer is passed on.
t_atom_long view_ownerdrawsresizer(t_patcherview* x)
{
    static symbol* s_drawsresizer = gensym("drawsresizer");
    if (!x || !x->owner || object_isnogood(x->owner) || !zgetfn(x->owner, s_drawsresizer))
        return 0;
    return reinterpret_cast<t_atom_long>(object_method(x->owner, s_drawsresizer));
}

void* view_getassoc(t_patcherview* x)
{
    return x;
}

void view_seteventcontextparam(t_patcherview*, object* o)
{
    set_event_context_param(o);
}

}  // namespace kiv::patcherview
