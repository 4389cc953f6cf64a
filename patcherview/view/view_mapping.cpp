// Mapping mode of a view: entering and leaving it when the patcher's mapping state changes, the
// learning focus box, the commands that switch the mode and enable boxes for mapping, and the
// sidebar tab that lists the mappings.
#include "classes/method_call.h"
#include "component/mapping_mode.h"
#include "component/mapping_overlay.h"
#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/eventcontext.h"
#include "kiv/jaccess.h"
#include "kiv/jdevicefile.h"
#include "kiv/jpatcherview.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/params.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "view/patcherview_internal.h"
#include "view/view_mapping.h"

namespace kiv::patcherview {
namespace {

using kiv::objects::as_method;

// The overlay's event context: a box switched into parameter mode for mapping.
constexpr t_atom_long kMappingContextKind = 16;
constexpr t_atom_long kMappingContextCode = 4096;

// Two pairs that must not be mixed: "midi" and "key" are mapping types for the parameter calls,
// while "midimap" and "keymap" are the menu commands that switch them.
struct MappingSyms {
    symbol* midi = gensym("midi");
    symbol* key = gensym("key");
    symbol* midimap = gensym("midimap");
    symbol* keymap = gensym("keymap");
    symbol* parameter_enable = gensym("parameter_enable");
};

const MappingSyms& syms()
{
    static const MappingSyms s;
    return s;
}

object* patcher_of(t_patcherview* x)
{
    return reinterpret_cast<object*>(x->patcher);
}

// The text is given in its source language and translated here. Without a menu service the call
// does nothing.
void set_text(symbol* command, const char* text)
{
    if (auto settext = neighbours().menu_command_settext)
        settext(command, gensym_tr(text)->name);
}

void set_check(symbol* command, bool on)
{
    if (auto setstate = neighbours().menu_command_setstate)
        setstate(command, on ? 1 : 0);
}

// Receives the patcher's mapping state and turns it into the view's mode: 0 off, 1 "midi", 2
// "key". The mode is 0 while the component is being notified, and it stays 0 for a view without a
// component.
t_kiv_err view_mappingenabled(t_patcherview* x, t_atom_long enabled, symbol* type, t_jrgba* colour)
{
    x->ismappingenabled = 0;
    if (!x->component)
        return 0;
    patcherviewnotify_mappingenabled(*x->component, enabled != 0, type, colour);
    // An enabled type other than these two also gives 0, so the view then counts as not mapping.
    x->ismappingenabled = !enabled ? 0 : type == syms().midi ? 1 : type == syms().key ? 2 : 0;
    // Both marks are set each time, so going from "midi" to "key" clears the first as well as
    // setting the second.
    set_check(syms().midimap, x->ismappingenabled == 1);
    set_check(syms().keymap, x->ismappingenabled == 2);
    patcherview_commandupdate(reinterpret_cast<object*>(x));
    return 0;
}

// Outside mapping mode the answer is null, even if the component still remembers a focus.
object* view_getlearningfocusbox(t_patcherview* x)
{
    if (!x->component || !x->ismappingenabled)
        return nullptr;
    return x->component->getBoxOfComponent(x->component->learningFocusBox.getComponent());
}

// A null box clears the focus. Like the getter, this does nothing outside mapping mode.
void view_setlearningfocusbox(t_patcherview* x, object* box)
{
    if (!x->component || !x->ismappingenabled)
        return;
    setLearningFocusBox(*x->component, box ? x->component->getBoxComponent(box) : nullptr, box != nullptr);
}

void view_repaintlearningfocusbox(t_patcherview* x)
{
    if (!x->component)
        return;
    PatcherComponent& c = *x->component;
    // A focus that no longer leads to a box is dropped before the overlay is repainted, so the
    // overlay does not draw it.
    if (!c.getBoxOfComponent(c.learningFocusBox.getComponent()))
        c.learningFocusBox = nullptr;
    if (ParameterMappingOverlay* overlay = mapping_overlay(c))
        overlay->repaint();
}

// The one selected box, read from "selectedboxes"; null unless exactly one box is selected.
object* single_selected_box(t_patcherview* x)
{
    // The summary is computed once per event context, so it serves as a quick first test. The
    // attribute is then read for the box, and its own count is checked again.
    if (!x->component || selinfo(x).boxCount != 1)
        return nullptr;
    t_atom_long n = 0;
    atom* av = nullptr;
    object* box = nullptr;
    if (object_attr_getvalueof(x, gensym("selectedboxes"), &n, &av) == 0 && av) {
        if (n == 1 && atom_gettype(av) == atomtype_object)
            box = static_cast<object*>(atom_getobj(av));
        // The array came from the attribute call and is freed here, even if its contents were not
        // used.
        sysmem_freeptr(av);
    }
    return box;
}

// Shared by the selection commands and the context menu. Enabling goes in steps: the box's
// parameter mode, then the patcher's mapping of that type, then the learning focus. Disabling
// turns off the parameter mode and clears the focus but leaves the patcher mapping. A box that
// cannot be mapped is left alone.
void enablemapping_impl(t_patcherview* x, symbol* type, object* box, bool enable)
{
    object* patcher = patcher_of(x);
    object* o = box ? jbox_get_object(box) : nullptr;
    if (!o || !parameter_api_objectismappable(patcher, box, 1))
        return;
    set_parameter_enable(x, box, enable);
    if (enable) {
        parameter_map_mappingenabled(patcher, type, 1);
        // The mode is read after the call above, so a view that was switched into mapping by it
        // also moves its focus to the box.
        if (x->component && x->ismappingenabled)
            setLearningFocusBox(*x->component, x->component->getBoxComponent(box), true);
    } else if (x->component && x->ismappingenabled) {
        setLearningFocusBox(*x->component, nullptr, false);
    }
}

// Serves both selection commands, with the same test that enablemapping_impl applies, so the menu
// does not offer what the command would ignore.
t_atom_long enablemapping_enable(t_patcherview* x, symbol*)
{
    object* box = single_selected_box(x);
    return box && parameter_api_objectismappable(patcher_of(x), box, 1) ? 1 : 0;
}

void* cmd_enablemidimapping(t_patcherview* x, symbol*, void*, void*, void*)
{
    if (object* box = single_selected_box(x))
        enablemapping_impl(x, syms().midi, box, true);
    return nullptr;
}

void* cmd_enablekeymapping(t_patcherview* x, symbol*, void*, void*, void*)
{
    if (object* box = single_selected_box(x))
        enablemapping_impl(x, syms().key, box, true);
    return nullptr;
}

// The mode bit of the toolbar command in the view's "ismappingenabled": 1 "midi", 2 "key".
int mode_bit(symbol* command)
{
    // Any other command gives 0, which the callers treat as nothing to do.
    return command == syms().midimap ? 1 : command == syms().keymap ? 2 : 0;
}

// Asks the patcher to switch and does not touch the view's own mode, which view_mappingenabled
// sets. In mode 1, "midimap" finds 1 & 1 = 1 and asks for off, while "keymap" finds 1 & 2 = 0 and
// asks for "key" on.
void* cmd_map_fromtoolbar(t_patcherview* x, symbol* s, void*, void*, void*)
{
    const int bit = mode_bit(s);
    if (bit)
        parameter_map_mappingenabled(patcher_of(x), bit == 1 ? syms().midi : syms().key,
                                     (x->ismappingenabled & bit) == 0 ? 1 : 0);
    return nullptr;
}

// The command is available in either state; the call is also used to refresh its check mark from
// the view's mode.
t_atom_long map_fromtoolbar_enable(t_patcherview* x, symbol* s)
{
    if (const int bit = mode_bit(s))
        set_check(s, (x->ismappingenabled & bit) != 0);
    return 1;
}

// The box of the overlay's context menu, while the patcher maps; null otherwise.
object* context_box(t_patcherview* x, symbol** type)
{
    // The query also fills in the current mapping type, which the callers pass on, so type must
    // point to a symbol they own.
    if (!x->component || !parameter_map_ismapping(patcher_of(x), type))
        return nullptr;
    return x->mapping_ctx_box;
}

t_atom_long enablemapping_ctx_enable(t_patcherview* x, symbol* s)
{
    symbol* type = nullptr;
    object* box = context_box(x, &type);
    if (!box || !parameter_api_objectismappable(patcher_of(x), box, 1))
        return 0;
    // State 3 is the one that can be disabled. State 2 can be enabled, and any other state greys
    // the command out, though its text still reads as the enabling one.
    const t_atom_long state = parameter_api_getparameterenablestate(patcher_of(x), box);
    set_text(s, state == 3 ? "Disable for Mapping" : "Enable for Mapping");
    return state == 2 || state == 3 ? 1 : 0;
}

void* cmd_enablemapping_ctx(t_patcherview* x, symbol*, void*, void*, void*)
{
    symbol* type = nullptr;
    object* box = context_box(x, &type);
    // Works as a toggle on the same state the menu text was chosen from: 3 switches off, anything
    // else switches on with the type the patcher is mapping now.
    if (box && parameter_api_objectismappable(patcher_of(x), box, 1))
        enablemapping_impl(x, type, box, parameter_api_getparameterenablestate(patcher_of(x), box) != 3);
    return nullptr;
}

// The context box, with its parameter's name, when it can be mapped and has a mapping of the
// patcher's current type.
object* mapped_context_box(t_patcherview* x, symbol** type, symbol** name)
{
    object* box = context_box(x, type);
    if (!box || !parameter_api_objectismappable(patcher_of(x), box, 1))
        return nullptr;
    *name = parameter_api_getparamname(patcher_of(x), box);
    // The name is handed back even when the result is null, so callers should go by the returned
    // box.
    return *name && parameter_map_ismapped(patcher_of(x), *type, *name) ? box : nullptr;
}

t_atom_long deletemapping_ctx_enable(t_patcherview* x, symbol*)
{
    symbol* type = nullptr;
    symbol* name = nullptr;
    return mapped_context_box(x, &type, &name) ? 1 : 0;
}

// The mapping is found by parameter name and by the type being mapped at the moment, both taken
// afresh when the command runs.
void* cmd_deletemapping_ctx(t_patcherview* x, symbol*, void*, void*, void*)
{
    symbol* type = nullptr;
    object* box = context_box(x, &type);
    if (symbol* name = box ? parameter_api_getparamname(patcher_of(x), box) : nullptr)
        parameter_map_deletemap_forsource(patcher_of(x), type, name);
    return nullptr;
}

// The window's sidebar shows the patcher's mappings only where the patcher has a parameter hub.
t_atom_long showmappings_enable(t_patcherview* x, symbol* s)
{
    void* hub = nullptr;
    t_jpatcher* holder = x->patcher ? jpatcher_get_hubholder(x->patcher) : nullptr;
    // No hub holder, a failed lookup and an empty entry all leave the command unavailable.
    if (!holder || object_obex_lookup(holder, gensym("_parameter_hub"), &hub) != 0 || !hub)
        return 0;
    return patcherview_sidebartab_enable(reinterpret_cast<object*>(x), s, gensym_tr("Mappings"), 0, nullptr, 1, 0);
}

// Toggles the "Mappings" tab of the window's sidebar.
void* cmd_showmappings(t_patcherview* x, symbol*, void*, void*, void*)
{
    // The drawer belongs to the root view, so a command given in another view still acts on the
    // window's one sidebar.
    t_patcherview* root = root_view(x);
    object* drawer = root->drawercontroller;
    // Closes the sidebar only when it is open and already on this tab. Closed, or open on another
    // tab, it is sent to the mappings instead. The tab is recognised by its translated title, so
    // the same key must be used wherever that title is set.
    if (root->patcherframe && root->patcherframe->getOpenDrawerWidth() > 0 && drawer &&
        object_attr_getsym(drawer, gensym("activeviewname")) == gensym_tr("Mappings"))
        object_method(root, gensym("closepatcherdrawer"));
    else if (drawer)
        object_method(drawer, gensym("mappings"));
    return nullptr;
}

}  // namespace

void set_parameter_enable(t_patcherview* x, object* box, bool enable)
{
    object* patcher = patcher_of(x);
    object* o = box ? jbox_get_object(box) : nullptr;
    // Comparing with the present value first keeps a call that changes nothing from adding an undo
    // step.
    if (!o || (object_attr_getlong(o, syms().parameter_enable) != 0) == enable)
        return;
    // Everything up to eventcontext_end runs inside this context, so a return added in between
    // would leave it open.
    eventcontext_begin(kMappingContextKind, kMappingContextCode, 0, patcher);
    if (object* controller = jpatcher_get_controller(patcher)) {
        // "setattr": attribute, inherit flag, value count, the value, then the box.
        atom args[5];
        atom_setsym(&args[0], syms().parameter_enable);
        atom_setlong(&args[1], 0);
        atom_setlong(&args[2], 1);
        atom_setlong(&args[3], enable ? 1 : 0);
        atom_setobj(&args[4], box);
        object_method_typed(controller, gensym("setattr"), 5, args, nullptr);
    }
    eventcontext_end();
}

// Must run while the class is being set up. The commands are entered from one table and share the
// dispatcher, while the methods are registered directly.
void add_mapping_commands(kivclass* c, method dispatcher)
{
    // One row per command: the handler does the work, and the enabler returns nonzero when the
    // command is available. Some enablers also update the command's text or check mark.
    struct Command {
        const char* name;
        method handler;
        method enabler;
    };
    const Command commands[] = {
        {"enablemidimapping", as_method(&cmd_enablemidimapping), as_method(&enablemapping_enable)},
        {"enablekeymapping", as_method(&cmd_enablekeymapping), as_method(&enablemapping_enable)},
        {"midimap", as_method(&cmd_map_fromtoolbar), as_method(&map_fromtoolbar_enable)},
        {"keymap", as_method(&cmd_map_fromtoolbar), as_method(&map_fromtoolbar_enable)},
        {"enableformapping", as_method(&cmd_enablemapping_ctx), as_method(&enablemapping_ctx_enable)},
        {"deletemapping", as_method(&cmd_deletemapping_ctx), as_method(&deletemapping_ctx_enable)},
        {"showmappings", as_method(&cmd_showmappings), as_method(&showmappings_enable)},
    };
    for (const Command& k : commands)
        class_addcommand(c, k.handler, k.enabler, dispatcher, k.name);
    // The type atomtype_cant marks methods with raw C arguments, such as the colour pointer here,
    // which cannot be sent as ordinary typed messages.
    class_addmethod(c, as_method(&view_mappingenabled), "mappingenabled", atomtype_cant, 0);
    class_addmethod(c, as_method(&view_getlearningfocusbox), "getlearningfocusbox", atomtype_cant, 0);
    class_addmethod(c, as_method(&view_setlearningfocusbox), "setlearningfocusbox", atomtype_cant, 0);
    class_addmethod(c, as_method(&view_repaintlearningfocusbox), "repaintlearningfocusbox", atomtype_cant, 0);
}

}  // namespace kiv::patcherview
