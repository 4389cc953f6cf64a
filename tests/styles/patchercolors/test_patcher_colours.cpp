// The patcher's style colours: what a patcher saves and restores, the theme section of the
// global defaults, changes reaching the boxes, and the "dumpcolors" listing.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "../fills/fills_fixture.h"
#include "kiv/jcolor.h"
#include "kiv/jfileformat.h"
#include "kiv/jstylecolors.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "files/path_roots.h"
#include "styles/added_colours.h"

namespace {

using namespace kiv::test;

// A box with labelled colours that records the "fontchanged" it is sent.
struct tslider {
    // The box header comes first because one pointer serves as object, box and slider: tslider_new
    // passes x itself as b_firstin and &x->b to the jbox calls.
    t_jbox b;
    // Four doubles each, to match the float64 count of 4 that slider_class declares at these
    // offsets; changing one side alone would make attribute writes miss the field.
    double bgcolor[4];
    double knobcolor[4];
};

// One list shared by all sliders, held in a function static so that the class method can reach it
// without the fixture. It outlives a case, hence the clear in SetUp.
std::vector<std::string>& fontchanges()
{
    static std::vector<std::string> names;
    return names;
}

// Looks its class up under the name it was created with, so slider_class has to run before the
// first slider is made. Unlike tstyled_new, it does not itself restore saved attribute values from
// the argument dictionary.
void* tslider_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto x = static_cast<tslider*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    jbox_ready(&x->b);
    return x;
}

void tslider_free(tslider* x)
{
    jbox_free(&x->b);
}

// The receiver is ignored: an entry tells which attribute changed, not which slider heard of it.
void tslider_fontchanged(tslider*, symbol* name)
{
    fontchanges().push_back(name->name);
}

// Registers the class anew for every case; TearDown takes it out of the "box" table again. The
// labels matter to the dump case, which expects them on the second line for each box, while the
// classes of styled_class have none.
void slider_class()
{
    using kiv::objects::as_method;
    kivclass* c = class_new("slider", as_method(&tslider_new), as_method(&tslider_free), sizeof(tslider), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, 0);
    for (auto [attr, offset, label] : {std::tuple{"bgcolor", offsetof(tslider, bgcolor), "Background Color"},
                                       std::tuple{"knobcolor", offsetof(tslider, knobcolor), "Knob Color"}}) {
        class_addattr(c, attr_offset_array_new(attr, sym("float64"), 4, 0, nullptr, nullptr, 0,
                                               static_cast<t_atom_long>(offset)));
        // Parse type "rgba" and the setstyle call below make a plain array attribute a style
        // colour. The attribute has to be on the class before either call can find it by name.
        class_attr_addattr_parse(c, attr, "style", sym("symbol"), 0, "rgba");
        class_attr_addattr_format(c, attr, "label", sym("symbol"), 0, "s", sym(label));
        class_attr_setstyle(c, attr);
    }
    class_addmethod(c, as_method(&tslider_fontchanged), "fontchanged", atomtype_cant, 0);
    class_register(sym("box"), c);
}

// Names for which the hook below answers 1. A case fills it, and SetUp empties it.
std::set<symbol*> following;
// Kept at file scope because the lambda that later returns it as the default folder captures
// nothing.
short s_default = 0;

// Answers by name alone, so a name in the set counts as following its default on every object that
// is asked about.
t_atom_long follows_default(void* x, symbol* name)
{
    return following.count(name) ? 1 : 0;
}

class PatcherColours : public FillTest {
protected:
    void SetUp() override
    {
        // The base fixture has to start first, since the class and colour calls below rely on the
        // kernel it brings up. The colour table is noted before a case can add theme entries to
        // it.
        FillTest::SetUp();
        jcolor_initclass();
        colours.note();
        slider_class();
        fontchanges().clear();
        following.clear();
        // The current hooks are copied and one member is replaced, so the other hooks keep their
        // behaviour. The untouched copy is what TearDown installs again.
        hooks_before = *style_hooks();
        t_style_hooks hooks = hooks_before;
        hooks.dynamiccolor_equalsdefault = &follows_default;
        style_sethooks(&hooks);
    }
    // The theme colours a case read go from the colour table again.
    void TearDown() override
    {
        // Hooks and colours are put back before the base teardown. The slider class is taken out
        // last, leaving the name free for slider_class in the next case.
        style_sethooks(&hooks_before);
        colours.remove();
        FillTest::TearDown();
        forget_box_class("slider");
    }

