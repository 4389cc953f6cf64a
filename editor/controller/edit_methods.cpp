// The controller's edit methods: the recorded operations (typed lists) and the direct calls.
#include "classes/method_call.h"
#include "controller/edits_internal.h"
#include "kiv/class.h"
#include "kiv/symbol.h"

namespace kiv::editor::controller {

// Fills the controller's method table with the edits on boxes, cords, text and transactions, so
// that they can be reached by name. List messages carry atoms and can be recorded or sent; direct
// calls carry C pointers and numbers. The small function here only forwards its three arguments to
// the exported call, giving the table an entry with that exact shape.
object* createobject_method(t_jpatchercontroller* x, t_dictionary* d, t_atom_long flags)
{
    return jpatchercontroller_createobject(x, d, flags);
}

void add_edit_methods(kivclass* c)
{
    using kiv::objects::as_method;
    struct Entry {
        method fn;
        const char* name;
    };
    // One function stands behind the six names from hide to removefrompresentation. A list method
    // is also passed the message name, so the names can share it. The two segment entries unpack
    // their atoms and then call the exported functions with plain arguments.
    const Entry gimme[] = {
        {as_method(&jpatchercontroller_newobjects_imp), "newobjects"},
        {as_method(&jpatchercontroller_removeobjects_imp), "removeobjects"},
        {as_method(&entertext_method), "entertext"},
        {as_method(&settext_method), "settext"},
        {as_method(&copy_method), "copy"},
        {as_method(&cut_method), "cut"},
        {as_method(&paste_method), "paste"},
        {as_method(&pastereplace_method), "pastereplace"},
        {as_method(&replace_method), "replace"},
        {as_method(&duplicate_method), "duplicate"},
        {as_method(&jpatchercontroller_newlines_imp), "newlines"},
        {as_method(&jpatchercontroller_removelines_imp), "removelines"},
        {as_method(&completeconnection_method), "completeconnection"},
        {as_method(&movesegment_method), "movesegment"},
        {as_method(&removesegment_method), "removesegment"},
        {as_method(&alignlines_method), "alignlines"},
        {as_method(&route_method), "route"},
        {as_method(&box_switch_method), "hide"},
        {as_method(&box_switch_method), "show"},
        {as_method(&box_switch_method), "ignoreclick"},
        {as_method(&box_switch_method), "respondtoclick"},
        {as_method(&box_switch_method), "addtopresentation"},
        {as_method(&box_switch_method), "removefrompresentation"},
        {as_method(&setboxrect_method), "setboxrect"},
    };
    for (const Entry& e : gimme)
        class_addmethod(c, e.fn, e.name, atomtype_gimme, 0);
    // Callers must pass precisely the C types each function declares, because nothing checks or
    // converts arguments for this kind of method.
    const Entry cant[] = {
        {as_method(&createobject_method), "createobject"},
        {as_method(&pastedictobjat_method), "pastedictobjat"},
        {as_method(&jpatchercontroller_begintransaction_localized), "begintransaction_localized"},
        {as_method(&jpatchercontroller_begintransaction_command), "begintransaction_command"},
        {as_method(&jpatchercontroller_beginentertext), "beginentertext"},
        {as_method(&jpatchercontroller_setpatcherview), "setpatcherview"},
        {as_method(&jpatchercontroller_renametransaction_localized), "renametransaction_localized"},
    };
    for (const Entry& e : cant)
        class_addmethod(c, e.fn, e.name, atomtype_cant, 0);
    // The single integer is declared by type, so the message dispatcher unpacks it and the
    // function needs no atom handling.
    class_addmethod(c, as_method(&disableoffset_method), "disableoffset", atomtype_long, 0);
}

}  // namespace kiv::editor::controller
