// Brackets every event of the toolkit's message loop by a kernel event context.
#pragma once

#include <juce_events/juce_events.h>

#include "kiv/types.h"

namespace kiv::patcherview {

class PatcherviewEventContextListener : public juce::EventContextListener {
public:
    void eventContextBegin(EventContextType type, void* context, int depth) override;
    void eventContextEnd(int depth) override;

    // The kernel's kind of context for a toolkit event type.
    static t_atom_long kernelKind(EventContextType type);
};

}  // namespace kiv::patcherview
