// The cells of the floating inspector, clicked with the real pointer: the style cell offers
// the style menu of the inspected box with its current style ticked, and the item clicked becomes
// the box's style; an index menu sets the clicked item's index; a font menu adds the current font
// to the favourites; a check box toggles on a click and on Return; a number cell follows the
// pointer dragged over it.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/command.h"
#include "kiv/fileref.h"
#include "kiv/dataview_cell_extras.h"
#include "kiv/dataview_cell_kinds.h"
#include "kiv/dictionary.h"
#include "kiv/jfontpanel.h"
#include "kiv/jinspector_box.h"
#include "kiv/jinspector_controller.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatcherview.h"
#include "kiv/jstyle.h"
#include "kiv/jstyle_menu.h"
#include "kiv/jnewobject.h"
#include "kiv/modal_editor_window.h"
#include "kiv/sysmem.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "program_support.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/toolkit_kernel.h"
#include "toolkit/support/xtest_input.h"
#include "view/patcherview_internal.h"
#include "view_support.h"
#include "input_support.h"

namespace {

namespace fs = std::filesystem;
namespace tt = kiv::toolkit::test;
using kiv::toolkit::MenuCustomComponent;

constexpr const char* kMessageBox = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 400.0, 300.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "message", "numinlets" : 2, "numoutlets" : 1,
                          "patching_rect" : [ 40.0, 40.0, 60.0, 22.0 ], "text" : "hello" } } ],
  "lines" : [ ] } })";

std::string style_text(const std::string& name, const char* colour)
{
    return R"({"default": {"bgcolor": [)" + std::string(colour) + R"(]}, "name": ")" + name +
           R"(", "parentstyle": "", "multi": 0})";
}

template <typename T>
void find_all(juce::Component& c, std::vector<T*>& out)
{
    if (auto* t = dynamic_cast<T*>(&c))
        out.push_back(t);
    for (juce::Component* child : c.getChildren())
        find_all(*child, out);
}

