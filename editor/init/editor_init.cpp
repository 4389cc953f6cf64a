// Start-up of the editing layer.
#include <vector>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/dicthooks.h"
#include "kiv/jinoutlet.h"
#include "kiv/jnewobj.h"
#include "kiv/jpatcher_dependencies.h"
#include "kiv/jpatcher_drop.h"
#include "kiv/jpatcher_editor.h"
#include "kiv/jsnippet.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatchercontroller_attrs.h"
#include "kiv/jrouter.h"
#include "kiv/jworkspace.h"
#include "kiv/class.h"
#include "kiv/symbol.h"
#include "kiv/objectlist.h"

namespace kiv::editor {
// Starts the editing layer in a fixed sequence: box, inlet and outlet classes, then the undo and
// patcher controller classes, then the cord router, with -1 at the first failure. After these
// steps it routes object-list edits to the patcher controller and extends the patcher and dict
// classes. Each extension is both registered as a hook and run once directly, so a class that
// exists already and one registered later get the same methods.
t_kiv_err jnewobj_class_init();

namespace {

t_jpatchercontroller* controller(object* c)
{
    return reinterpret_cast<t_jpatchercontroller*>(c);
}

// Inspector lists set attributes through the patcher controller, as undoable steps.
void install_objectlist_hooks()
{
    // Starts from a copy of the installed table, so hooks other than the three set below keep
    // their present values.
    t_objectlist_hooks h = *objectlist_hooks();
    h.controller_setattr = [](object* c, t_atom_long count, atom* objects, symbol* attr, t_atom_long inherit,
                              t_atom_long ac, atom* av) {
        return jpatchercontroller_setattr(controller(c), count, objects, attr, inherit, ac, av);
    };
    h.controller_dictionary_setattr = [](object* c, symbol* attr, object* d, t_atom_long count, atom* objects) {
        return jpatchercontroller_dictionary_setattr(controller(c), attr, reinterpret_cast<t_dictionary*>(d), 0,
                                                     count, objects);
    };
    h.controller_setpatcherattr = [](object* c, symbol* attr, t_atom_long ac, atom* av) {
        // The values are packed behind the attribute name and their count. Four values, for
        // example, make six atoms: name, 4, then the values. With no values the two leading atoms
        // are still sent.
        std::vector<atom> args(2);
        atom_setsym(&args[0], attr);
        atom_setlong(&args[1], ac);
        if (ac > 0 && av)
            args.insert(args.end(), av, av + ac);
        return jpatchercontroller_setpatcherattr_imp(controller(c), nullptr, static_cast<t_atom_long>(args.size()),
                                                     args.data());
    };
    objectlist_sethooks(&h);
}

}  // namespace
}  // namespace kiv::editor

extern "C" t_kiv_err kiv_editor_init(void)
{
    // The tests short-circuit, so a failure leaves the later classes unregistered, while those
    // registered before it stay.
    if (kiv::editor::jnewobj_class_init() != 0 || jinlet_initclass() != 0 || joutlet_initclass() != 0)
        return -1;
    if (undomanager_initclass() != 0 || jpatchercontroller_initclass() != 0)
        return -1;
    if (jpatchline_router_init() != 0)
        return -1;
    kiv::editor::install_objectlist_hooks();
    // The patcher class is registered before the editor starts; later registrations run the hook.
    register_class_registration_hook("jpatcher", &jpatcher_register_workspace);
    // The direct call serves the class that is registered already; the hook alone would act only
    // at the next registration.
    jpatcher_register_workspace(class_findbyname(gensym("nobox"), gensym("jpatcher")));
    // Editor attributes and messages of the patcher class.
    register_class_registration_hook("jpatcher", &jpatcher_register_editor);
    jpatcher_register_editor(class_findbyname(gensym("nobox"), gensym("jpatcher")));
    // Patcher services: dependencies and snippets.
    register_class_registration_hook("jpatcher", &jpatcher_register_dependencies);
    jpatcher_register_dependencies(class_findbyname(gensym("nobox"), gensym("jpatcher")));
    register_class_registration_hook("jpatcher", &jpatcher_register_snippet);
    jpatcher_register_snippet(class_findbyname(gensym("nobox"), gensym("jpatcher")));
    // Drops onto patchers.
    register_class_registration_hook("jpatcher", &jpatcher_register_drag);
    jpatcher_register_drag(class_findbyname(gensym("nobox"), gensym("jpatcher")));
    // The dict box's editor window.
    register_class_registration_hook("dict", &dictobj_register_editor);
    // Looks the class up among those already loaded; a dict class registered later is served by
    // the hook above.
    dictobj_register_editor(class_getifloaded(gensym("box"), gensym("dict")));
    return 0;
}
