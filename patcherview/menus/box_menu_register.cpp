// Gives box classes their context-menu and drag methods, and the view the commands the box
// menus send ("boxhelp", "boxreference").
#include <algorithm>
#include <vector>

#include "box/jbox_attr.h"
#include "classes/method_call.h"
#include "jpatcher/jpatcher_attr_access.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/jaccess.h"
#include "kiv/jbox_menus.h"
#include "kiv/jboxhelp.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "menus/circle_menu.h"

namespace kiv::patcherview {
namespace {

// "droprole": locked, the object's "droprole_locked"; unlocked, "box" and its "droprole_unlocked".
t_kiv_err get_droprole(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    object* box = reinterpret_cast<object*>(b);
    object* o = jbox_get_object(box);
    // Set by jbox_dragdrop while a drop runs; outside a drop it is null and the patcher's lock
    // state is used instead.
    object* view = b->b_dropdata;
    object* patcher = jbox_get_patcher(box);
    const bool locked = view ? object_attr_getlong(view, gensym("locked")) != 0
                             : patcher && object_attr_getlong(patcher, gensym("locked")) != 0;
    std::vector<atom> values;
    // "box" comes before the object's own roles, and a locked box leaves it out.
    if (!locked) {
        atom a;
        atom_setsym(&a, gensym("box"));
        values.push_back(a);
    }
    t_atom_long n = 0;
    atom* got = nullptr;
    if (o && object_attr_getvalueof(o, gensym(locked ? "droprole_locked" : "droprole_unlocked"), &n, &got) == 0)
        values.insert(values.end(), got, got + n);
    // The object's array is freed after its atoms are copied, whether or not the call reported
    // success.
    if (got)
        sysmem_freeptr(got);
    // The answer has at least one atom. An unlocked box whose object names two roles gives three
    // atoms; a locked box without roles gives one empty symbol.
    atom* out = kiv::patcher::answer_atoms(ac, av, static_cast<long>(std::max<size_t>(values.size(), 1)));
    if (!out)
        return -1;
    if (values.empty())
        atom_setsym(out, gensym(""));
    for (size_t i = 0; i < values.size(); ++i)
        out[i] = values[i];
    *ac = static_cast<t_atom_long>(std::max<size_t>(values.size(), 1));
    return 0;
}

// Gives a class its menu and drag methods unless it already has "boxcontextmenu". A class can come
// here both from the registration hook and from the sweep in jbox_register_menus, and this test
// makes the second visit harmless.
void add_menus_once(kivclass* c)
{
    // class_method answers a stand-in for a missing method; the entry tells.
    if (!c || class_mess(c, gensym("boxcontextmenu")))
        return;
    jbox_register_gui(c);
    jbox_register_drag(c);
}

// The box a box-menu message names: its third atom.
t_jbox* box_of(t_atom_long argc, atom* argv)
{
    // The layout is the one PostCircularMenu::send builds: item index, item text, box, data. Fewer
    // than three atoms or a third one that is not an object gives null.
    if (argc < 3 || atom_gettype(argv + 2) != atomtype_object)
        return nullptr;
    object* o = static_cast<object*>(atom_getobj(argv + 2));
    // The cast is allowed only after jbox_isbox has confirmed the object; anything else, null
    // included, gives null.
    return o && jbox_isbox(o) ? reinterpret_cast<t_jbox*>(o) : nullptr;
}

t_kiv_err view_boxreference(object*, symbol*, t_atom_long argc, atom* argv, atom*)
{
    // A message that names no box is ignored and still reported as success.
    if (t_jbox* b = box_of(argc, argv))
        jbox_reference(b);
    return 0;
}

t_kiv_err view_boxhelp(object*, symbol*, t_atom_long argc, atom* argv, atom*)
{
    if (t_jbox* b = box_of(argc, argv))
        jbox_help(b);
    return 0;
}

void* box_command_nothing(object*, symbol*, void*, void*, void*)
{
    return nullptr;
}

// The command is enabled whatever the view's state, as the box it concerns is known only from the
// message's arguments.
t_atom_long box_command_enabled(object*, symbol*)
{
    return 1;
}

}  // namespace

void add_box_menu_view_methods(kivclass* c)
{
    using kiv::objects::as_method;
    // A command is registered with three functions: one that does nothing, one that answers
    // enabled, and the one that does the work with the menu's atoms.
    class_addcommand(c, as_method(&box_command_nothing), as_method(&box_command_enabled), as_method(&view_boxreference),
                     "boxreference");
    class_addcommand(c, as_method(&box_command_nothing), as_method(&box_command_enabled), as_method(&view_boxhelp),
                     "boxhelp");
}

}  // namespace kiv::patcherview