class InspectorStyleCell : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        display = tt::open_test_display();
        ASSERT_TRUE(display);
        // The factory styles stay for good once read (nothing takes a style out of the factory
        // table): they are read once a process.
        if (!style_lookup(nullptr, gensym("sc_one"))) {
            const fs::path styles = fs::path(folder.path()) / "styles";
            fs::create_directories(styles);
            std::ofstream(styles / "one.kivstyle") << style_text("sc_one", "1, 0, 0, 1");
            std::ofstream(styles / "two.kivstyle") << style_text("sc_two", "0, 1, 0, 1");
            short path = 0;
            char name[MAX_FILENAME_CHARS] = "";
            ASSERT_EQ(path_frompathname(styles.c_str(), &path, name), 0);
            style_loadstylesfromfolder(path, 1, 0);
        }
        const std::string file = folder.path() + "/styled.kivpat";
        std::ofstream(file) << kMessageBox;
        kiv::test::open_in_view(file, patcher, view);
        if (HasFatalFailure())
            return;
        object_attr_setlong(view, gensym("locked"), 0);
        ASSERT_TRUE(tt::run_until([&] { return view->component->isShowing(); }));
        box = reinterpret_cast<object*>(patcher);
        ASSERT_NE(object_attr_get(box, gensym("style")), nullptr);
        floating = inspectorcontroller_floating();
        ASSERT_NE(floating, nullptr);
        watchdog.emplace();
    }
    void TearDown() override
    {
        watchdog.reset();
        inspectorcontroller_setup(nullptr, 0, nullptr, 0);
        if (floating)
            if (object* wp = inspectorcontroller_windowpatcher(floating))
                object_free(wp);
        if (patcher)
            object_free(patcher);
        kiv::test::run_pending_messages();
        kiv::app::stop_layers();
    }

    // Inspects the patcher, or the boxes selected, in the floating window, on the tab that shows the
    // row of attrName, with the row's cell scrolled into sight.
    void inspect()
    {
        object_handlecommand(view, gensym("inspector"), nullptr, nullptr, nullptr);
        ASSERT_TRUE(tt::run_until([&] { return inspectorcontroller_inspector(floating) != nullptr; }));
        // The first tab that lists the row.
        const auto shown = [this] { return cellOf<kiv::toolkit::DataTableComponent>() != nullptr; };
        for (t_atom_long tab = 0; tab < 8 && !shown(); ++tab) {
            jinspector_selectview(inspectorcontroller_inspector(floating), tab);
            tt::run_until(shown, std::chrono::milliseconds(500));
        }
        if (!shown()) {
            // A row of the "All" view may lie below its end: scrolled to.
            t_jinspector* insp = inspectorcontroller_inspector(floating);
            jinspector_selectview(insp, 3);
            kiv::toolkit::DataTableComponent* any = nullptr;
            tt::run_until([&] { return (any = anyCell()) != nullptr; });
            if (any)
                jdataview_forcecellvisible(any->owner->dataView, gensym("value"),
                                           jinspector_editor(insp, gensym(attrName)));
            tt::run_until(shown);
        }
        ASSERT_TRUE(shown());
        // A cell made but outside the view's visible part is scrolled to.
        auto* cell = cellOf<kiv::toolkit::DataTableComponent>();
        const auto reachable = [this] {
            auto* c = cellOf<kiv::toolkit::DataTableComponent>();
            juce::Component* under =
                c ? juce::Desktop::getInstance().findComponentAt(c->getScreenBounds().getCentre()) : nullptr;
            return under && (under == c || c->isParentOf(under));
        };
        if (!reachable())
            jdataview_forcecellvisible(cell->owner->dataView, gensym("value"), cell->getRowRef());
        ASSERT_TRUE(tt::run_until(reachable));
    }

    // The cell of the attribute's value in the inspector window, once it shows.
    template <typename Cell = MenuCustomComponent>
    Cell* cellOf()
    {
        t_jinspector* insp = inspectorcontroller_inspector(floating);
        object* wp = insp ? inspectorcontroller_windowpatcher(floating) : nullptr;
        auto* wv = wp ? reinterpret_cast<t_patcherview*>(jpatcher_get_firstview(wp)) : nullptr;
        t_attreditor* row = insp ? jinspector_editor(insp, gensym(attrName)) : nullptr;
        if (!wv || !wv->component || !row)
            return nullptr;
        std::vector<Cell*> cells;
        find_all(*wv->component->getTopLevelComponent(), cells);
        for (Cell* cell : cells)
            if (cell->getRowRef() == row && cell->isShowing())
                return cell;
        return nullptr;
    }
    MenuCustomComponent* styleCell() { return cellOf(); }
    // The Setting column's cell in the row of a value cell, on the screen.
    static juce::Rectangle<int> settingOnScreen(kiv::toolkit::DataTableComponent& cell)
    {
        kiv::toolkit::DataViewComponent* table = cell.owner;
        const int id = static_cast<int>(jcolumn_getid(jdataview_getnamedcolumn(table->dataView, gensym("name"))));
        return table->getList()->getSectionCellPosition(cell.section, cell.row, id, true) +
               table->getList()->getScreenPosition();
    }
    // A new subpatcher box, selected and inspected on the row of its arguments.
    object* inspectNewBpatcherArgs()
    {
        object* bp = static_cast<object*>(
            newobject_sprintf(patcher, "@kivclass bpatcher @embed 1 @patching_rect 160.0 40.0 80.0 60.0"));
        EXPECT_NE(bp, nullptr);
        if (!bp)
            return nullptr;
        atom selected;
        atom_setobj(&selected, bp);
        patcherview_addboxestoselection(reinterpret_cast<object*>(view), 1, &selected);
        attrName = "args";
        inspect();
        return bp;
    }
    // A cell of the inspector window, any.
    kiv::toolkit::DataTableComponent* anyCell()
    {
        object* wp = inspectorcontroller_windowpatcher(floating);
        auto* wv = wp ? reinterpret_cast<t_patcherview*>(jpatcher_get_firstview(wp)) : nullptr;
        std::vector<kiv::toolkit::DataTableComponent*> cells;
        if (wv && wv->component)
            find_all(*wv->component->getTopLevelComponent(), cells);
        return cells.empty() ? nullptr : cells.front();
    }

    // Clicks at the point once the toolkit has the pointer there, the button held until a menu,
    // which reads the buttons on a timer of its own, has had a turn of that timer to see it down.
    void click(juce::Point<int> p)
    {
        ASSERT_TRUE(kiv::test::pointer_to(display.get(), p));
        tt::set_button(display.get(), 1, true);
        kiv::test::run_timers_due_within(60);
        tt::set_button(display.get(), 1, false);
    }

    // Clicks the cell, then the menu's row (0 first, separators and headers counted; -1 the last)
    // once the menu shows; answers how many rows it had (none when the cell or the menu never
    // showed).
    // A press held on the point opens a text cell's value menu: the button is released once it
    // shows, and the choice clicked as in chooseInMenu.
    std::size_t chooseInHeldMenu(int item, juce::Point<int> at)
    {
        return chooseInMenu(item, [this, at] {
            if (kiv::test::pointer_to(display.get(), at))
                tt::set_button(display.get(), 1, true);
        });
    }
    std::size_t chooseInMenu(int item, std::function<void()> open = {})
    {
        if (!open) {
            MenuCustomComponent* cell = nullptr;
            if (!tt::run_until([&] { return (cell = styleCell()) != nullptr; }))
                return 0;
            open = [this, cell] { click(cell->getScreenBounds().getCentre()); };
        }
        std::vector<juce::Rectangle<int>> rows;
        tt::when_modal([&](juce::Component& menu) {
            const auto seen = std::chrono::steady_clock::now();
            tt::set_button(display.get(), 1, false);
            for (juce::Component* child : menu.getChildren())
                if (child->isVisible())
                    rows.push_back(child->getScreenBounds());
            std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.getY() < b.getY(); });
            // The menu takes a release as a choice only a quarter second after it opened.
            const int pick = item < 0 ? static_cast<int>(rows.size()) - 1 : item;
            if (pick >= 0 && static_cast<int>(rows.size()) > pick) {
                kiv::test::run_until_menu_takes_releases(seen);
                click(rows[static_cast<size_t>(pick)].getCentre());
            } else {
                juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            }
        });
        open();
        EXPECT_TRUE(tt::run_until([&] {
            return !rows.empty() && juce::Component::getCurrentlyModalComponent() == nullptr;
        }));
        return rows.size();
    }

    const char* attrName = "style";
    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    object* box = nullptr;
    object* floating = nullptr;
    tt::TestDisplay display;
    std::optional<tt::ModalWatchdog> watchdog;
};