    AddedColours colours;
    t_style_hooks hooks_before{};

    // The patcher's saved dictionary (its "patcher" part); the caller frees the whole.
    static t_dictionary* saved(t_jpatcher* x, t_dictionary*& whole)
    {
        // The returned dictionary belongs to the outer one and dies with it, so callers free only
        // whole, and only after their last look at the result. With no "patcher" entry inner stays
        // null, which the callers' checks rely on.
        whole = dictionary_new();
        jpatcher_appendtodictionary(x, whole);
        object* inner = nullptr;
        dictionary_getdictionary(whole, sym("patcher"), &inner);
        return reinterpret_cast<t_dictionary*>(inner);
    }

    // Joins the lines from index from onwards, each followed by a bar: "a" and "b" give "a|b|".
    // Nothing new since from gives an empty string.
    static std::string console(const std::vector<std::string>& lines, std::size_t from)
    {
        std::string out;
        for (std::size_t i = from; i < lines.size(); ++i)
            out += lines[i] + "|";
        return out;
    }
};

// Attribute name and saved key can differ: "locked_bgcolor" is saved as "bgcolor", and "bgcolor"
// as "default_bgcolor". A null key means that none of the checked keys may appear.
struct SaveCase {
    const char* attr;        // set on the patcher (none: nothing)
    const char* key;         // the key it is saved under
    bool following_default;  // the colour follows its default dynamic colour
};

TEST_F(PatcherColours, PatcherSavesOnlyItsOwnColoursUnderTheirKeys)
{
    const SaveCase cases[] = {
        {"locked_bgcolor", "bgcolor", false}, {"bgcolor", "default_bgcolor", false},
        {"editing_bgcolor", "editing_bgcolor", false}, {"textcolor", "textcolor", false},
        {"patchlinecolor", "patchlinecolor", false}, {nullptr, nullptr, false},
        {"locked_bgcolor", nullptr, true},
    };
    // "locked_bgcolor", "darkcolor" and "bgfillcolor_type" are no row's key, so they must be
    // absent from every save. The first would show up if a colour were saved under its attribute
    // name.
    const char* const keys[] = {"bgcolor", "default_bgcolor", "locked_bgcolor", "editing_bgcolor", "textcolor",
                                "patchlinecolor", "darkcolor", "bgfillcolor_type"};
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(std::string(c.attr ? c.attr : "nothing") + (c.following_default ? " following" : ""));
        following.clear();
        t_jpatcher* q = new_patcher();
        if (c.attr) {
            set_colour(q, c.attr, kRed);
            EXPECT_FALSE(object_attr_getinherited(q, sym(c.attr)));
            // Added after the colour is set and seen to be the patcher's own. The last row thus
            // shows that an own colour is still left out of the save when the hook says it follows
            // its default.
            if (c.following_default)
                following.insert(sym(c.attr));
        }
        t_dictionary* whole = nullptr;
        t_dictionary* d = saved(q, whole);
        ASSERT_NE(d, nullptr);
        for (const char* key : keys) {
            // True for one key at most: the first row expects "bgcolor" alone, so a colour written
            // under two names fails too.
            const bool expected = c.key && std::string(key) == c.key;
            EXPECT_EQ(dictionary_hasentry(d, sym(key)) != 0, expected) << key;
        }
        if (c.key) {
            EXPECT_EQ(entry(d, c.key), kRed);
        }
        object_free(whole);
        object_free(q);
    }
}

TEST_F(PatcherColours, SavedColoursAndFillComeBackAsTheNewPatchersOwn)
{
    set_colour(p, "locked_bgcolor", kBlue);
    set_colour(p, "bgcolor", kGreen);
    // Only the angle is set, yet the save below also holds the proportion 0.39 and the reloaded
    // fill is a gradient: one changed part makes the whole fill the patcher's own.
    object_attr_setfloat(p, sym("bgfillcolor_angle"), 45);
    tstyled* inside = box();
    EXPECT_EQ(read_colour(inside, "bgcolor"), kGreen);
    t_dictionary* whole = nullptr;
    t_dictionary* d = saved(p, whole);
    EXPECT_EQ(entry(d, "bgfillcolor_angle"), Colour{45});
    EXPECT_EQ(entry(d, "bgfillcolor_proportion"), Colour{0.39});

    t_jpatcher* q = new_patcher();
    // The loader takes the inner dictionary, not the outer one with the "patcher" key.
    jpatcher_fromdictionary(q, d);
    EXPECT_EQ(read_colour(q, "locked_bgcolor"), kBlue);
    EXPECT_EQ(read_colour(q, "bgcolor"), kGreen);
    EXPECT_FALSE(object_attr_getinherited(q, sym("bgcolor")));
    // Never set on p, so it must come back inherited; a load that marked every colour as own would
    // fail here.
    EXPECT_TRUE(object_attr_getinherited(q, sym("textcolor")));
    EXPECT_FALSE(object_attr_getinherited(q, sym("bgfillcolor")));
    EXPECT_EQ(entry(fill_of(q), "angle"), Colour{45});
    EXPECT_EQ(type_of(fill_of(q)), sym("gradient"));
    object_free(q);
    object_free(whole);
}

