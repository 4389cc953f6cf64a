// The parts of the editor's key map, shared by the key sources.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::patcherview {

class PatcherComponent;

enum class KeyAnswer {
    used,      // the key is used; nothing else sees it
    refused,   // the key is not used; nothing else sees it
    usedGoOn,  // used, and still reported
    goOn,      // not used yet
};

// The editing keys of an unlocked view: selection and cord walking, nudges, deletion, typing.
KeyAnswer editingKeyPressed(PatcherComponent& pc, const juce::KeyPress& key);
// A key in mapping mode (Command not held); whether it was used.
bool mappingKeyPressed(PatcherComponent& pc, const juce::KeyPress& key);
// Runs the application's command bound to the character; whether one ran.
bool runKeyCommand(PatcherComponent& pc, juce::juce_wchar c);

// The message debugger holds execution in its trace loop.
bool debugger_holds();
// The keys that still reach the editor while cords are pending.
bool passes_pending_cords(juce::juce_wchar c);
// Up 1, Down 2, Left 3, Right 4; 0 for other keys.
int arrow_direction(const juce::KeyPress& key);
// The nudge distance: the grid when exactly one of grid snap and Shift holds, else one unit.
juce::Point<double> nudge_step(bool gridsnap, bool shift, double gridx, double gridy);

}  // namespace kiv::patcherview