// The menu holds "No Style", a separator, the header and the two factory styles; the cell sends
// the clicked item to the inspected patcher (of the built classes only the patcher has a style).
TEST_F(InspectorStyleCell, TheClickedStyleBecomesTheBoxStyle)
{
    struct Case {
        const char* before;
        int item;  // row of the menu clicked
        const char* after;
    };
    const Case cases[] = {{"", 4, "sc_two"}, {"sc_two", 3, "sc_one"}, {"sc_one", 0, ""}};
    inspect();
    ASSERT_FALSE(HasFatalFailure());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        object_attr_setsym(box, gensym("style"), gensym(c.before));
        EXPECT_EQ(chooseInMenu(c.item), 5u);
        ASSERT_TRUE(tt::run_until([&] { return object_attr_getsym(box, gensym("style")) == gensym(c.after); }));
    }
}

}  // namespace

// An index menu: the patcher's font style, its items in order with the current one ticked; the
// clicked row's index becomes the value.
TEST_F(InspectorStyleCell, TheClickedFontStyleIndexBecomesThePatchersFontFace)
{
    attrName = "fontface";
    inspect();
    ASSERT_FALSE(HasFatalFailure());
    const struct {
        t_atom_long before;
        int item;
    } cases[] = {{0, 2}, {2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        object_attr_setlong(box, gensym("fontface"), c.before);
        EXPECT_EQ(chooseInMenu(c.item), 4u) << "regular, bold, italic, bold italic";
        ASSERT_TRUE(tt::run_until([&] { return object_attr_getlong(box, gensym("fontface")) == c.item; }));
    }
}

// A font menu: its last item adds the patcher's font to the favourite fonts and leaves the value.
TEST_F(InspectorStyleCell, TheFontMenusLastItemAddsTheCurrentFontToTheFavourites)
{
    attrName = "fontname";
    object_attr_setsym(box, gensym("fontname"), gensym("Kiv Test Sans"));
    inspect();
    ASSERT_FALSE(HasFatalFailure());
    t_dictionary* favourites = fontpanel_getfavorites();
    ASSERT_NE(favourites, nullptr);
    ASSERT_FALSE(dictionary_hasentry(favourites, gensym("Kiv Test Sans")));
    // The favourites last the process: the font added here is taken out again.
    const std::unique_ptr<t_dictionary, void (*)(t_dictionary*)> added(
        favourites, [](t_dictionary* d) { dictionary_deleteentry(d, gensym("Kiv Test Sans")); });
    EXPECT_GE(chooseInMenu(-1), 2u) << "Show Fonts and Add ... to Favorites at least";
    ASSERT_TRUE(tt::run_until([&] { return dictionary_hasentry(favourites, gensym("Kiv Test Sans")) != 0; }));
    EXPECT_EQ(object_attr_getsym(box, gensym("fontname")), gensym("Kiv Test Sans"));
}

// The Setting column shows an info button at the end of the hovered cell's text; hovering the
// button shows the attribute's hint in a bubble.
TEST_F(InspectorStyleCell, HoveringASettingShowsItsInfoButtonAndTheButtonItsHint)
{
    attrName = "fontface";
    inspect();
    ASSERT_FALSE(HasFatalFailure());
    MenuCustomComponent* cell = styleCell();
    ASSERT_NE(cell, nullptr);
    kiv::toolkit::DataViewComponent* table = cell->owner;
    juce::Component* window = table->getTopLevelComponent();
    ASSERT_TRUE(tt::focus_window(display.get(), *window));
    const juce::Rectangle<int> setting = settingOnScreen(*cell);
    ASSERT_TRUE(kiv::test::pointer_to(display.get(), setting.getCentre()));
    auto* button = static_cast<kiv::toolkit::InfoButtonComponent*>(nullptr);
    ASSERT_TRUE(tt::run_until([&] {
        button = dynamic_cast<kiv::toolkit::InfoButtonComponent*>(table->infoButton.get());
        return button && button->isOnDesktop() && button->isVisible();
    }));
    EXPECT_TRUE(setting.contains(button->getScreenBounds()));
    ASSERT_TRUE(kiv::test::pointer_to(display.get(), button->getScreenBounds().getCentre()));
    ASSERT_TRUE(tt::run_until([&] { return button->getBubble() != nullptr; }));
    EXPECT_TRUE(button->getBubble()->isVisible());
    EXPECT_FALSE(button->getBubble()->getText().isEmpty());
}

// An on-off setting: a click with the real pointer on its check box ticks it on the inspected
// patcher and selects its row; Return then unticks it through the selected row's check box.
TEST_F(InspectorStyleCell, ACheckBoxSettingTogglesOnAClickAndOnReturn)
{
    attrName = "gridonopen";
    object_attr_setlong(box, gensym("gridonopen"), 0);
    inspect();
    ASSERT_FALSE(HasFatalFailure());
    auto* cell = cellOf<kiv::toolkit::CheckBoxCustomComponent>();
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->checkBox().getToggleState());
    ASSERT_TRUE(tt::focus_window(display.get(), *cell->getTopLevelComponent()));
    click(cell->checkBox().getScreenBounds().getCentre());
    ASSERT_TRUE(tt::run_until([&] { return object_attr_getlong(box, gensym("gridonopen")) == 1; }));
    ASSERT_TRUE(tt::run_until([&] {
        cell = cellOf<kiv::toolkit::CheckBoxCustomComponent>();
        return cell && cell->checkBox().getToggleState() &&
               cell->owner->getList()->isRowSelectedInSection(cell->section, cell->row);
    }));
    // A click on the row's Setting gives the table the keys.
    kiv::toolkit::DataViewComponent* table = cell->owner;
    click(settingOnScreen(*cell).getCentre());
    ASSERT_TRUE(tt::run_until([&] { return table->getList()->hasKeyboardFocus(true); }));
    EXPECT_EQ(object_attr_getlong(box, gensym("gridonopen")), 1);
    tt::press_key(display.get(), XK_Return);
    ASSERT_TRUE(tt::run_until([&] { return object_attr_getlong(box, gensym("gridonopen")) == 0; }));
    ASSERT_TRUE(tt::run_until([&] {
        cell = cellOf<kiv::toolkit::CheckBoxCustomComponent>();
        return cell && !cell->checkBox().getToggleState();
    }));
}

