// The program's own process comes to the front by raising its frontmost top-level window.
#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/processfront.h"
#include "kiv/sysprocess.h"

namespace kiv::toolkit {
namespace {

long activate(t_atom_long pid)
{
    if (pid != sysprocess_getcurrentid())
        return -1;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (juce::Component* c = desktop.getComponent(i); c && c->isVisible()) {
            c->toFront(true);
            return 0;
        }
    return -1;
}

long isfront()
{
    return juce::Process::isForegroundProcess() ? 1 : 0;
}

}  // namespace

void install_process_activation()
{
    sysprocess_set_window_hooks(&activate, &isfront);
}

}  // namespace kiv::toolkit
