#pragma once
// A started kernel, menus built from tables of item rows, a recorder of what the menu bar tells
// the application shell, and a top-level window double.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "kiv/jm.h"
#include "kiv/jwind_window.h"
#include "menus/kiv_menu_model.h"

namespace kiv::toolkit::test {

using kiv::toolkit::KivMenuModel;

// One item of a menu table. A submenu index refers to a menu made earlier by the same call.
struct Row {
    const char* text;
    t_atom_long id = 0;
    bool separator = false;
    bool header = false;
    bool checked = false;
    bool enabled = true;
    t_jm* submenu = nullptr;
};

inline t_jm* make_menu(const char* title, const std::vector<Row>& rows)
{
    t_jm* m = jm_new(0, title);
    for (const Row& r : rows) {
        if (r.separator) {
            jm_appendseparator(m);
            continue;
        }
        jm_appenditem(m, r.text);
        const t_atom_long at = jm_itemcount(m);
        jm_setcmdid(m, at, r.id);
        jm_setheader(m, at, r.header);
        jm_checkitem(m, at, r.checked);
        jm_setitem(m, at, r.enabled);
        if (r.submenu != nullptr)
            jm_assignsubmenu(m, at, r.submenu);
    }
    return m;
}

// What the menu bar hands the shell, in order, as words.
inline std::vector<std::string>& shell_log()
{
    static std::vector<std::string> log;
    return log;
}

inline void install_recording_shell()
{
    shell_log().clear();
    t_jm_shell shell{};
    shell.process = [](t_atom_long id, object*) { shell_log().push_back("process " + std::to_string(id)); };
    shell.showcmdclue = [](t_atom_long id) { shell_log().push_back("clue " + std::to_string(id)); };
    shell.clearclue = [] { shell_log().push_back("clearclue"); };
    shell.inhibitupdates = [](long on) { shell_log().push_back("inhibit " + std::to_string(on)); };
    jm_setshell(&shell);
}

// A top-level window with nothing of its own.
class PlainWindow : public TopLevelWindow {
public:
    PlainWindow() : TopLevelWindow(nullptr, nullptr, "plain") {}
    // The model the window's menu bar shows, or null.
    juce::MenuBarModel* bar() const
    {
        auto* component = dynamic_cast<juce::MenuBarComponent*>(getMenuBarComponent());
        return component != nullptr ? component->getModel() : nullptr;
    }
    void recreateDesktopWindow() override {}
    void setRecreateDisabled(bool) override {}
    void setFloating(bool) override {}
    void setPlainBorder(bool) override {}
    void setReallyFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setTopmost(bool) override {}
    void makeVisible() override {}
    void makeInvisible() override {}
    void updateComponent() override {}
    void updateTitle() override {}
    void updateDirty() override {}
    void updateBackgroundColor() override {}
    void updateUserWantsMenu() override {}
    void moveIfOffDisplay() override {}
    juce::Rectangle<int> getBoundsForContentComponentBounds(juce::Rectangle<int> c) override { return c; }
};

// The program's cases share one started kernel (menus_environment.cpp); each starts with no
// model and the recording shell.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override { install_recording_shell(); }
    void TearDown() override
    {
        jm_shutdown();
        jm_setshell(nullptr);
        s_jm_updating = 0;
    }

    static KivMenuModel& model() { return *made_menu_model(); }
};

}  // namespace kiv::toolkit::test