// A number setting dragged up ten pixels with the real pointer rises by one a pixel; released, the
// pointer is back where it went down.
TEST_F(InspectorStyleCell, DraggingANumberSettingUpRaisesItOneAPixel)
{
    attrName = "boxanimatetime";
    object_attr_setlong(box, gensym("boxanimatetime"), 100);
    inspect();
    ASSERT_FALSE(HasFatalFailure());
    juce::Component::SafePointer<kiv::toolkit::LabelCustomComponent> cell =
        cellOf<kiv::toolkit::LabelCustomComponent>();
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->flags & kiv::toolkit::kTextIntDraggable, 0);
    ASSERT_TRUE(tt::focus_window(display.get(), *cell->getTopLevelComponent()));
    const juce::Point<int> down = cell->label().getScreenBounds().getCentre();
    ASSERT_TRUE(kiv::test::pointer_to(display.get(), down));
    tt::set_button(display.get(), 1, true);
    ASSERT_TRUE(tt::run_until_button(true));
    ASSERT_TRUE(cell && cell->label().isDragging());
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(kiv::test::pointer_to(display.get(), {down.x, down.y - i}));
        ASSERT_TRUE(tt::run_until([&] { return object_attr_getlong(box, gensym("boxanimatetime")) == 100 + i; })) << i;
    }
    tt::set_button(display.get(), 1, false);
    ASSERT_TRUE(tt::run_until_button(false));
    ASSERT_TRUE(tt::run_until([&] { return !cell || !cell->label().isDragging(); }));
    EXPECT_EQ(object_attr_getlong(box, gensym("boxanimatetime")), 110);
    ASSERT_TRUE(tt::run_until([&] { return kiv::test::toolkit_pointer() == down; }));
}

