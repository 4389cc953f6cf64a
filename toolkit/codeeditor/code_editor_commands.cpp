/*
 * Keeps one list, shared by the whole program, of editors and the command managers they were
 * given, as plain pointers that it doesn't own. An entry leaves when its editor is destroyed or
 * its manager is taken back, so both must be reported before they go.
 */
#include "codeeditor/code_editor_commands.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "kiv/code_editor_base.h"
#include "kiv/jm.h"
#include "menus/kiv_menu_model.h"

namespace kiv::toolkit {

namespace {

// Each editor given a menu model's command manager, with the manager.
std::vector<std::pair<CodeEditorBase*, juce::ApplicationCommandManager*>>& editors_with_managers()
{
    static std::vector<std::pair<CodeEditorBase*, juce::ApplicationCommandManager*>> editors;
    return editors;
}

}  // namespace

void CodeEditorBase::use_menu_commands()
{
    KivMenuModel* model = s_jm_updating ? nullptr : current_menu_model();
    juce::ApplicationCommandManager* manager = model ? &model->commandManager() : nullptr;
    setCommandManager(manager);
    // Dropping the earlier entry first keeps an editor from being listed twice. With no manager it
    // stays off the list.
    forget_code_editor_commands(this);
    if (manager)
        editors_with_managers().emplace_back(this, manager);
}

void forget_code_editor_commands(CodeEditorBase* editor)
{
    std::erase_if(editors_with_managers(), [editor](const auto& e) { return e.first == editor; });
}

void take_back_command_manager(juce::ApplicationCommandManager* manager)
{
    // The predicate also resets the editor as it picks the entry, so setCommandManager must not
    // change this list while the erase runs.
    std::erase_if(editors_with_managers(), [manager](const auto& e) {
        if (e.second != manager)
            return false;
        e.first->setCommandManager(nullptr);
        return true;
    });
}

}  // namespace kiv::toolkit
