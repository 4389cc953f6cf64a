// The patcher's messages of the older text form other than box lines: cords with midpoints
// and colours, hidden and background boxes, settings, and "pop", which finishes a patcher.
#include <atomic>
#include <initializer_list>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/jlegacytext.h"
#include "kiv/jloadbang.h"
#include "kiv/jnotify.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/jpatchline.h"
#include "kiv/jviews.h"
#include "kiv/linklist.h"
#include "classes/dispatch_internal.h"
#include "classes/method_call.h"
#include "legacytext/legacytext_internal.h"

namespace kiv::patcher::legacy {
namespace {

// The object maker gets the legacy messages when the kernel makes it.
const bool s_registered = register_class_registration_hook("#N", &qnew_register_kivpatcher) == 0;

constexpr t_atom_ulong kNoWindows = 0x10;

// A box still in the patcher's list.
object* box_in_list(t_jpatcher* p, object* box)
{
    return box && p->boxes && linklist_objptr2index(p->boxes, box) >= 0 ? box : nullptr;
}

// A patcher attribute of the containing box set to the atoms, when the box has it.
void set_box_attribute(t_jpatcher* p, const char* name, t_atom_long argc, atom* argv)
{
    if (p->box && object_attr_get(p->box, gensym(name)))
        object_attr_setvalueof(p->box, gensym(name), argc, argv);
}

// A message that makes nothing, registered so that it answers null: the evaluator takes the
// answer of a text's last message for the object the text made.
template <auto F>
struct AnswersNull;
template <class... A, void (*F)(A...)>
struct AnswersNull<F> {
    static void* call(A... args)
    {
        F(args...);
        return nullptr;
    }
};

}  // namespace
}  // namespace kiv::patcher::legacy

using namespace kiv::patcher::legacy;

extern "C" {

t_kiv_err jpatcher_fasten(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv)
{
    if (!p || argc < 4 || !argv)
        return jpatcher_connect(p, s, argc, argv);
    if (const t_kiv_err err = jpatcher_connect(p, s, 4, argv); err != 0)
        return err;
    const t_atom_long pairs = (argc - 4) / 2;
    if (pairs > 0 && p->lastline)
        object_attr_setvalueof(p->lastline, gensym("midpoints"), pairs * 2, argv + 4);
    return 0;
}

void jpatcher_lcolor(t_jpatcher* p, t_atom_long index)
{
    if (!p || !p->lastline)
        return;
    t_jrgba c{0.6667, 0.6667, 0.6667, 1.0};
    if (index <= 0) {
        c = p->default_plcolor;
        if (auto lookup = jpatcher_hooks()->getdefaultcolor)
            lookup(p, gensym("default_plcolor"), &c);
    } else if (index >= 2) {
        set_jrgba_from_palette_index(index, &c);
    }
    jpatchline_set_color(p->lastline, &c);
}

void* jpatcher_pop(t_jpatcher* p, t_atom_long show)
{
    if (!p || !may_pop_patcher(p))
        return nullptr;
    offer_popped(p, p->creationparent);
    std::atomic_ref<void*>(gensym("#P")->binding).store(p->creationparent, std::memory_order_release);
    std::atomic_ref<void*>(gensym("#B")->binding).store(p->creationbox, std::memory_order_release);
    p->creationparent = nullptr;
    p->creationbox = nullptr;
    if (show && !(kiv_target_flags_get() & kNoWindows) && !jpatcher_get_dontshowsubpatcher() &&
        !gensym("inhibit_subpatcher_vis")->binding)
        object_method(p, gensym("vis"));
    p->importing = 0;
    loadbang_queueobject(p);
    kiv::objects::dispatch_set_newest_object(p);
    return p;
}

// "hidden hidden ..." hides no more than one "hidden": the repeats are skipped, not nested.
void* jpatcher_hidden(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    symbol* const s = gensym("hidden");
    while (argc > 0 && argv && atom_gettype(argv) == atomtype_symbol && atom_getsym(argv) == s) {
        ++argv;
        --argc;
    }
    if (!p || argc < 1 || !argv || atom_gettype(argv) != atomtype_symbol)
        return nullptr;
    const t_atom_long saved = p->hiddenmode;
    p->hiddenmode = 1;
    void* made = typedmess(p, atom_getsym(argv), argc - 1, argv + 1);
    p->hiddenmode = saved;
    return made;
}

// The line follows the box it applies to: the newest box, even when background boxes stand
// before it in the list.
void jpatcher_background(t_jpatcher* p)
{
    if (!p || !p->boxes)
        return;
    object* box = box_in_list(p, p->lastnewbox);
    if (!box)
        box = static_cast<object*>(linklist_getindex(p->boxes, 0));
    if (box)
        jbox_set_background(box, 1);
}

void jpatcher_noclick(t_jpatcher* p)
{
    if (p && box_in_list(p, p->lastnewbox))
        jbox_set_ignoreclick(p->lastnewbox, 1);
}

void jpatcher_setbglock(t_jpatcher* p, t_atom_long flag)
{
    if (!p)
        return;
    object_attr_setlong(p, gensym("bglocked"), flag != 0);
    jpatcher_patchernotify(p, gensym("bglocked"));
}

void jpatcher_origin(t_jpatcher*, t_atom_long, t_atom_long) {}

void jpatcher_offset(t_jpatcher* p, t_atom_long x, t_atom_long y)
{
    if (!p)
        return;
    atom av[2];
    atom_setlong(av, x);
    atom_setlong(av + 1, y);
    set_box_attribute(p, "offset", 2, av);
}

void jpatcher_border(t_jpatcher* p, t_atom_long border)
{
    if (!p)
        return;
    atom a;
    atom_setlong(&a, border);
    set_box_attribute(p, "border", 1, &a);
}

t_atom_long jpatcher_getlinecount(t_jpatcher* p)
{
    return p ? p->linecount : 0;
}

void jpatcher_registerinternals(kivclass* c)
{
    using kiv::objects::as_method;
    if (!c || !s_registered)
        return;
    for (const char* kind : {"button", "toggle", "slider", "message", "newobj", "newex", "comment", "number",
                             "flonum", "inlet", "outlet", "user", "bpatcher", "vpicture", "preset"})
        class_addmethod(c, as_method(&jpatcher_newinstance), kind, atomtype_gimme, 0);
    class_addmethod(c, as_method(&jpatcher_fasten), "fasten", atomtype_gimme, 0);
    class_addmethod(c, as_method(&AnswersNull<&jpatcher_lcolor>::call), "lcolor", atomtype_long, 0);
    class_addmethod(c, as_method(&jpatcher_pop), "pop", atomtype_long_or_zero, 0);
    class_addmethod(c, as_method(&jpatcher_hidden), "hidden", atomtype_gimme, 0);
    class_addmethod(c, as_method(&AnswersNull<&jpatcher_background>::call), "background", 0);
    class_addmethod(c, as_method(&AnswersNull<&jpatcher_noclick>::call), "noclick", 0);
    class_addmethod(c, as_method(&AnswersNull<&jpatcher_setbglock>::call), "setbglock", atomtype_long, 0);
    class_addmethod(c, as_method(&AnswersNull<&jpatcher_origin>::call), "origin", atomtype_long, atomtype_long, 0);
    class_addmethod(c, as_method(&AnswersNull<&jpatcher_offset>::call), "offset", atomtype_long, atomtype_long, 0);
    class_addmethod(c, as_method(&AnswersNull<&jpatcher_border>::call), "border", atomtype_long, 0);
    class_addmethod(c, as_method(&jpatcher_getlinecount), "getlinecount", 0);
}

}  // extern "C"
