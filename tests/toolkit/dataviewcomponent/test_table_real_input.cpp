// The data view's table in a real window, clicked and typed at through the X server.
#include <X11/keysym.h>

#include "kiv/dataview_cell_kinds.h"
#include "support/gui_window.h"
#include "support/xtest_input.h"
#include "table_fixture.h"

namespace kiv::test {
namespace {

using kiv::toolkit::CheckBoxCustomComponent;
namespace tt = kiv::toolkit::test;

std::vector<std::string>& heard()
{
    static std::vector<std::string> lines;
    return lines;
}

void rclient_selected(dvclient*, symbol*, Row* row)
{
    heard().push_back("selected " + row->text);
}

void rclient_set(dvclient*, symbol*, Row* row, t_atom_long, atom* av)
{
    row->value = atom_getfloat(av);
    heard().push_back("set " + row->text);
}

kivclass* real_client_class()
{
    using kiv::objects::as_method;
    if (kivclass* c = class_findbyname(gensym("nobox"), gensym("dvrealclient")))
        return c;
    kivclass* c = class_new("dvrealclient", nullptr, nullptr, sizeof(dvclient), nullptr, 0);
    class_addmethod(c, as_method(&client_getcelltext), "getcelltext", atomtype_cant, 0);
    class_addmethod(c, as_method(&client_getcellvalue), "getcellvalue", atomtype_cant, 0);
    class_addmethod(c, as_method(&tclient_cellkind), "cellkind", atomtype_cant, 0);
    class_addmethod(c, as_method(&rclient_selected), "selected", atomtype_cant, 0);
    class_addmethod(c, as_method(&rclient_set), "setvalue", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    return c;
}

class TableRealInput : public Table {
protected:
    void SetUp() override
    {
        Table::SetUp();
        ASSERT_NE(display, nullptr);
        heard().clear();
        clients.push_back(static_cast<object*>(object_alloc(real_client_class())));
        jdataview_setclient(dv, clients.back());
        t_jcolumn* c = jdataview_addcolumn(dv, gensym("on"), nullptr);
        jcolumn_setrowcomponentmsg(c, gensym("cellkind"));
        jcolumn_setvaluemsg(c, gensym("setvalue"), nullptr, nullptr);
        table_client().kind = kiv::toolkit::kCellCheckBox;
        addRows(rows);
        jdataview_setcanselectmultiple(dv, 1);
        show(200, 150, true);
        window = std::make_unique<tt::TestWindow>(juce::Rectangle<int>{60, 60, 200, 150});
        window->addAndMakeVisible(*table);
        window->setWantsKeyboardFocus(true);
        window->toFront(true);
        ASSERT_TRUE(tt::run_until_viewable(display.get(), window->xwindow()));
        tt::run_for(100);
    }
    void TearDown() override
    {
        for (KeySym k : {XK_Control_L, XK_Shift_L})
            tt::set_key(display.get(), k, false);
        tt::warp_pointer(display.get(), 5, 5);
        window.reset();
        Table::TearDown();
    }

    void click(int row, KeySym modifier = 0)
    {
        auto* cell = dynamic_cast<CheckBoxCustomComponent*>(
            table->getList()->getSectionCellComponent(section(), row, columnId()));
        ASSERT_NE(cell, nullptr);
        const juce::Point<int> at = cell->getScreenBounds().getCentre();
        if (modifier)
            tt::set_key(display.get(), modifier, true);
        tt::warp_pointer(display.get(), at.x, at.y);
        tt::run_for(30);
        const std::size_t before = heard().size();
        tt::set_button(display.get(), 1, true);
        tt::set_button(display.get(), 1, false);
        EXPECT_TRUE(tt::run_until_handled(display.get(), window->xwindow(), [&] { return heard().size() > before; }));
        tt::run_for(50);
        if (modifier)
            tt::set_key(display.get(), modifier, false);
        tt::run_for(30);
    }
    void type(KeySym key)
    {
        const std::size_t before = table->navigated.size();
        tt::set_key(display.get(), key, true);
        tt::set_key(display.get(), key, false);
        EXPECT_TRUE(tt::run_until_handled(display.get(), window->xwindow(),
                                          [&] { return table->navigated.size() > before; }));
    }
    int columnId() { return static_cast<int>(jcolumn_getid(jdataview_getnamedcolumn(dv, gensym("on")))); }
    std::vector<int> selectedRows()
    {
        std::vector<int> out;
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            if (table->getList()->isRowSelectedInSection(section(), r))
                out.push_back(r);
        return out;
    }

    std::vector<Row> rows{{"apple", 0}, {"banana", 0}, {"cherry", 0}};
    tt::TestDisplay display = tt::open_test_display();
    std::unique_ptr<tt::TestWindow> window;
};

TEST_F(TableRealInput, CtrlClickOnTheOnlySelectedRowUnselectsItAndShiftClickAdds)
{
    click(0);
    EXPECT_EQ(selectedRows(), std::vector<int>{0});
    EXPECT_EQ(heard(), (std::vector<std::string>{"set apple", "selected apple"}));

    heard().clear();
    click(2, XK_Shift_L);
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(heard(), (std::vector<std::string>{"set cherry", "selected cherry"}));

    heard().clear();
    click(2, XK_Control_L);
    EXPECT_EQ(selectedRows(), std::vector<int>{0});
    EXPECT_EQ(heard(), std::vector<std::string>{"set cherry"});
}

TEST_F(TableRealInput, TypedLettersNavigateWithTheTextSoFar)
{
    table->getList()->grabKeyboardFocus();
    ASSERT_TRUE(tt::run_until([&] { return table->getList()->hasKeyboardFocus(true); }));
    table->lastKeyTime = juce::Time::getApproximateMillisecondCounter() - 2000;
    type(XK_b);
    type(XK_a);
    EXPECT_EQ(table->navigated, (std::vector<std::string>{"", "b", "ba"}));
}

}  // namespace
}  // namespace kiv::test
