// The Window menu of the program: the windows it lists and the order it lists them in, and a
// window chosen from it brought to the front (with Option held, onto the main screen first) and
// its place told to the patcher's menu bar.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "input_support.h"
#include "kiv/fileref.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jdialog.h"
#include "kiv/jwind.h"
#include "kiv/jwind_list.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "menus/jmenu.h"
#include "menus/sysmenu.h"
#include "menus/window_menus.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/toolkit_kernel.h"
#include "toolkit/support/xtest_input.h"
#include "window/jwind_internal.h"

namespace window_menus {

namespace tt = kiv::toolkit::test;

template <typename F>
method as_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// A window's owner: the title and the two flags the listing reads.
struct t_listedowner {
    object ob;
    void* obex;
    symbol* title;
    char visible;
    char listwindow;
};

// The patcher's menu bar, as far as the Window menu tells it anything.
struct t_menubarlog {
    object ob;
    std::vector<t_atom_long>* got;
};

void menubarlog_index(t_menubarlog* x, symbol*, long ac, atom* av)
{
    x->got->push_back(ac > 0 ? atom_getlong(av) : -1);
}

kivclass* owner_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("listedowner", nullptr, nullptr, sizeof(t_listedowner), nullptr, 0);
        class_obexoffset_set(k, offsetof(t_listedowner, obex));
        class_addattr(k, attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(t_listedowner, title)));
        class_addattr(k, attr_offset_new("visible", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(t_listedowner, visible)));
        class_addattr(k, attr_offset_new("listwindow", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(t_listedowner, listwindow)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

kivclass* menubar_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("menubarlog", nullptr, nullptr, sizeof(t_menubarlog), nullptr, 0);
        class_addmethod(k, as_method(&menubarlog_index), "windowmenuindex", atomtype_gimme, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class WindowMenusWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        tt::park_pointer();
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        // The program's menu definitions, which it finds beside itself.
        short interfaces = 0;
        char name[MAX_PATH_CHARS] = {};
        ASSERT_EQ(path_frompathname(KIV_EXAMPLES_DIR "/../resources/interfaces/kivinterface.json", &interfaces, name),
                  0);
        ASSERT_EQ(jmenu_interface_fromfile(name, interfaces), 0);
        menu = jmenu_lookup(gensym("windowmenu"));
        command = jcommand_lookup(gensym("window"));
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(command, nullptr);
        display = tt::open_test_display();
        ASSERT_TRUE(display);
    }
    void TearDown() override
    {
        if (display)
            kiv::test::release_input(display.get());
        for (t_jwind* w : windows)
            object_free(w);
        for (t_listedowner* o : owners)
            object_free(o);
        kiv::app::stop_layers();
    }

    t_jwind* window(const char* title, char listed = 1, char visible = 1)
    {
        auto* o = static_cast<t_listedowner*>(object_alloc(owner_class()));
        o->title = title ? gensym(title) : nullptr;
        o->visible = visible;
        o->listwindow = listed;
        owners.push_back(o);
        atom a;
        atom_setobj(&a, o);
        auto* w = static_cast<t_jwind*>(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a));
        windows.push_back(w);
        return w;
    }

    // The Window menu's items of the window command: their texts, and the items.
    std::vector<t_jmenuitem*> listed_items() const
    {
        std::vector<t_jmenuitem*> out;
        for (t_atom_long i = 0, n = linklist_getsize(menu->items); i < n; ++i) {
            auto* item = static_cast<t_jmenuitem*>(linklist_getindex(menu->items, i));
            if (item->kind == JMENUITEM_COMMAND && item->command == command)
                out.push_back(item);
        }
        return out;
    }
    std::vector<std::string> listed_titles() const
    {
        std::vector<std::string> out;
        for (t_jmenuitem* item : listed_items()) {
            char text[256] = "";
            sysmenu_gettext(menu->platform, item->position, text, sizeof text);
            out.push_back(text);
        }
        return out;
    }

    t_jmenuobj* menu = nullptr;
    t_jcommand* command = nullptr;
    std::vector<t_listedowner*> owners;
    std::vector<t_jwind*> windows;
    tt::TestDisplay display;
};

