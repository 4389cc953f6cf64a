// The geometry edits in the controller's method table.
#include "classes/method_call.h"
#include "controller/geometry_internal.h"
#include "kiv/class.h"

namespace kiv::editor::controller {

// Registers the geometry edits on the controller class in two groups, list messages and direct
// calls, then lets add_zorder_methods add its own.
void add_geometry_edit_methods(kivclass* c)
{
    using kiv::objects::as_method;
    struct Entry {
        method fn;
        const char* name;
    };
    const Entry gimme[] = {
        {as_method(&jpatchercontroller_moveboxes_imp), "moveboxes"},
        {as_method(&jpatchercontroller_sizeboxes_imp), "sizeboxes"},
        {as_method(&jpatchercontroller_fixwidth_imp), "fixwidth"},
        {as_method(&jpatchercontroller_alignboxes_imp), "alignboxes"},
        {as_method(&jpatchercontroller_alignboxes_specific_imp), "alignboxes_specific"},
        {as_method(&jpatchercontroller_distribute_imp), "distribute"},
        {as_method(&jpatchercontroller_applygrid_imp), "applygrid"},
    };
    // Each of these receives its arguments as a count and an atom array, the form a recorded
    // invocation can also hold.
    for (const Entry& e : gimme)
        class_addmethod(c, e.fn, e.name, atomtype_gimme, 0);
    // Direct calls of the view's move and size gestures.
    const Entry cant[] = {
        {as_method(&jpatchercontroller_finishmoveorsizebox), "finishmoveorsizebox"},
        {as_method(&jpatchercontroller_movelines), "movelines"},
    };
    // These take native C arguments, such as the doubles dx and dy of movelines, so they are
    // registered as untyped and cannot be reached by a typed message.
    for (const Entry& e : cant)
        class_addmethod(c, e.fn, e.name, atomtype_cant, 0);
    add_zorder_methods(c);
}

}  // namespace kiv::editor::controller
