/*
 * Mirrors toolkit events into the kernel's event contexts: each begin opens one under the
 * toolkit's source number, and each end closes one.
 */
#include "juceinit/event_context_bridge.h"

#include "kiv/eventcontext.h"

namespace kiv::patcherview {
namespace {

// The kernel's source number of contexts opened for the toolkit.
constexpr t_atom_long kToolkitSource = 2;

}  // namespace

t_atom_long PatcherviewEventContextListener::kernelKind(EventContextType type)
{
    switch (type) {
    case mouse:
        return 0x200;
    case keyboard:
        return 0x300;
    case menuOrCommand:
        return 0x100;
    case paint:
        return 0x302;
    case window:
        return 0x303;
    // Unlisted types get kind 0 but still open a context, so the end call that follows has one to
    // close.
    default:
        return 0;
    }
}

void PatcherviewEventContextListener::eventContextBegin(EventContextType type, void* context, int)
{
    eventcontext_begin(kToolkitSource, kernelKind(type), 0, context);
}

void PatcherviewEventContextListener::eventContextEnd(int)
{
    eventcontext_end();
}

}  // namespace kiv::patcherview