// A long-text setting: its "edit" button opens the modal text editor beside the inspector, and OK
// there makes the edited text the setting.
TEST_F(InspectorStyleCell, ALongTextSettingIsEditedInTheModalEditorAndTakenOnOK)
{
    object* bp = inspectNewBpatcherArgs();
    ASSERT_NE(bp, nullptr);
    ASSERT_FALSE(HasFatalFailure());
    auto* cell = cellOf<kiv::toolkit::LabelCustomComponent>();
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->button(), nullptr);
    EXPECT_EQ(cell->button()->getButtonText(), "edit");
    ASSERT_TRUE(tt::focus_window(display.get(), *cell->getTopLevelComponent()));
    kiv::toolkit::ModalEditorWindow* editor = nullptr;
    juce::Rectangle<int> ok;
    tt::when_modal([&](juce::Component& modal) {
        editor = dynamic_cast<kiv::toolkit::ModalEditorWindow*>(&modal);
        if (!editor) {
            modal.exitModalState(0);
            return;
        }
        editor->content().editor().setText("one two");
        ok = editor->content().okButton().getScreenBounds();
        click(ok.getCentre());
    });
    click(cell->button()->getScreenBounds().getCentre());
    ASSERT_TRUE(tt::run_until(
        [&] { return !ok.isEmpty() && juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_NE(editor, nullptr);
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_TRUE(tt::run_until([&] {
        sysmem_freeptr(av);
        av = nullptr;
        object_attr_getvalueof(bp, gensym("args"), &ac, &av);
        return ac == 2 && atom_getsym(av) == gensym("one") && atom_getsym(av + 1) == gensym("two");
    }));
    sysmem_freeptr(av);
}

// The font size: a press held on its number opens the sizes, and the size clicked there becomes the
// patcher's.
TEST_F(InspectorStyleCell, APressHeldOnTheFontSizeOpensTheSizesAndTheClickedOneIsTaken)
{
    attrName = "fontsize";
    object_attr_setfloat(box, gensym("fontsize"), 10.0);
    inspect();
    ASSERT_FALSE(HasFatalFailure());
    auto* cell = cellOf<kiv::toolkit::LabelCustomComponent>();
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->flags & kiv::toolkit::kTextValueMenu, 0);
    ASSERT_TRUE(tt::focus_window(display.get(), *cell->getTopLevelComponent()));
    // The sizes 8 to 72 and Other...; the fifth is 12.
    EXPECT_EQ(chooseInHeldMenu(4, cell->label().getScreenBounds().getCentre()), 17u);
    ASSERT_TRUE(tt::run_until([&] { return object_attr_getfloat(box, gensym("fontsize")) == 12.0; }));
}

// A box deleted while one of its settings is being edited in the inspector: the cells go with the
// rows, and the open edit, with no row left to reach, is dropped (it read freed rows).
TEST_F(InspectorStyleCell, ABoxDeletedWhileItsSettingIsEditedTakesTheEditorAway)
{
    object* bp = inspectNewBpatcherArgs();
    ASSERT_NE(bp, nullptr);
    ASSERT_FALSE(HasFatalFailure());
    juce::Component::SafePointer<kiv::toolkit::LabelCustomComponent> cell =
        cellOf<kiv::toolkit::LabelCustomComponent>();
    ASSERT_NE(cell, nullptr);
    cell->edit();
    ASSERT_TRUE(cell->isEditing());
    cell->label().getCurrentTextEditor()->setText("one two");
    jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox*>(bp));
    EXPECT_TRUE(tt::run_until([&] { return cell == nullptr; }));
}
