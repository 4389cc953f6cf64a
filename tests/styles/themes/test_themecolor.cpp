// The themecolor box outside a patcher: watching by label, theme loads, and messages from
// another thread, which wait for the main thread.
#include <gtest/gtest.h>

#include <thread>

#include "styles/themes/themes_fixture.h"
#include "kiv/qelem.h"

namespace kiv::test {
namespace {

class ThemeColorBox : public Themes {
protected:
    void SetUp() override
    {
        Themes::SetUp();
        const t_jrgba grey{0.5, 0.5, 0.5, 1};
        jcolor_new(gensym("toolbar_background_active"), &grey, nullptr, 1, "Toolbar", "Toolbar", nullptr);
        jcolor_new(gensym("panel_bg"), &grey, nullptr, 1, "Panel Background", "Patching", nullptr);
    }

    // A box with the arguments, its outlets going to recorders named "<name>" and "<name> bang".
    void* box(const char* name, std::vector<atom> args)
    {
        void* b = object_new_typed(gensym("box"), gensym("themecolor"), static_cast<t_atom_long>(args.size()),
                                   args.data());
        made.insert(made.begin(), b);
        outlet_add(outlet_nth(b, 0), recorder(name));
        outlet_add(outlet_nth(b, 1), recorder(std::string(name) + " bang"));
        return b;
    }

    static atom sym_atom(const char* s)
    {
        atom a;
        atom_setsym(&a, gensym(s));
        return a;
    }
};

TEST_F(ThemeColorBox, WatchingByLabelAndThemeLoads)
{
    box("bylabel", {sym_atom("Panel Background")});
    box("none", {});
    std::vector<atom> red(4);
    for (int i = 0; i < 4; ++i)
        atom_setfloat(&red[i], i == 0 || i == 3 ? 1 : 0);
    // Set by label: the colour with that label changes and its id is announced.
    void* setter = box("setter", {});
    object_method_typed(setter, gensym("Panel Background"), 4, red.data(), nullptr);
    EXPECT_EQ(on("panel_bg").red, 1.0);
    EXPECT_EQ(received(), (std::vector<std::string>{"bylabel bang: bang", "bylabel: list 1 0 0 1"}));

    // A theme load changes "toolbar_background_active": the box without a name bangs.
    received().clear();
    const short f = write("themes/t.kivtheme",
                          R"({"colors": [{"id": "toolbar_background_active", "oncolor": [0.0, 0.0, 0.0, 1.0]}]})");
    jcolor_loadtheme("t.kivtheme", f, 0);
    EXPECT_EQ(received(), (std::vector<std::string>{"none bang: bang", "setter bang: bang"}));
}

TEST_F(ThemeColorBox, MessagesFromAnotherThreadWaitForTheMainThread)
{
    void* b = box("watch", {sym_atom("panel_bg")});
    std::thread([b] {
        std::vector<atom> blue(4);
        for (int i = 0; i < 4; ++i)
            atom_setfloat(&blue[i], i >= 2 ? 1 : 0);
        object_method_typed(b, gensym("list"), 4, blue.data(), nullptr);
        object_method_typed(b, gensym("bang"), 0, nullptr, nullptr);
    }).join();
    EXPECT_EQ(on("panel_bg").blue, 0.5);
    EXPECT_TRUE(received().empty());
    sched_dequeue();
    EXPECT_EQ(on("panel_bg").blue, 1.0);
    EXPECT_EQ(received(), (std::vector<std::string>{"watch bang: bang", "watch: list 0 0 1 1", "watch: list 0 0 1 1"}));
}

}  // namespace
}  // namespace kiv::test
