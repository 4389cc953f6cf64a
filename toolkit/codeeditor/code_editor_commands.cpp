#include "kiv/code_editor_base.h"
#include "kiv/jm.h"
#include "menus/kiv_menu_model.h"

namespace kiv::toolkit {

juce::ApplicationCommandManager* code_editor_command_manager()
{
    if (s_jm_updating)
        return nullptr;
    KivMenuModel* model = current_menu_model();
    return model ? &model->commandManager() : nullptr;
}

}  // namespace kiv::toolkit
