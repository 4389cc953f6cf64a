// Patcher attribute setters: grid, fixed window rectangle, no-edit, locking, global names and
// the full title.
#include <string>
#include <vector>

#include "patcher/support/patcher_layer.h"

namespace {

using namespace kiv::test;

// Sets patcher attributes by name and reads them back, to pin down what each setter accepts,
// changes on the side or refuses. The helper here turns a list of numbers into atoms and passes on
// the setter's error code; attr_numbers reads the stored value, so a refused call can also be
// checked for leaving the old value alone. Some setters depend on other state, such as the noedit
// flag, the abstraction fields or the names other patchers hold, and those tests set that state up
// first.
t_kiv_err set_numbers(void* x, const char* name, std::initializer_list<double> values)
{
    std::vector<atom> av = numbers(values);
    return object_attr_setvalueof(x, sym(name), static_cast<t_atom_long>(av.size()), av.data());
}

TEST(PatcherAttrs, GridSize)
{
    PatcherLayer layer;
    // Both axes start at 15. In {30, 0} the first becomes 30, while the 0 is below 1 and leaves
    // the second at 15.
    struct {
        std::initializer_list<double> set;
        std::vector<double> expected;
    } const cases[] = {
        {{0.5, 20}, {15, 20}},  // a step below 1 leaves its axis alone
        {{10}, {10, 10}},       // one value sets both
        {{30, 0}, {30, 15}},
    };
    for (const auto& c : cases) {
        t_jpatcher* p = new_patcher();
        EXPECT_EQ(set_numbers(p, "gridsize", c.set), 0);
        EXPECT_EQ(attr_numbers(p, "gridsize"), c.expected);
        object_free(p);
    }
    t_jpatcher* p = new_patcher();
    // An empty list is an error, unlike a single value, and changes neither axis.
    EXPECT_EQ(object_attr_setvalueof(p, sym("gridsize"), 0, nullptr), -1);
    EXPECT_EQ(attr_numbers(p, "gridsize"), (std::vector<double>{15, 15}));
    object_free(p);
}

TEST(PatcherAttrs, OpenRectCarriesAnUsedDeviceWidth)
{
    PatcherLayer layer;
    // A device width that is not 0 counts as used and takes the width of the rectangle, so 150
    // becomes 300. A width of 0 stays 0.
    struct {
        double devicewidth;
        double expected;
    } const cases[] = {{150, 300}, {0, 0}};
    for (const auto& c : cases) {
        t_jpatcher* p = new_patcher();
        ASSERT_EQ(object_attr_setfloat(p, sym("devicewidth"), c.devicewidth), 0);
        EXPECT_EQ(set_numbers(p, "openrect", {10, 10, 300, 200}), 0);
        EXPECT_EQ(attr_numbers(p, "openrect"), (std::vector<double>{10, 10, 300, 200}));
        EXPECT_EQ(object_attr_getfloat(p, sym("devicewidth")), c.expected);
        // The height is not carried along: it is still 0 although the rectangle is 200 high.
        EXPECT_EQ(object_attr_getfloat(p, sym("deviceheight")), 0);
        object_free(p);
    }
    t_jpatcher* p = new_patcher();
    // Three numbers are refused as a whole; the rectangle keeps its zeros instead of taking the
    // first three.
    EXPECT_EQ(set_numbers(p, "openrect", {10, 10, 300}), -1);
    EXPECT_EQ(attr_numbers(p, "openrect"), (std::vector<double>{0, 0, 0, 0}));
    object_free(p);
}

TEST(PatcherAttrs, NoEditOnlyTurnsOnAndReachesEverySubpatcher)
{
    PatcherLayer layer;
    BoxesAreObjects boxes_are_objects;
    t_jpatcher* top = new_patcher();
    t_jpatcher* middle = new_patcher();
    t_jpatcher* bottom = new_patcher();
    // The nesting is top, middle, bottom, each inner patcher held by a box of the outer one. The
    // plain box holds no patcher, and the walk down has to pass over it.
    linklist_append(middle->boxes, new_fake_item("bottom box", bottom));
    linklist_append(top->boxes, new_fake_item("plain box"));
    linklist_append(top->boxes, new_fake_item("middle box", middle));

    // A 0 is refused even where the flag is already 0.
    EXPECT_EQ(object_attr_setlong(top, sym("noedit"), 0), -1);
    EXPECT_EQ(object_attr_getlong(top, sym("noedit")), 0);
    EXPECT_EQ(object_attr_setlong(top, sym("noedit"), 1), 0);
    for (t_jpatcher* p : {top, middle, bottom})
        EXPECT_EQ(object_attr_getlong(p, sym("noedit")), 1);
    // A patcher that may not be edited stays locked.
    ASSERT_EQ(object_attr_setlong(bottom, sym("locked"), 0), 0);
    // The setter returned 0 although it left the patcher locked, so a caller must read the value
    // back to know.
    EXPECT_NE(object_attr_getlong(bottom, sym("locked")), 0);
    // Freeing the top patcher is enough, since the inner ones go with the boxes that hold them.
    object_free(top);
}

TEST(PatcherAttrs, LockedFollowsTheValueOutsideARuntime)
{
    // The editor target matters here: in a runtime a patcher stays locked whatever is set.
    PatcherLayer layer(KIV_TARGET_EDITOR);
    t_jpatcher* p = new_patcher();
    ASSERT_EQ(object_attr_setlong(p, sym("locked"), 0), 0);
    EXPECT_EQ(object_attr_getlong(p, sym("locked")), 0);
    ASSERT_EQ(object_attr_setlong(p, sym("locked"), 1), 0);
    EXPECT_NE(object_attr_getlong(p, sym("locked")), 0);
    // An abstraction is unlocked only once it may be edited.
    p->abstraction = 1;
    ASSERT_EQ(object_attr_setlong(p, sym("locked"), 0), 0);
    EXPECT_NE(object_attr_getlong(p, sym("locked")), 0);
    p->editedabstraction = 1;
    ASSERT_EQ(object_attr_setlong(p, sym("locked"), 0), 0);
    EXPECT_EQ(object_attr_getlong(p, sym("locked")), 0);
    object_free(p);
}

TEST(PatcherAttrs, GlobalNamesAreUnique)
{
    PatcherLayer layer;
    t_jpatcher* a = new_patcher();
    t_jpatcher* b = new_patcher();
    t_jpatcher* c = new_patcher();
    // The order of the calls decides the names: a takes the plain one, b finds it used and gets
    // [1], c finds both used and gets [2]. All three calls return 0, so the name really given has
    // to be read back.
    ASSERT_EQ(object_attr_setsym(a, sym("globalpatchername"), sym("name")), 0);
    ASSERT_EQ(object_attr_setsym(b, sym("globalpatchername"), sym("name")), 0);
    ASSERT_EQ(object_attr_setsym(c, sym("globalpatchername"), sym("name")), 0);
    EXPECT_EQ(object_attr_getsym(a, sym("globalpatchername")), sym("name"));
    EXPECT_EQ(object_attr_getsym(b, sym("globalpatchername")), sym("name[1]"));
    EXPECT_EQ(object_attr_getsym(c, sym("globalpatchername")), sym("name[2]"));
    EXPECT_EQ(jpatcher_fromglobalpatchername(sym("name[1]")), b);
    // Setting its own name again keeps it; the empty name only clears.
    ASSERT_EQ(object_attr_setsym(b, sym("globalpatchername"), sym("name[1]")), 0);
    EXPECT_EQ(object_attr_getsym(b, sym("globalpatchername")), sym("name[1]"));
    ASSERT_EQ(object_attr_setsym(a, sym("globalpatchername"), sym("")), 0);
    // The plain name now leads nowhere, although b and c carry names made from it.
    EXPECT_EQ(jpatcher_fromglobalpatchername(sym("name")), nullptr);
    for (t_jpatcher* p : {a, b, c})
        object_free(p);
}

TEST(PatcherAttrs, FullTitleAndFileName)
{
    PatcherLayer layer;
    t_jpatcher* p = new_patcher();
    // With no title set, the patcher's name serves as the full title. The title set below then
    // wins over it, its words joined by a space.
    p->name = sym("synth");
    EXPECT_EQ(object_attr_getsym(p, sym("fulltitle")), sym("synth"));
    atom words[2];
    atom_setsym(words, sym("my"));
    atom_setsym(words + 1, sym("synth"));
    ASSERT_EQ(object_attr_setvalueof(p, sym("title"), 2, words), 0);
    EXPECT_EQ(object_attr_getsym(p, sym("fulltitle")), sym("my synth"));
    // Until the patcher has a file name, the title is reported in its place.
    EXPECT_EQ(object_attr_getsym(p, sym("filename")), sym("my synth"));
    p->filename = sym("synth.kivpat");
    EXPECT_EQ(object_attr_getsym(p, sym("filename")), sym("synth.kivpat"));
    EXPECT_EQ(object_attr_getsym(p, sym("filetype")), sym("JSON"));
    object_free(p);
}

// A title shows as typed, whatever its words hold, and setting a patcher's title to its own
// value (as a save and a load do) keeps it.
TEST(PatcherAttrs, TitlesKeepTheirText)
{
    PatcherLayer layer;
    struct {
        std::vector<const char*> words;
        const char* title;
    } const cases[] = {
        {{"Three Stops"}, "Three Stops"},
        {{"my", "synth"}, "my synth"},
        {{"a, b; $1 \"q\" \\"}, "a, b; $1 \"q\" \\"},
    };
    for (const auto& c : cases) {
        t_jpatcher* p = new_patcher();
        std::vector<atom> av(c.words.size());
        for (size_t i = 0; i < av.size(); ++i)
            atom_setsym(&av[i], sym(c.words[i]));
        ASSERT_EQ(object_attr_setvalueof(p, sym("title"), static_cast<t_atom_long>(av.size()), av.data()), 0);
        EXPECT_STREQ(p->title->name, c.title);
        // The title goes back in as a single symbol, so "my synth" is now one word with a space in
        // it. Quotes or backslashes added here would pile up with each save and load.
        ASSERT_EQ(object_attr_setsym(p, sym("title"), object_attr_getsym(p, sym("title"))), 0);
        EXPECT_STREQ(p->title->name, c.title);
        object_free(p);
    }
}

TEST(PatcherAttrs, TheControllerCannotBeReplaced)
{
    PatcherLayer layer;
    t_jpatcher* p = new_patcher();
    // Noted beforehand, so that the refused call can be shown to leave the very same object in
    // place.
    object* own = p->controller;
    // The patcher frees its controller: taking another object would free that one, here itself.
    atom other;
    atom_setobj(&other, p);
    EXPECT_NE(object_attr_setvalueof(p, sym("controller"), 1, &other), 0);
    EXPECT_EQ(p->controller, own);
    EXPECT_EQ(object_attr_getobj(p, sym("controller")), own);
    object_free(p);
}

TEST(PatcherAttrs, LongTitlesAreCutBetweenCharacters)
{
    PatcherLayer layer;
    t_jpatcher* p = new_patcher();
    // 300 characters of two bytes make 600 bytes, more than a title holds. 255 whole characters
    // fill 510 bytes; a 511th would be the first half of the next character, so it is left out.
    std::string accented;
    for (int i = 0; i < 300; ++i)
        accented += "\xc3\xa9";
    atom word;
    atom_setsym(&word, sym(accented.c_str()));
    ASSERT_EQ(object_attr_setvalueof(p, sym("title"), 1, &word), 0);
    // 511 bytes would end inside a two-byte character.
    EXPECT_EQ(std::string(p->title->name), accented.substr(0, 510));
    object_free(p);
}

TEST(PatcherAttrs, ColoursNeedFourNumbers)
{
    PatcherLayer layer;
    t_jpatcher* p = new_patcher();
    for (const char* name : {"default_plcolor", "default_sigplcolor", "locked_iocolor", "unlocked_iocolor",
                             "boguscolor"}) {
        // These fractions are exact in binary, so they compare equal even if a value passes
        // through a narrower floating-point type.
        EXPECT_EQ(set_numbers(p, name, {0.5, 0.25, 0.125, 1}), 0) << name;
        EXPECT_EQ(attr_numbers(p, name), (std::vector<double>{0.5, 0.25, 0.125, 1})) << name;
        // Two numbers are refused as a whole, so a colour is never left half changed: the four set
        // before are still there.
        EXPECT_EQ(set_numbers(p, name, {0.1, 0.2}), -1) << name;
        EXPECT_EQ(attr_numbers(p, name), (std::vector<double>{0.5, 0.25, 0.125, 1})) << name;
    }
    // Reads the struct itself, to show that the second number set by name lands in green.
    EXPECT_EQ(p->locked_iocolor.green, 0.25);
    object_free(p);
}

}  // namespace
