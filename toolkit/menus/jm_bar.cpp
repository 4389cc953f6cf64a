// The menu bar: the current model, its place in every top-level window, updates, shortcuts and
// popups of menu objects.
#include "kiv/jm.h"
#include "kiv/jwind_window.h"
#include "window/jwind_internal.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "menus/kiv_menu_model.h"
#include "menus/menu_shell.h"

char s_jm_updating = 0;

namespace kiv::toolkit {

namespace {

KivMenuModel* s_jm_current = nullptr;
KivMenuModel* s_installed = nullptr;  // the model the windows' menu bars show
MenuShell s_shell;

juce::KeyListener* keys_of(KivMenuModel* model)
{
    return model != nullptr ? model->commandManager().getKeyMappings() : nullptr;
}

// Each window shows the model's bar and takes its shortcuts.
void install_in_windows(KivMenuModel* model)
{
    juce::KeyListener* was = keys_of(s_installed);
    s_installed = model;
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* window = dynamic_cast<TopLevelWindow*>(juce::TopLevelWindow::getTopLevelWindow(i))) {
            if (was != nullptr)
                window->removeKeyListener(was);
            // The content keeps its place and size, as far as the screens allow: the window grows
            // or shrinks by the bar.
            auto* content = window->getContentComponent();
            const auto before = content != nullptr ? content->getScreenBounds() : juce::Rectangle<int>();
            window->setMenuBar(model);
            window::reapply_content_constraint(window->windowObject());
            if (content != nullptr && window->isOnDesktop() && content->getScreenBounds() != before)
                window->setBounds(window->fitToScreens(window->getBoundsForContentComponentBounds(before)));
            if (model != nullptr)
                window->addKeyListener(keys_of(model));
        }
}

}  // namespace

KivMenuModel* current_menu_model()
{
    return s_jm_current;
}

KivMenuModel* made_menu_model()
{
    if (s_jm_current == nullptr)
        s_jm_current = new KivMenuModel;
    return s_jm_current;
}

juce::MenuBarModel* installed_menu_bar()
{
    return s_installed;
}

juce::KeyListener* installed_menu_keys()
{
    return keys_of(s_installed);
}

const MenuShell& menu_shell()
{
    return s_shell;
}

void application_update_menu(t_jm* menu)
{
    auto* app = static_cast<object*>(gensym("kiv")->binding);
    symbol* update = gensym("updatemenu");
    if (app != nullptr && zgetfn(app, update) != nullptr)
        object_method(app, update, menu);
}

void forget_menu_model(KivMenuModel* model)
{
    if (s_installed == model)
        install_in_windows(nullptr);
    if (s_jm_current == model)
        s_jm_current = nullptr;
}

}  // namespace kiv::toolkit

using kiv::toolkit::KivMenuModel;

void jm_setshell(const t_jm_shell* shell)
{
    kiv::toolkit::s_shell.handlers = shell != nullptr ? *shell : t_jm_shell{};
}

t_atom_long jm_insertmenu(t_jm* menu, t_atom_long position)
{
    if (position == -1 || menu == nullptr)
        return -1;
    return kiv::toolkit::made_menu_model()->insertMenu(menu) ? 0 : -1;
}

void jm_setbar(t_jm_bar* bar)
{
    using namespace kiv::toolkit;
    auto* model = static_cast<KivMenuModel*>(bar);
    if (s_jm_current != nullptr && s_jm_current != model && s_installed == s_jm_current)
        install_in_windows(nullptr);
    if (model != nullptr) {
        model->commandManager().registerAllCommandsForTarget(model);
        // No application menu on this platform's window bars: it is built for its commands'
        // shortcuts only.
        (void)model->build(model->applicationMenu(), false);
        install_in_windows(model);
    } else {
        install_in_windows(nullptr);
    }
    s_jm_current = model;
}

t_jm_bar* jm_getbar(void)
{
    using namespace kiv::toolkit;
    if (s_installed != nullptr)
        return s_installed;
    return made_menu_model();
}

void jm_destroybar(t_jm_bar* bar)
{
    // The model's destructor takes it out of the windows and clears the current model.
    delete static_cast<KivMenuModel*>(bar);
}

void jm_shutdown(void)
{
    jm_destroybar(kiv::toolkit::s_jm_current);
}

void jm_update(void)
{
    if (s_jm_updating == 0 && kiv::toolkit::s_jm_current != nullptr)
        kiv::toolkit::s_jm_current->commandManager().commandStatusChanged();
}

void jm_setshortcut(t_jm*, t_atom_long id, t_atom_long kind, t_atom_long key, t_atom_long modifiers,
                    t_atom_long fkey)
{
    kiv::toolkit::made_menu_model()->defineKeyPress(id, static_cast<long>(kind), static_cast<long>(key),
                                                     static_cast<long>(modifiers), static_cast<long>(fkey));
}