// "darkcolor" and "lightcolor" share the storage of "textcolor": entries of those names in a
// file must not overwrite the patcher's own text colour.
TEST_F(PatcherColours, EachPatcherKeepsItsOwnColours)
{
    t_jpatcher* q = new_patcher();
    for (const char* name : {"bgcolor", "locked_bgcolor", "textcolor"}) {
        SCOPED_TRACE(name);
        // Both patchers are written before either is read. If they shared storage, p would read
        // back the blue written to q.
        set_colour(p, name, kRed);
        set_colour(q, name, kBlue);
        EXPECT_EQ(read_colour(p, name), kRed);
        EXPECT_EQ(read_colour(q, name), kBlue);
    }
    object_free(q);
}

TEST_F(PatcherColours, DarkAndLightEntriesLeaveTheOwnTextColour)
{
    t_jpatcher* q = new_patcher();
    t_dictionary* d = parse(R"({"textcolor": [1, 0, 0, 1], "darkcolor": [0, 0, 1, 1], "lightcolor": [0, 1, 0, 1]})");
    // Three different colours make a wrong write visible: red survives only if neither later entry
    // lands in the text colour.
    jpatcher_stylecolors_fromdictionary(q, d);
    EXPECT_EQ(read_colour(q, "textcolor"), kRed);
    EXPECT_TRUE(object_attr_getinherited(q, sym("darkcolor")));
    EXPECT_TRUE(object_attr_getinherited(q, sym("lightcolor")));
    object_free(d);
    object_free(q);
}

