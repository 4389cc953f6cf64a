// Boxes by scripting name with the numbered-instance suffix, path walks, monikers and unique
// names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/hashtab.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "patcher/support/view_fixture.h"

namespace kiv::test {
namespace {

// Looks boxes and patchers up by scripting name, by id and by "::" path, and checks monikers,
// unique names and the rename map. The fixture puts a three-instance "poly~" holder and two plain
// boxes into the current patcher p, and the tests compare the returned pointers with these known
// objects. The named() and holder_box() helpers build in whatever p points to at that moment,
// which the derived path fixture uses to fill nested patchers. Most lookups also write
// out-parameters, so these are checked beside the result.
class NamesTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        voices = holder_box("poly~", "voices", 3);
        osc = named("osc");
        ab = named("a");
        // A fatal failure in SetUp() makes gtest skip the test body, so the tests can dereference
        // these pointers without checking them again.
        ASSERT_NE(voices, nullptr);
        ASSERT_NE(osc, nullptr);
    }
    // Instances are numbered from one in names but from zero here: "voices.2" is inner[1].
    holder* voices = nullptr;
    tbox* osc = nullptr;
    // Exists so that "a.b.2" and "a.5.2" have a box they could wrongly reach if more than one
    // suffix were stripped.
    tbox* ab = nullptr;
};

TEST_F(NamesTest, NumberedSuffixSelectsAnInstanceOnlyOfTheVoiceClass)
{
    tbox* whole = named("osc.0");
    struct Case {
        const char* name;
        // Holds the address of a holder or tbox, while the lookup returns the address of its b
        // member. The comparison therefore needs b to stay at offset zero in both structs.
        void* box;
        t_jpatcher* instance;
    };
    // A suffix of 9 still finds the box but leaves the instance null, whereas 0 and "x" do not
    // count as suffixes at all, so those names match nothing.
    const Case cases[] = {
        {"voices", voices, nullptr},
        {"voices.2", voices, voices->inner[1]},
        {"voices.3", voices, voices->inner[2]},
        {"voices.9", voices, nullptr},  // no such instance: the box, no patcher
        {"voices.0", nullptr, nullptr},
        {"voices.x", nullptr, nullptr},
        {"osc.2", osc, nullptr},        // any other class: the box, suffix ignored
        {"osc.0", whole, nullptr},      // an exact name wins
        {"a.b.2", nullptr, nullptr},    // "a.b" is absent: "a" is never tried
        {"a.5.2", nullptr, nullptr},    // nor here, though ".5" would qualify
        {"x", nullptr, nullptr},
        {".2", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // The value 1 is neither null nor a real patcher, so the check below fails if the call
        // leaves the out-parameter unwritten, even when no box is found.
        t_jpatcher* instance = reinterpret_cast<t_jpatcher*>(1);
        EXPECT_EQ(jpatcher_getnamedbox_ex(p, sym(c.name), &instance), c.box) << c.name;
        EXPECT_EQ(instance, c.instance) << c.name;
    }
}

TEST_F(NamesTest, NamesLongerThanAnyWorkingBufferKeepTheirSuffix)
{
    const std::string longname(3000, 'v');
    holder* big = holder_box("poly~", longname.c_str(), 2);
    t_jpatcher* instance = nullptr;
    EXPECT_EQ(jpatcher_getnamedbox_ex(p, sym((longname + ".2").c_str()), &instance), &big->b);
    EXPECT_EQ(instance, big->inner[1]);
    // The first segment exists but "nothing" is neither a box nor an attribute behind it, so the
    // whole path gives null.
    EXPECT_EQ(jpatcher_resolvebox(p, sym((longname + "::nothing").c_str()), nullptr), nullptr);
}

TEST_F(NamesTest, IdsTakeTheSameSuffix)
{
    t_jpatcher* instance = nullptr;
    // Built from the id the box really got, so the test does not depend on how ids are handed out.
    std::string id = std::string(voices->b.b_id->name) + ".2";
    EXPECT_EQ(jpatcher_getboxfromid_ex(p, sym(id.c_str()), &instance), &voices->b);
    EXPECT_EQ(instance, voices->inner[1]);
}

// Copies the segments into strings, so the result stays valid after the symbol array is released
// here.
std::vector<std::string> split(const char* text)
{
    symbol** path = nullptr;
    const t_atom_long n = jpatcher_namepath_symarray_new(sym(text), &path);
    std::vector<std::string> out;
    for (t_atom_long i = 0; i < n; ++i)
        out.push_back(path[i]->name);
    // The array carries a null entry after its n symbols. A null array is accepted too, for text
    // that yields no segments.
    EXPECT_EQ(path ? path[n] : nullptr, nullptr);
    sysmem_freeptr(path);
    return out;
}

// One or more colons count as a single separator, so "a:::b:c" has three segments. A leading run
// is not dropped but becomes the segment "global", and empty text gives no segments.
TEST(NamePaths, SplitAtRunsOfColons)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(split("a::b"), (V{"a", "b"}));
    EXPECT_EQ(split("a:::b:c"), (V{"a", "b", "c"}));
    EXPECT_EQ(split("::marker::slider"), (V{"global", "marker", "slider"}));
    EXPECT_EQ(split("plain"), (V{"plain"}));
    EXPECT_EQ(split(""), V{});
    const std::string longname(5000, 'n');
    EXPECT_EQ(split((longname + "::x").c_str()), (V{longname, "x"}));
}