// Listed and visible windows only, by title (an untitled one as "<untitled>"), rebuilt on each
// listing; the interface definition's Window menu lists them through the application object.
TEST_F(WindowMenusWindow, ListsTheListedVisibleWindowsByTitle)
{
    window("b");
    window("a");
    window(nullptr);
    window("c", 0);
    window("d", 1, 0);
    window("");
    interface_listwindows(menu, command);
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"<untitled>", "<untitled>", "a", "b"}));
    object_attr_setchar(owners[0], gensym("listwindow"), 0);
    object_method(gensym("kiv")->binding, gensym("listwindows"), menu, command);
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"<untitled>", "<untitled>", "a"}));
}

// A chosen window comes to the front; with Option held it is first moved onto the main
// screen. The patcher's menu bar hears the item's place each time.
TEST_F(WindowMenusWindow, AChosenWindowComesToTheFrontAndWithOptionOntoTheScreen)
{
    t_jwind* a = window("a");
    t_jwind* b = window("b");
    for (t_jwind* w : {a, b}) {
        object_method(w, gensym("vis"));
        ASSERT_TRUE(tt::run_until([w] { return w->component->isShowing(); }));
    }
    std::vector<t_atom_long> told;
    auto* bar = static_cast<t_menubarlog*>(object_alloc(menubar_class()));
    bar->got = &told;
    void* saved = gensym("menubar")->binding;
    gensym("menubar")->binding = bar;

    struct Case {
        const char* name;
        bool option;
        bool on_screen;
    };
    const Case cases[] = {{"plain choice", false, false}, {"with option", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a->component->setBounds(-3000, 120, 240, 160);
        b->component->toFront(false);
        ASSERT_TRUE(tt::run_until([&] { return jwind_gettopwindow() == b; }));
        interface_listwindows(menu, command);
        const std::vector<t_jmenuitem*> items = listed_items();
        ASSERT_EQ(items.size(), 2u);
        if (c.option)
            tt::set_key(display.get(), XK_Alt_L, true);
        told.clear();
        jmenu_process(items[0]->id, nullptr);
        if (c.option)
            tt::set_key(display.get(), XK_Alt_L, false);
        EXPECT_TRUE(tt::run_until([&] { return jwind_gettopwindow() == a; }));
        EXPECT_EQ(a->component->getX() > -3000, c.on_screen) << a->component->getX();
        EXPECT_EQ(told, std::vector<t_atom_long>{items[0]->position});
    }
    // An item whose window closed since the listing only tells the menu bar.
    interface_listwindows(menu, command);
    const t_atom_long id = listed_items()[1]->id;
    object_free(b);
    windows.pop_back();
    told.clear();
    interface_selectwindow_fromcmd(id);
    EXPECT_EQ(told.size(), 1u);
    gensym("menubar")->binding = saved;
    object_free(bar);
}

// While the open-file panel is up the menus enable only the edit commands, whatever window is in
// front; once it is gone they follow the window again.
TEST_F(WindowMenusWindow, WhileAFilePanelIsUpOnlyTheEditCommandsAreEnabled)
{
    t_jwind* a = window("a");
    auto enabled = [](const char* name) {
        t_jcommand* c = jcommand_lookup(gensym(name));
        t_jmenuitem* item = nullptr;
        for (t_atom_long i = 0, n = c && c->menus ? linklist_getsize(c->menus) : 0; i < n && !item; ++i) {
            auto* m = static_cast<t_jmenuobj*>(linklist_getindex(c->menus, i));
            for (t_atom_long k = 0, items = linklist_getsize(m->items); k < items; ++k)
                if (auto* it = static_cast<t_jmenuitem*>(linklist_getindex(m->items, k)); it->command == c)
                    item = it;
        }
        return item != nullptr && item->enabled != 0;
    };
    const tt::ModalWatchdog watchdog;
    std::vector<bool> during;
    tt::when_modal([&](juce::Component& panel) {
        interface_setmenus_forwindow(reinterpret_cast<object*>(a), nullptr);
        for (const char* name : {"cut", "paste", "selectall", "save", "close", "minimize"})
            during.push_back(enabled(name));
        panel.exitModalState(0);
    });
    char name[MAX_PATH_CHARS] = "";
    short path = 0;
    EXPECT_EQ(jdialog_openfile(name, &path, nullptr, nullptr, 0), 1);
    EXPECT_EQ(during, (std::vector<bool>{true, true, true, false, false, false}));
    interface_setmenus_forwindow(reinterpret_cast<object*>(a), nullptr);
    EXPECT_TRUE(enabled("close"));
    EXPECT_TRUE(enabled("minimize"));
}

}  // namespace window_menus
