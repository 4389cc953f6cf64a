// What the program's start-up joins between styles, fills, class defaults and dynamic colours:
// theme files carry the global style's colours, a patcher colour following its default colour
// is not saved, and a changed class default leaves a followed colour to its named colour.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jclassdefaults.h"
#include "kiv/jcolor.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/jfileformat.h"
#include "kiv/jpatcher.h"
#include "kiv/jtheme.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "program_support.h"
#include "shell/startup.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::run_program;
using kiv::test::TempFolder;

using Colour = std::vector<double>;

Colour atoms_of(t_dictionary* d, const char* key)
{
    long n = 0;
    atom* av = nullptr;
    Colour out;
    if (d && dictionary_getatoms(d, gensym(key), &n, &av) == 0)
        for (long i = 0; i < n; ++i)
            out.push_back(atom_getfloat(av + i));
    return out;
}

Colour value_of(void* x, const char* attr)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    Colour out;
    if (object_attr_getvalueof(x, gensym(attr), &ac, &av) == 0)
        for (t_atom_long i = 0; i < ac; ++i)
            out.push_back(atom_getfloat(av + i));
    sysmem_freeptr(av);
    return out;
}

std::vector<atom> numbers(const Colour& c)
{
    std::vector<atom> out(c.size());
    for (size_t i = 0; i < c.size(); ++i)
        atom_setfloat(&out[i], c[i]);
    return out;
}

t_atom_long always_in_host(void*)
{
    return 1;
}

// The program's layers started in this process; the host question answers "inside" so that a
// patcher's background can follow the host's surface colour.
class StyleJoins : public ::testing::Test {
protected:
    static inline const t_jrgba kSurface{0.3, 0.2, 0.1, 1};

    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        const t_dynamiccolor_hooks host{&always_in_host, nullptr, nullptr};
        previous_ = dynamiccolor_sethooks(&host);
        jcolor_new(gensym("arvo_surface_bg"), &kSurface, nullptr, JCOLOR_FLAG_NOOFFCOLOR, "Surface", "Arvo", nullptr);
        p_ = object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr);
        ASSERT_NE(p_, nullptr);
    }

    void TearDown() override
    {
        if (p_)
            object_free(p_);
        dynamiccolor_sethooks(&previous_);
        kiv::app::stop_layers();
    }

    // The patcher's colour made its own, then following the host's surface colour or not.
    void own_colour(const char* attr, const Colour& c, bool follows)
    {
        std::vector<atom> own = numbers(c);
        object_attr_setvalueof(p_, gensym(attr), 4, own.data());
        atom name;
        atom_setsym(&name, gensym("arvo_surface_bg"));
        if (follows)
            object_attr_dynamiccolor_setter_override(p_, gensym(attr), 1, &name);
        else
            object_attr_dynamiccolor_seton(p_, gensym(attr), 0);
    }

    void renew()
    {
        object_free(p_);
        p_ = object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr);
        ASSERT_NE(p_, nullptr);
    }

    void* p_ = nullptr;
    t_dynamiccolor_hooks previous_{};
};

TEST_F(StyleJoins, PatcherColourFollowingItsDefaultIsNotSaved)
{
    for (const bool follows : {false, true}) {
        SCOPED_TRACE(follows ? "follows" : "own numbers");
        own_colour("locked_bgcolor", {0.9, 0.1, 0.1, 1}, follows);
        EXPECT_EQ(object_attr_dynamiccolor_equalsdefault(p_, gensym("locked_bgcolor")), follows ? 1 : 0);
        t_dictionary* whole = dictionary_new();
        jpatcher_appendtodictionary(static_cast<t_jpatcher*>(p_), whole);
        object* inner = nullptr;
        dictionary_getdictionary(whole, gensym("patcher"), &inner);
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(dictionary_hasentry(reinterpret_cast<t_dictionary*>(inner), gensym("bgcolor")), follows ? 0 : 1);
        object_free(whole);
        renew();
    }
}