// Adds a subpatcher and a marked patcher to walk into. Two boxes in different patchers share the
// name "inner", so a walk that enters the wrong patcher returns a visibly wrong box.
class PathTest : public NamesTest {
protected:
    void SetUp() override
    {
        NamesTest::SetUp();
        sub = holder_box("subbox", "sub", 1);
        ASSERT_NE(sub, nullptr);
        // p is redirected to each nested patcher while its box is made and must be restored
        // afterwards, since the tests start their walks from it.
        t_jpatcher* keep = p;
        p = sub->inner[0];
        inner = named("inner");
        p = voices->inner[1];
        voiced = named("inner");
        // Not held by any box in p, so the walk reaches it through the marker table.
        marked = new_patcher();
        p = marked;
        slider = named("slider");
        p = keep;
        // The table may exist already: registering then hands back the one there is.
        markers = static_cast<t_hashtab*>(object_register(sym("nobox"), sym("__pattr_marker_tab"), hashtab_new(0)));
        ASSERT_NE(markers, nullptr);
        // Stored as a reference: the fixture still owns the patcher and frees it in TearDown().
        hashtab_storeflags(markers, sym("marker"), marked, HASHTAB_FLAG_REFERENCE);
    }
    void TearDown() override
    {
        // The table can outlive this test, so the entry goes before its patcher is freed and
        // leaves no stale pointer for the next one.
        hashtab_chuckkey(markers, sym("marker"));
        object_free(marked);
        NamesTest::TearDown();
    }

    holder* sub = nullptr;
    tbox* inner = nullptr;
    tbox* voiced = nullptr;
    tbox* slider = nullptr;
    t_jpatcher* marked = nullptr;
    t_hashtab* markers = nullptr;
};

TEST_F(PathTest, WalksThroughSubpatchersInstancesAndMarkers)
{
    struct Case {
        const char* path;
        void* box;
        t_jpatcher* where;
        const char* attr;
    };
    // For "sub::gain" the walk finds sub, then no box called gain inside it, so it falls back to
    // sub's own attribute. The patcher reported is then p, where sub lies, not sub's inner one.
    const Case cases[] = {
        {"sub::inner", inner, sub->inner[0], nullptr},
        {"sub::gain", sub, p, "gain"},         // no box gain inside: the box's attribute
        {"sub::nothing", nullptr, nullptr, nullptr},
        {"voices.2::inner", voiced, voices->inner[1], nullptr},
        {"::marker::slider", slider, marked, nullptr},
        {"::nomarker::slider", nullptr, nullptr, nullptr},
        {"osc::gain", nullptr, nullptr, nullptr},  // osc holds no patcher and has no gain
        {"osc", osc, p, nullptr},
    };
    for (const Case& c : cases) {
        // Both out-parameters start with wrong values, so a path without an attribute, or one that
        // fails, must actively reset them.
        symbol* attr = sym("stale");
        t_jpatcher* where = reinterpret_cast<t_jpatcher*>(1);
        EXPECT_EQ(jpatcher_resolvebox_ex(p, sym(c.path), &attr, &where), c.box) << c.path;
        EXPECT_EQ(where, c.where) << c.path;
        EXPECT_EQ(attr, c.attr ? sym(c.attr) : nullptr) << c.path;
    }
    EXPECT_EQ(jpatcher_resolveobj(p, sym("sub::inner"), nullptr), reinterpret_cast<object*>(inner));
}

// A patcher freed while the marker table still names it is not read.
TEST_F(PathTest, AMarkerWhosePatcherIsGoneFindsNothing)
{
    t_jpatcher* gone = new_patcher();
    hashtab_storeflags(markers, sym("gone"), gone, HASHTAB_FLAG_REFERENCE);
    object_free(gone);
    EXPECT_EQ(jpatcher_resolvebox(p, sym("::gone::slider"), nullptr), nullptr);
    EXPECT_EQ(jpatcher_resolvepatcher(p, sym("::gone")), nullptr);
    // TearDown() removes just the "marker" key, so this entry with its dead pointer has to be
    // taken out here.
    hashtab_chuckkey(markers, sym("gone"));
}

TEST_F(PathTest, PatchersByPath)
{
    EXPECT_EQ(jpatcher_resolvepatcher(p, sym("voices.3")), voices->inner[2]);
    EXPECT_EQ(jpatcher_resolvepatcher(p, sym("sub")), sub->inner[0]);
    // Starting from the first instance, "parent" climbs out to the patcher holding the box.
    EXPECT_EQ(jpatcher_resolvepatcher(voices->inner[0], sym("parent")), p);
    EXPECT_EQ(jpatcher_resolvepatcher(p, sym("::marker")), marked);
    EXPECT_EQ(jpatcher_resolvepatcher(p, sym("osc")), nullptr);
}

