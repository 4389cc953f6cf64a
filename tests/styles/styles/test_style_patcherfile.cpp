// A patcher's own styles in its saved dictionary: saving, loading back, and the styles of a set
// of boxes.
#include <string>
#include <utility>
#include <vector>

#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "styles_fixture.h"

namespace kiv::test {
namespace {

using StylePatcherFile = StyleTest;

// The "name" of each entry of the dictionary's "styles", in order; "-" when it has none.
std::vector<std::string> patcherfile_style_names(t_dictionary* d)
{
    long n = 0;
    atom* av = nullptr;
    // A nonzero result counts as no "styles" entry at all, so {"-"} stands apart from the empty
    // list that an empty "styles" array would give.
    if (dictionary_getatoms(d, sym("styles"), &n, &av) != 0)
        return {"-"};
    std::vector<std::string> out;
    for (long i = 0; i < n; ++i) {
        symbol* name = nullptr;
        // The symbol starts as null for each entry, so an entry cannot be listed under the name of
        // the one before it; a null name is listed as "?".
        dictionary_getsym(static_cast<t_dictionary*>(atom_getobj(av + i)), sym("name"), &name);
        out.push_back(name ? name->name : "?");
    }
    return out;
}

std::string object_stylename_of_box(object* b)
{
    symbol* s = object_attr_getsym(b, sym("style"));
    return s ? s->name : "";
}

// The caller frees the returned dictionary with object_free. A failed save marks the test as
// failed but does not stop it.
t_dictionary* patcherfile_saved(t_jpatcher* x)
{
    t_dictionary* d = dictionary_new();
    EXPECT_EQ(jpatcher_appendtodictionary(x, d), 0);
    return d;
}

// The result is part of d: the tests free only the outer dictionary, so the inner one must not be
// used after that.
t_dictionary* patcherfile_inner(t_dictionary* d)
{
    object* inner = nullptr;
    EXPECT_EQ(dictionary_getdictionary(d, sym("patcher"), &inner), 0);
    return reinterpret_cast<t_dictionary*>(inner);
}

TEST_F(StylePatcherFile, OwnStylesAreSavedAndLoadedBackLibraryStylesAreNot)
{
    stored(R"({"default": {"bgcolor": [0.5, 0.5, 0.5, 1]}, "name": "lib", "parentstyle": "", "multi": 0})", nullptr);
    t_dictionary* none = patcherfile_saved(p);
    // A style that only the library holds must leave no "styles" entry in the saved patcher, not
    // even an empty one.
    EXPECT_EQ(patcherfile_style_names(patcherfile_inner(none)), std::vector<std::string>{"-"});
    object_free(none);

    // As the style menu leaves a library style chosen for the patcher: a copy in its table.
    t_style* mine = stored(R"({"default": {"bgcolor": [1, 0, 0, 1]}, "name": "lib-1", "parentstyle": "lib", "multi": 0})", p);
    stored(R"({"comment": {"textcolor": [0, 0, 1, 1]}, "name": "notes", "parentstyle": "", "multi": 1})", p);
    t_dictionary* saved = patcherfile_saved(p);
    t_dictionary* inner = patcherfile_inner(saved);
    // "lib" is still missing although "lib-1" names it as its parent: saving a patcher does not
    // pull in library parents.
    EXPECT_EQ(patcherfile_style_names(inner), (std::vector<std::string>{"lib-1", "notes"}));

    t_jpatcher* loaded = new_patcher();
    ASSERT_NE(loaded, nullptr);
    // inner lies within saved, so saved has to stay alive until this load is done.
    jpatcher_fromdictionary(loaded, inner);
    t_dictionary* again = dictionary_new();
    // This call writes "styles" straight into the dictionary it is given, with no "patcher" level
    // around it, so the names are read without patcherfile_inner.
    jpatcher_boxstyles_appendtodictionary(loaded, again);
    EXPECT_EQ(patcherfile_style_names(again), (std::vector<std::string>{"lib-1", "notes"}));
    t_style* back = style_lookup(loaded, sym("lib-1"));
    ASSERT_NE(back, nullptr);
    // A different pointer with equal content shows that loading built a new style and did not find
    // the one that p holds.
    EXPECT_NE(back, mine);
    EXPECT_TRUE(style_equal(back, mine));
    EXPECT_EQ(style_getparentname(back), sym("lib"));
    t_dictionary* resaved = patcherfile_saved(loaded);
    EXPECT_EQ(patcherfile_style_names(patcherfile_inner(resaved)), (std::vector<std::string>{"lib-1", "notes"}));
    for (t_dictionary* d : {saved, again, resaved})
        object_free(d);
    object_free(loaded);
}

TEST_F(StylePatcherFile, BoxesWriteTheirStylesAndTheParentsThePatcherHoldsOnce)
{
    // The parents form a chain, child to base to lib, whose last link is only in the library; the
    // other three styles are in the patcher's own table.
    stored(R"({"default": {"bgcolor": [0, 1, 0, 1]}, "name": "lib", "parentstyle": "", "multi": 0})", nullptr);
    stored(R"({"default": {"bgcolor": [1, 0, 0, 1]}, "name": "base", "parentstyle": "lib", "multi": 0})", p);
    stored(R"({"default": {"textcolor": [0, 0, 1, 1]}, "name": "child", "parentstyle": "base", "multi": 0})", p);
    stored(R"({"default": {"textcolor": [1, 1, 0, 1]}, "name": "unused", "parentstyle": "", "multi": 0})", p);
    tstyled* a = box();
    tstyled* b = box();
    tstyled* c = box();
    tstyled* plain = box();
    set_style(a, "child");
    set_style(b, "lib");
    set_style(c, "child");
    struct Case {
        std::vector<tstyled*> boxes;
        std::vector<std::string> names;
    };
    // In the first case b's "lib" is skipped as the library's, a gives "child" and then its parent
    // "base", and c adds nothing because "child" is already written. The other two sets reach no
    // style of the patcher, so no "styles" entry is made. "unused" appears in none of them.
    for (const Case& k : {Case{{b, a, c}, {"child", "base"}}, Case{{plain, b}, {"-"}}, Case{{}, {"-"}}}) {
        std::vector<atom> av(k.boxes.size());
        for (std::size_t i = 0; i < k.boxes.size(); ++i)
            atom_setobj(&av[i], k.boxes[i]);
        t_dictionary* d = dictionary_new();
        jpatcher_relevant_boxstyles_appendtodictionary(p, static_cast<t_atom_long>(av.size()), av.data(), d);
        // The box count (3, 2 or 0) tells which case failed.
        EXPECT_EQ(patcherfile_style_names(d), k.names) << k.boxes.size();
        object_free(d);
    }
}

// A loaded style named like a library style that differs from it: the library style stays, and
// the boxes that use it keep the loaded look as their own values.
TEST_F(StylePatcherFile, BoxesOfAConflictingStyleKeepTheLoadedLook)
{
    t_style* library =
        stored(R"({"default": {"bgcolor": [0.5, 0.5, 0.5, 1]}, "name": "lib", "parentstyle": "", "multi": 0})", nullptr);
    t_dictionary* d = parse(R"({"styles": [{"default": {"bgcolor": [1, 0, 0, 1]}, "name": "lib", "parentstyle": "",
                                             "multi": 0}],
        "boxes": [{"box": {"id": "obj-1", "kivclass": "tstyled", "style": "lib", "patching_rect": [10, 10, 20, 20]}},
                  {"box": {"id": "obj-2", "kivclass": "tstyled", "patching_rect": [40, 10, 20, 20]}}]})");
    t_jpatcher* loaded = new_patcher();
    ASSERT_NE(loaded, nullptr);
    jpatcher_fromdictionary(loaded, d);
    // Freed before the checks, so they see only what the patcher keeps for itself.
    object_free(d);
    EXPECT_EQ(style_lookup(loaded, sym("lib")), library);
    std::vector<object*> made;
    for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(loaded)); b; b = jbox_get_nextobject(b))
        made.push_back(b);
    ASSERT_EQ(made.size(), 2u);
    // The order in which the patcher lists its boxes is not relied on: the box with the style is
    // moved to the front.
    if (object_stylename_of_box(made[0]) != "lib")
        std::swap(made[0], made[1]);
    EXPECT_EQ(object_stylename_of_box(made[0]), "lib");
    // Red comes from the file's definition; the library's "lib" would give grey.
    EXPECT_EQ(read_colour(made[0], "bgcolor"), kRed);
    // obj-2 names no style, so the conflict must leave it with the global style's background.
    EXPECT_EQ(read_colour(made[1], "bgcolor"), kGlobalBg);
    object_free(loaded);
}

}  // namespace
}  // namespace kiv::test