TEST_F(PatcherColours, TemplateSubpatcherKeepsTheCurrentDefaultFill)
{
    // The fill that the first two cases share: two greys, angle 270 and proportion 0.39.
    const std::string older = R"("bgfillcolor_type": "gradient", "bgfillcolor_color1": [0.376471, 0.384314, 0.4, 1.0],)"
                              R"( "bgfillcolor_color2": [0.290196, 0.309804, 0.301961, 1.0], "bgfillcolor_color":)"
                              R"( [0.290196, 0.309804, 0.301961, 1.0], "bgfillcolor_angle": 270, "bgfillcolor_proportion": 0.39)";
    struct Case {
        std::string json;
        // Whether the loaded fill becomes the patcher's own. It stays inherited only when this
        // exact fill comes with a "subpatcher_template" entry; without the template, or with a
        // template but angle 90, it is taken as own.
        bool own;
    } cases[] = {
        {"{" + older + R"(, "subpatcher_template": "tmpl"})", false},
        {"{" + older + "}", true},
        {R"({"subpatcher_template": "tmpl", "bgfillcolor_type": "gradient", "bgfillcolor_angle": 90})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        t_jpatcher* q = new_patcher();
        t_dictionary* d = parse(c.json);
        jpatcher_stylecolors_fromdictionary(q, d);
        EXPECT_EQ(object_attr_getinherited(q, sym("bgfillcolor")) == 0, c.own);
        object_free(d);
        object_free(q);
    }
}

TEST_F(PatcherColours, ThemeSectionSetsTheGlobalColoursItHasAndItsFill)
{
    // The value the global style already has for "lightcolor". The section below offers green
    // instead, and blue for "darkcolor", and neither may replace what is there.
    const Colour light{0.9215686274509803, 0.9176470588235294, 0.9333333333333333, 1};
    t_dictionary* d = parse(R"({"bgcolor": [1, 0, 0, 1], "lightcolor": [0, 1, 0, 1], "darkcolor": [0, 0, 1, 1]})");
    style_defaultcolors_fromdictionary(d);
    // Freed before anything is read, so the checks see only what the global style holds for
    // itself.
    object_free(d);
    tstyled* b = box();
    EXPECT_EQ(read_colour(b, "bgcolor"), kRed);
    EXPECT_EQ(read_colour(style_getglobal(), "lightcolor"), light);
    EXPECT_EQ(read_colour(style_getglobal(), "darkcolor"), (Colour{0, 0, 0, 1}));
    // A colour taken from the section also gets a table entry under its name with "theme_" in
    // front. The ignored "lightcolor" gets none, nor does "color", which the section lacks.
    t_jcolor* theme = jcolor_lookup(sym("theme_bgcolor"));
    ASSERT_NE(theme, nullptr);
    EXPECT_STREQ(theme->category, "Kiv Theme Colors");
    EXPECT_STREQ(theme->visibility, "essential");
    EXPECT_EQ(theme->oncolor.red, 1);
    EXPECT_EQ(jcolor_lookup(sym("theme_color")), nullptr);
    EXPECT_EQ(jcolor_lookup(sym("theme_lightcolor")), nullptr);

    // Without fill keys: a gradient with empty colours, angle 270, proportion 0.39.
    tfilled* f = filled();
    t_dictionary* fill = fill_of(f);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(type_of(fill), sym("gradient"));
    EXPECT_EQ(entry(fill, "color1"), Colour{});
    EXPECT_EQ(entry(fill, "color"), Colour{});
    EXPECT_EQ(entry(fill, "angle"), Colour{270});
    EXPECT_EQ(entry(fill, "proportion"), Colour{0.39});

    // Written and read back, the section keeps the colours and the fill.
    t_dictionary* section = parse(R"({"bgfillcolor_type": "gradient", "bgfillcolor_color1": [0, 0, 1, 1],)"
                                  R"( "bgfillcolor_color2": [0, 1, 0, 1], "bgfillcolor_angle": 90})");
    // This section has no "bgcolor", so the red from the first one must stay: a section changes
    // the colours it names and leaves the rest.
    style_defaultcolors_fromdictionary(section);
    object_free(section);
    t_dictionary* out = dictionary_new();
    style_defaultcolors_appendtodictionary(out);
    EXPECT_EQ(entry(out, "bgcolor"), kRed);
    EXPECT_EQ(entry(out, "lightcolor"), light);
    EXPECT_EQ(entry(out, "bgfillcolor_color1"), kBlue);
    // The section gave no "bgfillcolor_color"; it comes out green, the same as color2. The missing
    // proportion comes out as 0.39.
    EXPECT_EQ(entry(out, "bgfillcolor_color"), kGreen);
    EXPECT_EQ(entry(out, "bgfillcolor_proportion"), Colour{0.39});
    object_free(out);
}

// A theme file is outside input: an entry holding anything but numbers is no colour, and nothing
// of the section may stay referenced by the global style once the section is freed.
TEST_F(PatcherColours, ThemeSectionEntriesThatAreNotNumbersAreLeftOut)
{
    // Each bad entry hides a dictionary among numbers and has a good neighbour, so the case shows
    // that one bad entry is dropped without losing the rest.
    t_dictionary* d = parse(R"({"bgcolor": [1, {"b": 2}, 0, 1], "textcolor": [0, 1, 0, 1],)"
                            R"( "bgfillcolor_color1": [0, {"c": 1}, 1, 1], "bgfillcolor_color2": [0, 0, 1, 1]})");
    style_defaultcolors_fromdictionary(d);
    object_free(d);
    EXPECT_EQ(jcolor_lookup(sym("theme_bgcolor")), nullptr);
    tstyled* b = box();
    // The exact colour is left open; the box just has to read some value although the section's
    // "bgcolor" was refused.
    EXPECT_NE(read_colour(b, "bgcolor").size(), 0u);
    EXPECT_EQ(read_colour(style_getglobal(), "textcolor"), kGreen);
    t_dictionary* fill = fill_of(filled());
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(entry(fill, "color1"), Colour{});
    EXPECT_EQ(entry(fill, "color2"), kBlue);
    // Writing the section out reads the global fill once more, after the dictionary it came from
    // is gone.
    t_dictionary* out = dictionary_new();
    style_defaultcolors_appendtodictionary(out);
    EXPECT_EQ(entry(out, "bgfillcolor_color2"), kBlue);
    object_free(out);
}

TEST_F(PatcherColours, FontChangesReachBoxesThatAskAndEveryChangeRedraws)
{
    // The fixture's box() returns a tstyled, so the slider is made by hand with the same two
    // arguments: the patcher, then an empty dictionary that the caller frees after creation.
    atom av[2];
    atom_setobj(av, p);
    atom_setobj(av + 1, dictionary_new());
    object* s = static_cast<object*>(object_new_typed(sym("box"), sym("slider"), 2, av));
    object_free(atom_getobj(av + 1));
    ASSERT_NE(s, nullptr);
    object_attr_setfloat(p, sym("fontsize"), 20);
    object_attr_setlong(p, sym("textjustification"), 1);
    // A colour change is no font change: the list below holds the two text attributes in the order
    // they were set and nothing for "bgcolor".
    set_colour(p, "bgcolor", kRed);
    EXPECT_EQ(fontchanges(), (std::vector<std::string>{"fontsize", "textjustification"}));
    EXPECT_EQ(object_attr_getlong(p, sym("textjustification")), 1);
    EXPECT_FALSE(object_attr_getinherited(p, sym("fontsize")));
}

TEST_F(PatcherColours, DumpcolorsListsNamesAndLabelsOfEveryBox)
{
    // Made before the slider, so it comes second in the listing. The message is sent to this box,
    // yet the listing covers every box of its patcher.
    tstyled* comment = box("comment");
    atom av[2];
    atom_setobj(av, p);
    atom_setobj(av + 1, dictionary_new());
    ASSERT_NE(object_new_typed(sym("box"), sym("slider"), 2, av), nullptr);
    object_free(atom_getobj(av + 1));
    // The patcher lists its newest box first.
    const std::vector<std::string> expected{"slider,bgcolor,knobcolor", "slider,Background Color,Knob Color",
                                            "comment,bgcolor,textcolor", "comment,,"};

    std::size_t from = errors.lines.size();
    object_method_typed(comment, sym("dumpcolors"), 0, nullptr, nullptr);
    EXPECT_EQ(std::vector<std::string>(errors.lines.begin() + static_cast<long>(from), errors.lines.end()), expected);

    // To a file in the default folder, replaced whole; a name with a folder goes to the console.
    const std::string folder = std::filesystem::temp_directory_path() / ("kiv_dump_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder + "/inner");
    char last[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname((folder + "/inner/").c_str(), &s_default, last), 0);
    kiv::files::PathRoots roots = kiv::files::path_roots();
    roots.default_path = [] { return s_default; };
    // The installed hooks come back however the case ends.
    struct RootsRestored {
        const kiv::files::PathRoots* before;
        // Objects are destroyed in reverse order, so this puts the earlier hooks back before the
        // local roots, whose address is installed below, goes away. It also covers an early return
        // from a failed ASSERT.
        ~RootsRestored() { kiv::files::set_path_roots(before); }
    } const restored{&kiv::files::path_roots()};
    kiv::files::set_path_roots(&roots);
    // Longer than the listing, which takes about 96 characters, so old text left behind the new
    // would show up in the lines read back. The temporary stream is closed at the end of the
    // statement.
    std::ofstream(folder + "/inner/colours.txt") << std::string(400, 'x');
    from = errors.lines.size();
    atom name;
    atom_setsym(&name, sym("colours.txt"));
    object_method_typed(comment, sym("dumpcolors"), 1, &name, nullptr);
    EXPECT_EQ(console(errors.lines, from), "");
    std::ifstream in(folder + "/inner/colours.txt");
    std::vector<std::string> written;
    for (std::string line; std::getline(in, line);)
        written.push_back(line);
    EXPECT_EQ(written, expected);

    for (const char* refused : {"../escaped.txt", ".hidden"}) {
        atom_setsym(&name, sym(refused));
        from = errors.lines.size();
        object_method_typed(comment, sym("dumpcolors"), 1, &name, nullptr);
        // One line naming the refused file, then the four lines of the listing: a refused name
        // does not lose the output.
        ASSERT_EQ(errors.lines.size(), from + 5) << refused;
        EXPECT_NE(errors.lines[from].find(refused), std::string::npos);
        EXPECT_EQ(errors.lines.back(), expected.back());
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/escaped.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/inner/.hidden"));
    std::filesystem::remove_all(folder);
}

}  // namespace
