// The clipboard and duplicate calls that a view's edit commands and keys make, reached by
// message since the view layer sits below the editor.
#include "classes/method_call.h"
#include "controller/edits_internal.h"
#include "kiv/class.h"
#include "kiv/jpatchercontroller_edits.h"
#include "kiv/jundo.h"
#include "kiv/symbol.h"

namespace kiv::editor::controller {
namespace {

t_kiv_err copyboxes(t_jpatchercontroller* x, t_atom_long count, atom* boxes, t_atom_long compressed)
{
    return jpatchercontroller_copyboxes(x, count, boxes, compressed);
}

// Whether the controller's undo manager is undoing or redoing (layers below ask by message).
t_atom_long isreplaying(t_jpatchercontroller* x)
{
    return undomanager_isreplaying(x->undomanager);
}

t_kiv_err pasteat(t_jpatchercontroller* x, double* point)
{
    return point ? jpatchercontroller_pasteat(x, point[0], point[1]) : -1;
}

}  // namespace

void add_view_command_methods(kivclass* c)
{
    using kiv::objects::as_method;
    struct Entry {
        method fn;
        const char* name;
    };
    const Entry cant[] = {
        {as_method(&copyboxes), "copyboxes"},
        {as_method(&jpatchercontroller_cutboxes), "cutboxes"},
        {as_method(&jpatchercontroller_paste), "pasteclipboard"},
        {as_method(&pasteat), "pasteat"},
        {as_method(&jpatchercontroller_duplicateboxes), "duplicateboxes"},
        {as_method(&jpatchercontroller_insidetransaction), "insidetransaction"},
        {as_method(&jpatchercontroller_gettransactionname), "gettransactionname"},
        {as_method(&isreplaying), "isreplaying"},
    };
    for (const Entry& e : cant)
        class_addmethod(c, e.fn, e.name, atomtype_cant, 0);
}

}  // namespace kiv::editor::controller
