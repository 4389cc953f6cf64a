// Patcher attribute setters with behaviour: locking, views, rectangles, colours, grid, names.
#include <string>

#include "jpatcher/jpatcher_attr_access.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/collective.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/jnotify.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/viewanswers.h"

namespace kiv::patcher {
namespace {

// Carries out reads and writes of patcher attributes that need more than a plain field access.
// Lock state, presentation, zoom and the window rectangle live in two places: views hold them
// while there are any, and fields of the patcher stand in otherwise. A setter that needs arguments
// returns -1 before it changes anything when they are missing. After a change, many setters send a
// notice or call a hook so that what is drawn follows.
constexpr size_t kTitleMax = 511;
// One value shared by all patchers, not a field of t_jpatcher, so a write through one is read back
// through the others. The four numbers match the "boguscolor" fallback in the attribute table;
// change them together.
t_jrgba s_boguscolor{0.73, 0.62, 0.52, 0.35};

bool has_views(t_jpatcher* x)
{
    return x->views && linklist_getsize(x->views) > 0;
}

// Sets the attribute on every view.
void each_view_setlong(t_jpatcher* x, const char* attr, t_atom_long value)
{
    symbol* name = gensym(attr);
    // The list pointer is not checked here, so callers ask has_views first.
    for (t_atom_long i = 0, n = linklist_getsize(x->views); i < n; ++i)
        object_attr_setlong(linklist_getindex(x->views, i), name, value);
}

bool all_numbers(t_atom_long ac, atom* av, t_atom_long n)
{
    // Extra atoms are allowed and left unread, but one symbol among the first n refuses the whole
    // list, so a rectangle or colour is not half written.
    if (ac < n || !av)
        return false;
    for (t_atom_long i = 0; i < n; ++i)
        if (atom_gettype(av + i) != atomtype_long && atom_gettype(av + i) != atomtype_float)
            return false;
    return true;
}

t_jrgba colour_of(t_atom_long ac, atom* av)
{
    // Reads four atoms without checking; callers run all_numbers with 4 beforehand.
    return t_jrgba{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
}

t_kiv_err store_flag(char& field, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    // Any non-zero number is stored as 1, so 5 becomes 1. On the error return above, the field
    // keeps its old value.
    field = atom_getlong(av) != 0 ? 1 : 0;
    return 0;
}

// The colour field the attribute names.
t_jrgba* colour_field(t_jpatcher* x, void* attr)
{
    static symbol* s_getname = gensym("getname");
    // Several attributes share one setter, so the attribute itself is asked for its name. The
    // names below must match the attribute table; an unknown one ends in null, which the setters
    // turn into -1.
    auto name = static_cast<symbol*>(object_method(attr, s_getname));
    if (!name)
        return nullptr;
    const std::string n = name->name;
    if (n == "default_plcolor")
        return &x->default_plcolor;
    if (n == "default_sigplcolor")
        return &x->default_sigplcolor;
    if (n == "default_matrixplcolor")
        return &x->default_matrixplcolor;
    if (n == "default_multichannelplcolor")
        return &x->default_multichannelplcolor;
    if (n == "locked_iocolor")
        return &x->locked_iocolor;
    if (n == "unlocked_iocolor")
        return &x->unlocked_iocolor;
    return nullptr;
}

}  // namespace

// Turns down every write with an error; the attribute table gives it to "controller", whose field
// is filled by other means.
t_kiv_err refuse_set(t_jpatcher*, void*, t_atom_long, atom*)
{
    return -1;
}

t_kiv_err set_locked(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    // In a runtime both locking and unlocking are ignored, yet 0 is returned so the sender sees no
    // error.
    if (kiv_target_flags_get() & KIV_TARGET_RUNTIME)
        return 0;
    // Only unlocking is held back: with noedit set, "locked 0" changes nothing and returns 0,
    // while "locked 1" goes through.
    const bool lock = atom_getlong(av) != 0;
    // Unlocking is refused without a word while editing is forbidden.
    if (!lock && (x->noedit || (x->abstraction && !x->editedabstraction)))
        return 0;
    if (has_views(x)) {
        each_view_setlong(x, "locked", lock);
        // The patcher's own flag follows its views, as a view's change would make it.
        jpatcher_viewnotify(x, static_cast<object*>(linklist_getindex(x->views, 0)), gensym("locked"));
    } else {
        // On is stored as -1, not 1, so test this field for non-zero.
        x->locked = lock ? -1 : 0;
    }
    return 0;
}

t_kiv_err get_presentation(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    atom* a = answer_atoms(ac, av, 1);
    if (!a)
        return -1;
    // The first view speaks for all, since set_presentation gives each view the same value.
    if (has_views(x))
        atom_setlong(a, object_attr_getlong(linklist_getindex(x->views, 0), gensym("presentation")));
    else
        atom_setlong(a, x->presentation);
    return 0;
}

t_kiv_err set_presentation(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    // Views receive 0 or 1, while the patcher's own field receives 0 or -1.
    const bool on = atom_getlong(av) != 0;
    if (has_views(x))
        each_view_setlong(x, "presentation", on);
    else
        x->presentation = on ? -1 : 0;
    return 0;
}

t_kiv_err set_openinpresentation(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    // The number is kept as given, not folded to 0 or 1 as store_flag does: 2 stays 2.
    x->openinpresentation = static_cast<char>(atom_getlong(av));
    notify(x, "redraw");
    return 0;
}

t_kiv_err set_title(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    // Starts empty, so a write without arguments clears the title instead of failing.
    std::string title;
    if (ac > 0 && av) {
        long size = 0;
        char* text = nullptr;
        // The words as typed: a quoted or escaped text would grow with every save and load.
        if (atom_gettext(static_cast<long>(ac), av, &size, &text, ATOM_GETTEXT_BARE | ATOM_GETTEXT_NO_ESCAPE) == 0 &&
            text) {
            title = text;
            // The converted text belongs to this function, so it is released once the string has
            // its own copy.
            sysmem_freeptr(text);
        }
    }
    if (title.size() > kTitleMax) {
        // Cut before the character the limit falls in, not inside it.
        size_t end = kTitleMax;
        // UTF-8 continuation bytes have the top bits 10. If a three-byte character starts at byte
        // 510, byte 511 is a continuation, so end steps back to 510 and the character is dropped
        // whole. Three steps at most are enough for a four-byte character.
        while (end > kTitleMax - 3 && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80)
            --end;
        title.resize(end);
    }
    x->title = gensym(title.c_str());
    notify(x, "title");
    if (x->tabrecord)
        object_method(x->tabrecord, gensym("updatename"));
    return 0;
}

t_kiv_err get_noedit(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    atom* a = answer_atoms(ac, av, 1);
    if (!a)
        return -1;
    // Answers 1 for an abstraction not opened for editing even when the noedit field is 0. This is
    // the same test set_locked uses to hold back unlocking; keep the two alike.
    atom_setlong(a, (x->noedit || (x->abstraction && !x->editedabstraction)) ? 1 : 0);
    return 0;
}

t_kiv_err set_noedit(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    // Works one way only: "noedit 0" is an error, so editing cannot be allowed again through this
    // attribute.
    if (ac < 1 || !av || atom_getlong(av) == 0)
        return -1;
    jpatcher_setnoedit(x, 1);
    return 0;
}

t_kiv_err set_collective(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av || atom_gettype(av) != atomtype_object)
        return -1;
    auto next = static_cast<object*>(atom_getobj(av));
    // The new collective is referenced before the old one is let go. Setting the same one again
    // then takes its count from 1 to 2 and back, not through 0. An atom holding a null object just
    // clears the field.
    if (next)
        xpcoll_reference(reinterpret_cast<t_xpcoll*>(next));
    if (x->collective)
        xpcoll_dereference(reinterpret_cast<t_xpcoll*>(x->collective));
    x->collective = next;
    return 0;
}

t_kiv_err set_bglocked(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    if (store_flag(x->bglocked, ac, av) != 0)
        return -1;
    notify(x, "bglocked");
    // The views take the background's clicks from their own notice.
    jpatcher_patchernotify(x, gensym("bglocked"));
    return 0;
}

t_kiv_err get_rect(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    static symbol* s_rect = gensym("rect");
    // The first view with a holder gives the rectangle; views without one are passed over, and
    // defrect answers when none is found.
    for (t_atom_long i = 0, n = x->views ? linklist_getsize(x->views) : 0; i < n; ++i) {
        void* view = linklist_getindex(x->views, i);
        if (patcherview_get_holder(static_cast<object*>(view)))
            return object_attr_getvalueof(view, s_rect, ac, av);
    }
    atom* a = answer_atoms(ac, av, 4);
    if (!a)
        return -1;
    atom_setfloat(a, x->defrect.x);
    atom_setfloat(a + 1, x->defrect.y);
    atom_setfloat(a + 2, x->defrect.width);
    atom_setfloat(a + 3, x->defrect.height);
    return 0;
}

t_kiv_err set_rect(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    if (!all_numbers(ac, av, 4))
        return -1;
    // With a view present the rectangle goes to the first one and defrect stays untouched. Exactly
    // four atoms are passed on, whatever else was sent.
    if (has_views(x))
        return object_attr_setvalueof(linklist_getindex(x->views, 0), gensym("rect"), 4, av);
    x->defrect = t_rect{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    return 0;
}

t_kiv_err set_openrect(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    if (!all_numbers(ac, av, 4))
        return -1;
    x->openrect = t_rect{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    // Zero means no device size is in use and stays zero; a size already set follows the new
    // rectangle.
    if (x->devicewidth != 0)
        x->devicewidth = x->openrect.width;
    if (x->deviceheight != 0)
        x->deviceheight = x->openrect.height;
    notify(x, "redraw");
    return 0;
}

t_kiv_err set_devicewidth(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    x->devicewidth = atom_getfloat(av);
    notify(x, "redraw");
    return 0;
}

t_kiv_err set_project(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    // A missing or non-object argument is not an error here but clears the project.
    auto next = (ac > 0 && av && atom_gettype(av) == atomtype_object) ? static_cast<object*>(atom_getobj(av)) : nullptr;
    // Detaching comes before the field is overwritten, since the old pointer is needed for it. The
    // old project is not freed here.
    if (x->project)
        object_detach_byptr(x, x->project);
    x->project = next;
    // "nobox" is the name space the patcher class itself is registered in.
    if (next)
        object_attach_byptr_register(x, next, gensym("nobox"));
    return 0;
}

t_kiv_err set_cordcolor(t_jpatcher* x, void* attr, t_atom_long ac, atom* av)
{
    t_jrgba* field = colour_field(x, attr);
    if (!field || !all_numbers(ac, av, 4))
        return -1;
    *field = colour_of(ac, av);
    // The hook may be null, in which case the new colour is stored and nothing is told.
    if (auto update = jpatcher_hooks()->update_cordcolors)
        update(x);
    return 0;
}

t_kiv_err set_iocolor(t_jpatcher* x, void* attr, t_atom_long ac, atom* av)
{
    t_jrgba* field = colour_field(x, attr);
    if (!field || !all_numbers(ac, av, 4))
        return -1;
    *field = colour_of(ac, av);
    notify(x, "redraw");
    return 0;
}

t_kiv_err get_boguscolor(t_jpatcher*, void*, t_atom_long* ac, atom** av)
{
    atom* a = answer_atoms(ac, av, 4);
    if (!a)
        return -1;
    const double channels[4] = {s_boguscolor.red, s_boguscolor.green, s_boguscolor.blue, s_boguscolor.alpha};
    for (int i = 0; i < 4; ++i)
        atom_setfloat(a + i, channels[i]);
    return 0;
}

t_kiv_err set_boguscolor(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    if (!all_numbers(ac, av, 4))
        return -1;
    s_boguscolor = colour_of(ac, av);
    notify(x, "redraw");
    return 0;
}

t_kiv_err set_gridsize(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    const double gx = atom_getfloat(av);
    // A single number serves both axes: "20" gives 20 by 20, while "10 0.5" sets x to 10 and
    // leaves y alone.
    const double gy = ac > 1 ? atom_getfloat(av + 1) : gx;
    if (gx == x->gridsize.x && gy == x->gridsize.y)
        return 0;
    // A step below 1 leaves its axis as it is.
    if (gx >= 1)
        x->gridsize.x = gx;
    if (gy >= 1)
        x->gridsize.y = gy;
    notify(x, "snaptogrid");
    return 0;
}

t_kiv_err set_enablehscroll(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    if (store_flag(x->enablehscroll, ac, av) != 0)
        return -1;
    notify(x, "enablehscroll");
    return 0;
}

t_kiv_err set_enablevscroll(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    if (store_flag(x->enablevscroll, ac, av) != 0)
        return -1;
    notify(x, "enablevscroll");
    return 0;
}

t_kiv_err set_toolbarvisible(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    return store_flag(x->toolbarvisible, ac, av);
}

t_kiv_err set_tallnewobj(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    if (store_flag(x->tallnewobj, ac, av) != 0)
        return -1;
    if (auto update = jpatcher_hooks()->update_tallnewobj)
        update(x);
    return 0;
}

t_kiv_err get_zoomfactor(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    atom* a = answer_atoms(ac, av, 1);
    if (!a)
        return -1;
    atom_setfloat(a, has_views(x) ? object_attr_getfloat(linklist_getindex(x->views, 0), gensym("zoomfactor"))
                                  : x->zoomfactor);
    return 0;
}

t_kiv_err set_zoomfactor(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    const double zoom = atom_getfloat(av);
    // Without views the patcher keeps the zoom for itself; with views only they are written here,
    // and get_zoomfactor reads the first of them.
    if (!has_views(x)) {
        x->zoomfactor = zoom;
        return 0;
    }
    symbol* name = gensym("zoomfactor");
    for (t_atom_long i = 0, n = linklist_getsize(x->views); i < n; ++i)
        object_attr_setfloat(linklist_getindex(x->views, i), name, zoom);
    return 0;
}

t_kiv_err set_description(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    x->description = (ac > 0 && av) ? atom_getsym(av) : gensym("");
    // The snippet dictionary holds its own entry for this text, so it is replaced here to stay in
    // step with the field.
    if (x->snippetinfo) {
        dictionary_deleteentry(x->snippetinfo, gensym("description"));
        dictionary_appendsym(x->snippetinfo, gensym("description"), x->description);
    }
    return 0;
}

t_kiv_err set_tags(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    x->tags = (ac > 0 && av) ? atom_getsym(av) : gensym("");
    // Kept in step with the field in the same way as the description.
    if (x->snippetinfo) {
        dictionary_deleteentry(x->snippetinfo, gensym("tags"));
        dictionary_appendsym(x->snippetinfo, gensym("tags"), x->tags);
    }
    return 0;
}

t_kiv_err set_globalpatchername(t_jpatcher* x, void*, t_atom_long ac, atom* av)
{
    // Passes to the two-argument overload, which does the work; no argument means the empty name.
    return kiv::patcher::set_globalpatchername(x, (ac > 0 && av) ? atom_getsym(av) : gensym(""));
}

}  // namespace kiv::patcher