// The same walk as by name, but each segment is a box id. A single id works as a path of length
// one.
TEST_F(PathTest, IdPaths)
{
    std::string path = std::string(sub->b.b_id->name) + "::" + inner->b.b_id->name;
    EXPECT_EQ(jpatcher_resolvebox_boxpath(p, sym(path.c_str())), &inner->b);
    EXPECT_EQ(jpatcher_resolvebox_boxpath(p, osc->b.b_id), &osc->b);
    EXPECT_EQ(jpatcher_resolvebox_boxpath(p, sym("obj-999::obj-1")), nullptr);
}

TEST_F(NamesTest, MonikersNameCordsAndBoxesByIds)
{
    tbox* b = box({.proxies = 1});
    t_jpatchline* l = cord(osc, 0, b, 1);
    ASSERT_NE(l, nullptr);
    t_dictionary* first = jpatcher_monikerforobject(p, l);
    // A second dictionary for the same cord: the comparison below must look at content, as the two
    // pointers differ.
    t_dictionary* later = jpatcher_monikerforobject(p, l);
    t_dictionary* boxm = jpatcher_monikerforobject(p, osc);
    t_dictionary* patcherm = jpatcher_monikerforobject(p, p);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(jpatcher_comparemonikers(p, first, later), 1);
    EXPECT_EQ(jpatcher_comparemonikers(p, first, boxm), 0);
    EXPECT_EQ(jpatcher_comparemonikers(p, boxm, first), 0);
    EXPECT_EQ(jpatcher_comparemonikers(p, first, nullptr), 0);
    EXPECT_EQ(jpatcher_comparemonikers(p, patcherm, patcherm), 1);  // the same pointer

    EXPECT_EQ(jpatcher_objectformoniker(p, first), l);
    EXPECT_EQ(jpatcher_objectformoniker(p, boxm), osc);
    EXPECT_EQ(jpatcher_objectformoniker(p, patcherm), p);
    EXPECT_EQ(jpatcher_objectformoniker(p, osc), osc);  // not a dictionary: itself

    atom x, y;
    atom_setobj(&x, boxm);
    atom_setsym(&y, osc->b.b_id);
    EXPECT_EQ(jpatcher_compareboxatoms(p, &x, &x), 1);
    // Both atoms stand for osc, one as a moniker and one as an id, yet atoms of different kinds
    // never compare equal here.
    EXPECT_EQ(jpatcher_compareboxatoms(p, &x, &y), 0);
    EXPECT_EQ(jpatcher_compareboxatoms(p, &y, &y), 1);

    object_free(l);
    EXPECT_EQ(jpatcher_objectformoniker(p, first), nullptr);  // the moniker outlives the cord
    // Each moniker is a dictionary the caller owns.
    for (t_dictionary* d : {first, later, boxm, patcherm})
        object_free(d);
}

TEST_F(NamesTest, UniqueNamesAndTheBoxOfAnObject)
{
    EXPECT_EQ(jpatcher_uniqueboxname(p, sym("free")), sym("free"));
    // The number starts at 1 and rises until the name is unused: with "osc[1]" also taken, the
    // next answer is "osc[2]".
    EXPECT_EQ(jpatcher_uniqueboxname(p, sym("osc")), sym("osc[1]"));
    named("osc[1]");
    EXPECT_EQ(jpatcher_uniqueboxname(p, sym("osc")), sym("osc[2]"));
    const std::string longname(3000, 'q');
    named(longname.c_str());
    EXPECT_EQ(jpatcher_uniqueboxname(p, sym(longname.c_str())), sym((longname + "[1]").c_str()));
    // Past the symbol table's length limit the number still comes out (it looped for ever).
    const std::string huge(40000, 'h');
    named(huge.c_str());
    const std::string numbered = jpatcher_uniqueboxname(p, sym(huge.c_str()))->name;
    // Just the ending is compared, because the text before it may be cut short at this length.
    EXPECT_EQ(numbered.substr(numbered.size() - 3), "[1]");

    EXPECT_EQ(jpatcher_getjboxfromobj(p, osc), &osc->b);
    EXPECT_EQ(jpatcher_getjboxfromobj(p, p), nullptr);
}

TEST_F(NamesTest, NameChangesOnlyWhileAPasteKeepsAMap)
{
    // Starts from a patcher without a map; the pointer is cleared because the calls below must see
    // that there is none.
    if (p->namechanges) {
        object_free(p->namechanges);
        p->namechanges = nullptr;
    }
    // Without a map the call still reports success but records nothing, so the id comes back
    // unchanged.
    EXPECT_EQ(jpatcher_appendnamechange(p, sym("obj-1"), sym("obj-7")), 0);
    EXPECT_EQ(jpatcher_getnamechange(p, sym("obj-1")), sym("obj-1"));
    p->namechanges = dictionary_new();
    jpatcher_appendnamechange(p, sym("obj-1"), sym("obj-7"));
    EXPECT_EQ(jpatcher_getnamechange(p, sym("obj-1")), sym("obj-7"));
    EXPECT_EQ(jpatcher_getnamechange(p, sym("obj-2")), sym("obj-2"));
}

}  // namespace
}  // namespace kiv::test