// A changed default reaches a colour that holds the old value ("bgcolor" keeps no entry of its
// own); a followed colour keeps showing its named colour.
TEST_F(StyleJoins, ChangedClassDefaultLeavesAFollowedColourToItsNamedColour)
{
    const Colour surface{kSurface.red, kSurface.green, kSurface.blue, kSurface.alpha};
    const Colour blue{0, 0, 1, 1};
    const struct {
        const char* attr;
        bool follows;
    } cases[] = {{"bgcolor", false}, {"locked_bgcolor", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attr);
        if (c.follows)
            own_colour(c.attr, surface, true);
        else
            object_attr_setvalueof(p_, gensym(c.attr), 4, numbers(surface).data());
        ASSERT_EQ(value_of(p_, c.attr), surface);
        std::vector<atom> before = numbers(surface);
        std::vector<atom> after = numbers(blue);
        t_defaults_update record{nullptr, 4, before.data(), gensym(c.attr), gensym("jpatcher"),
                                 4,       after.data(),  gensym("jpatcher_bgcolor")};
        defaults_setdefaultvalue(p_, &record);
        EXPECT_EQ(value_of(p_, c.attr), c.follows ? surface : blue);
        renew();
    }
}

// A theme's style defaults set the global style's colours and fill and name its colours; a
// written theme holds them again.
TEST_F(StyleJoins, ThemeFilesReadAndWriteTheStyleDefaults)
{
    TempFolder folder;
    std::ofstream(folder.path() + "/blue.kivtheme")
        << R"({"colors": [], "styledefaults": {"bgcolor": [0.1, 0.2, 0.3, 1.0], "bgfillcolor_angle": 45.0}})";
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname((folder.path() + "/").c_str(), &path, name), 0);
    EXPECT_EQ(jcolor_loadtheme("blue.kivtheme", path, JCOLOR_THEME_STYLEDEFAULTS), 0);
    t_jrgba named{};
    ASSERT_EQ(jcolor_getcolor(gensym("theme_bgcolor"), &named, nullptr), 0);
    EXPECT_DOUBLE_EQ(named.blue, 0.3);

    t_dictionary* theme = jcolor_create_current_theme_dictionary(JCOLOR_THEME_STYLEDEFAULTS);
    ASSERT_NE(theme, nullptr);
    object* defaults = nullptr;
    ASSERT_EQ(dictionary_getdictionary(theme, gensym("styledefaults"), &defaults), 0);
    auto* d = reinterpret_cast<t_dictionary*>(defaults);
    EXPECT_EQ(atoms_of(d, "bgcolor"), Colour({0.1, 0.2, 0.3, 1}));
    EXPECT_EQ(atoms_of(d, "bgfillcolor_angle"), Colour({45}));
    object_free(theme);
}

// The program writes a theme with the global style's colours and the fill of its own theme.
TEST(StyleJoinsProgram, SavedThemeHoldsTheStyleDefaults)
{
    TempFolder folder;
    const std::string saved = folder.path() + "/saved.kivtheme";
    std::ofstream(folder.path() + "/save.txt", std::ios::binary) << "kiv v2;\n"
                                                                    "kiv savetheme " + saved + ";\n"
                                                                    "#N vpatcher 10 10 400 400;\n"
                                                                    "#P pop;\n";
    const ProgramRun run = run_program(folder, "--until-idle save.txt");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    t_dictionary* theme = dictionary_fromjson(read_all(saved).c_str());
    ASSERT_NE(theme, nullptr) << read_all(saved);
    object* defaults = nullptr;
    ASSERT_EQ(dictionary_getdictionary(theme, gensym("styledefaults"), &defaults), 0);
    auto* d = reinterpret_cast<t_dictionary*>(defaults);
    EXPECT_EQ(atoms_of(d, "locked_bgcolor").size(), 4u);
    symbol* type = nullptr;
    EXPECT_EQ(dictionary_getsym(d, gensym("bgfillcolor_type"), &type), 0);
    EXPECT_EQ(type, gensym("gradient"));
    EXPECT_EQ(atoms_of(d, "bgfillcolor_angle"), Colour({270}));
    object_free(theme);
}

}  // namespace
