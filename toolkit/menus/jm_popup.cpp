// A menu object shown as a popup menu at the mouse, synchronously.
#include "menus/jm_popup.h"

#include "kiv/jm.h"
#include "menus/kiv_menu_model.h"
#include "menus/menu_shell.h"

namespace kiv::toolkit {

namespace {

MenuRunner& runner()
{
    static MenuRunner r;
    return r;
}

// While a modal menu runs, events inside it count from depth 0; the old depth comes back after.
class NestedLoopDepth {
public:
    NestedLoopDepth() : saved_(juce::MessageManager::getInstance()->getEventContextDepth())
    {
        juce::MessageManager::getInstance()->setEventContextDepth(0);
    }
    ~NestedLoopDepth() { juce::MessageManager::getInstance()->setEventContextDepth(saved_); }
    NestedLoopDepth(const NestedLoopDepth&) = delete;
    NestedLoopDepth& operator=(const NestedLoopDepth&) = delete;

private:
    int saved_;
};

}  // namespace

void set_jm_popup_runner(MenuRunner r)
{
    runner() = std::move(r);
}

}  // namespace kiv::toolkit

t_atom_long jm_popup(t_jm* menu, void*, t_atom_long, t_atom_long)
{
    using namespace kiv::toolkit;
    KivMenuModel* model = made_menu_model();
    application_update_menu(menu);
    model->commandManager().registerAllCommandsForTarget(model);
    juce::PopupMenu built = model->build(menu, true);
    MenuWindowLook look;
    const MenuOptions options{juce::PopupMenu::Options().withMousePosition()};
    const NestedLoopDepth depth;
    const int chosen = runner() ? runner()(built, look, options) : show_menu(built, look, options);
    return chosen;
}
