// The code editors that use a menu model's command manager, so that a model going away can take
// it back from them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::toolkit {

class CodeEditorBase;

// The editor is going away: it no longer uses any manager.
void forget_code_editor_commands(CodeEditorBase* editor);
// The manager is going away: every editor using it is left with none.
void take_back_command_manager(juce::ApplicationCommandManager* manager);

}  // namespace kiv::toolkit