extern "C" {

void jbox_register_gui(kivclass* c)
{
    using kiv::objects::as_method;
    if (c)
        class_addmethod(c, as_method(&jbox_boxcontextmenu), "boxcontextmenu", atomtype_cant, 0);
}

void jbox_register_drag(kivclass* c)
{
    using kiv::objects::as_method;
    if (!c)
        return;
    // "droprole" doubles as the mark that a class has been through here. A class that has it is
    // left as it is, so the methods below are not added either.
    if (class_attr_get(c, gensym("droprole")))
        return;
    // The attribute is read-only: it has a getter, no setter, and flags that refuse setting by
    // code and by users.
    if (void* attr = attribute_new("droprole", gensym("atom"), attrflag_noset | attrflag_nouserset,
                                   as_method(&kiv::patcherview::get_droprole), nullptr)) {
        // The attribute must be in the class before the next two calls, since they find it by
        // name.
        class_addattr(c, attr);
        class_attr_addattr_parse(c, "droprole", "jboxattr", gensym("long"), 0, "1");
        class_attr_addattr_parse(c, "droprole", "invisible", gensym("long"), 0, "1");
    }
    struct Entry {
        method fn;
        const char* name;
    };
    // The action names here are the ones jbox_acceptsdrag puts into a drag, so renaming an entry
    // means renaming it there too.
    const Entry entries[] = {
        {as_method(&jbox_acceptsdrag), "acceptsdrag"},
        {as_method(&jbox_dragenter), "dragenter"},
        {as_method(&jbox_dragexit), "dragexit"},
        {as_method(&jbox_dragmove), "dragmove"},
        {as_method(&jbox_dragdrop), "dragdrop"},
        {as_method(&jbox_drag_attr_connectmessage), "drag_attr_connectmessage"},
        {as_method(&jbox_drag_connectmessage), "drag_connectmessage"},
        {as_method(&jbox_drag_generic_connectmessage), "drag_generic_connectmessage"},
        {as_method(&jbox_drag_applyprototype), "drag_applyprototype"},
        {as_method(&jbox_drag_jbox_message), "drag_jbox_message"},
        {as_method(&jbox_drag_jbox_connect), "drag_jbox_connect"},
        {as_method(&jbox_drag_applycolor), "drag_applycolor"},
    };
    for (const Entry& e : entries)
        if (!class_mess(c, gensym(e.name)))
            class_addmethod(c, e.fn, e.name, atomtype_cant, 0);
    gensym("wusk");
}

void jbox_register_menus(void)
{
    using namespace kiv::patcherview;
    static bool s_done = false;
    if (s_done)
        return;
    // Set before the work starts, so a further call returns at once and the hook is not installed
    // twice.
    s_done = true;
    // The hook serves box classes registered from now on, and the loop below those that already
    // exist. Installing the hook first leaves no gap between the two.
    register_class_registration_hook("jbox", &add_menus_once);
    t_atom_long count = 0;
    symbol** names = nullptr;
    if (class_namespace_getclassnames(gensym("box"), &count, &names) != 0)
        return;
    // The "box" namespace is filtered by is_box_class, because a class found there need not be a
    // box.
    for (t_atom_long i = 0; i < count; ++i)
        if (kivclass* c = class_findbyname(gensym("box"), names[i]); c && kiv::patcher::is_box_class(c))
            add_menus_once(c);
    if (names)
        sysmem_freeptr(names);
}

}  // extern "C"
