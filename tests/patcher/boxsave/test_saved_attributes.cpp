// Saved box attributes: defaults and imprint, frozen values, instance and placeholder
// attributes, loading them back, and the legacy-default fill.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/attrargs.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/jboxsave.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

// Each test saves a box with saved(), then reads the resulting dictionary back by key. The
// dictionaries stay alive in entries until TearDown, so a test can hold pointers into one while it
// makes another.
class SavedAttributes : public BoxTest {
protected:
    // Gives a new dictionary per call, so saving the same box twice never mixes old keys with new
    // ones. The fixture owns the result and a test must not free it.
    t_dictionary* saved(tbox* b)
    {
        t_dictionary* d = dictionary_new();
        jbox_appendtodictionary(&b->b, d);
        entries.push_back(d);
        return d;
    }
    // Turns an entry into text so that value and atom type are compared together: a float 7 reads
    // "7." while an integer 42 reads "42". A missing key gives an empty vector rather than a
    // failure.
    static std::vector<std::string> atoms_of(t_dictionary* d, const char* key)
    {
        long ac = 0;
        atom* av = nullptr;
        std::vector<std::string> out;
        if (dictionary_getatoms(d, sym(key), &ac, &av) != 0)
            return out;
        for (long i = 0; i < ac; ++i) {
            // A null text with size 0 makes atom_gettext allocate the buffer, so it has to be
            // reset for each atom and freed once the string is copied.
            char* text = nullptr;
            t_atom_long size = 0;
            atom_gettext(1, av + i, &size, &text, 0);
            out.push_back(text ? text : "");
            sysmem_freeptr(text);
        }
        return out;
    }
    void TearDown() override
    {
        // The dictionaries go first, while whatever the base fixture set up still exists.
        for (t_dictionary* d : entries)
            object_free(d);
        BoxTest::TearDown();
    }
    // Dictionaries the fixture must free. Whatever is pushed here must not be freed by the test as
    // well.
    std::vector<t_dictionary*> entries;
};

// An attribute at its default is written only when the patcher's imprint is on; one that differs
// from its default is written even with imprint off.
TEST_F(SavedAttributes, DefaultsAreLeftOutUnlessImprint)
{
    struct Case {
        char hidden;
        char imprint;
        bool written;
    };
    const Case cases[] = {{0, 0, false}, {0, 1, true}, {1, 0, true}};
    for (const Case& k : cases) {
        // std::to_string promotes the char to int, so the trace shows 0 or 1 and not a control
        // character.
        SCOPED_TRACE(std::to_string(k.hidden) + " imprint " + std::to_string(k.imprint));
        // The patcher is shared by all rounds, so imprint is set in each one, which also turns it
        // back off for the third case.
        object_attr_setchar(p, sym("imprint"), k.imprint);
        tbox* b = box({});
        object_attr_setchar(b, sym("hidden"), k.hidden);
        t_dictionary* d = saved(b);
        EXPECT_EQ(dictionary_hasentry(d, sym("hidden")) != 0, k.written);
        // A key expected in every case shows that the save really ran, so that a missing "hidden"
        // means it was left out on purpose.
        EXPECT_TRUE(dictionary_hasentry(d, sym("patching_rect")));
    }
}

// Both halves check that a frozen colour is saved from its stored freeze value and not from what
// the box shows now. They differ in whether the name also goes into "frozen_box_attributes".
TEST_F(SavedAttributes, FrozenAttributesSaveTheirFreezeValue)
{
    // Substituted from an abstraction argument: saved in its "#1" form, not listed.
    tbox* substituted = box({});
    atom one;
    atom_setlong(&one, 1);
    // Mixes a symbol with three floats, which a plain colour value could not hold; the freeze
    // value therefore has to be kept as untyped atoms.
    std::vector<atom> unsubstituted(4);
    atom_setsym(&unsubstituted[0], sym("#1"));
    for (int i = 1; i < 4; ++i)
        atom_setfloat(&unsubstituted[static_cast<size_t>(i)], 1);
    object_attr_addattr_atoms(substituted, sym("color"), sym("frozen"), sym("char"), 0, 1, &one);
    // The autofrozen mark is what separates this box from the user-frozen one below: the value is
    // still saved, but the attribute's name is not listed.
    object_attr_addattr_atoms(substituted, sym("color"), sym("autofrozen"), sym("char"), 0, 1, &one);
    object_attr_addattr_atoms(substituted, sym("color"), sym("freezevalue"), sym("atom"), 0, 4, unsubstituted.data());
    t_dictionary* d = saved(substituted);
    EXPECT_EQ(atoms_of(d, "color"), (std::vector<std::string>{"#1", "1.", "1.", "1."}));
    EXPECT_FALSE(dictionary_hasentry(d, sym("frozen_box_attributes")));

    // Frozen by the user: the value at freezing time, listed by name.
    tbox* user = box({});
    auto red = numbers({1, 0, 0, 1});
    object_attr_setvalueof(user, sym("color"), 4, red.data());
    // Freezing takes a copy of red. The later change to blue alters the live colour only, so the
    // save still gives 1 0 0 1.
    ASSERT_EQ(object_attr_freeze(user, sym("color"), 1), 0);
    auto blue = numbers({0, 0, 1, 1});
    object_attr_setvalueof(user, sym("color"), 4, blue.data());
    d = saved(user);
    EXPECT_EQ(atoms_of(d, "color"), (std::vector<std::string>{"1.", "0.", "0.", "1."}));
    EXPECT_EQ(atoms_of(d, "frozen_box_attributes"), (std::vector<std::string>{"color"}));
    // Only that box froze its colour.
    EXPECT_EQ(object_attr_attr_getlong(box({}), sym("color"), sym("frozen")), 0);
}

// An attribute added to a single box at run time is not saved by default. Marked "instanceattr" it
// goes into the nested "instance_attributes" dictionary; marked "bogus" it goes to the top level,
// and then only while the box itself has b_bogus set.
TEST_F(SavedAttributes, RuntimeAttributesAsInstanceOrPlaceholderEntries)
{
    struct Case {
        const char* attrattr;  // on the run-time attribute "extra"
        char bogus;
        bool instance_entry;
        bool top_level_entry;
    };
    const Case cases[] = {
        {nullptr, 0, false, false},
        {"instanceattr", 0, true, false},
        {"bogus", 0, false, false},
        {"bogus", 1, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.attrattr ? k.attrattr : "none") + " bogus " + std::to_string(k.bogus));
        tbox* b = box({});
        // numbers() makes float atoms, which is why the saved value is expected as "7." and not
        // "7".
        auto value = numbers({7});
        ASSERT_EQ(object_addattr_atoms(b, sym("extra"), sym("atom"), 0, 1, value.data()), 0);
        atom one;
        atom_setlong(&one, 1);
        if (k.attrattr)
            object_attr_addattr_atoms(b, sym("extra"), sym(k.attrattr), sym("long"), 0, 1, &one);
        b->b.b_bogus = k.bogus;
        t_dictionary* d = saved(b);
        // Points into d, which keeps ownership, so it is not freed here.
        object* instance = nullptr;
        const bool has_instance = dictionary_getdictionary(d, sym("instance_attributes"), &instance) == 0;
        EXPECT_EQ(has_instance, k.instance_entry);
        if (has_instance) {
            EXPECT_EQ(atoms_of(reinterpret_cast<t_dictionary*>(instance), "extra"), (std::vector<std::string>{"7."}));
        }
        EXPECT_EQ(dictionary_hasentry(d, sym("extra")) != 0, k.top_level_entry);
        // Cleared once the save has been checked, so that teardown meets an ordinary box.
        b->b.b_bogus = 0;
    }
}

// A round trip: an entry is built by hand, a box is made from it, and saving that box must give
// the same colour, frozen list and instance attribute.
TEST_F(SavedAttributes, LoadingRestoresInstanceAndFrozenAttributes)
{
    t_dictionary* entry = dictionary_new();
    entries.push_back(entry);
    auto rect = numbers({10, 10, 100, 22});
    dictionary_appendatoms(entry, sym("patching_rect"), 4, rect.data());
    auto green = numbers({0, 1, 0, 1});
    dictionary_appendatoms(entry, sym("color"), 4, green.data());
    atom name;
    atom_setsym(&name, sym("color"));
    dictionary_appendatoms(entry, sym("frozen_box_attributes"), 1, &name);
    // Appending this dictionary to entry hands it over, so only entry is put on the fixture's
    // list.
    t_dictionary* instance = dictionary_new();
    dictionary_appendlong(instance, sym("extra"), 42);
    dictionary_appenddictionary(entry, sym("instance_attributes"), reinterpret_cast<object*>(instance));
    // The box constructor takes the patcher first and the saved entry second.
    atom av[2];
    atom_setobj(av, p);
    atom_setobj(av + 1, entry);
    auto b = static_cast<tbox*>(object_new_typed(sym("box"), sym("tbox"), 2, av));
    ASSERT_NE(b, nullptr);
    // Nothing freezes the colour directly: the mark can only come from its name in
    // "frozen_box_attributes". In the same way, "extra" gets its "instanceattr" mark from being in
    // the nested dictionary.
    EXPECT_EQ(object_attr_attr_getlong(b, sym("color"), sym("frozen")), 1);
    EXPECT_EQ(object_attr_attr_getlong(b, sym("extra"), sym("instanceattr")), 1);
    EXPECT_EQ(object_attr_getlong(b, sym("extra")), 42);

    t_dictionary* d = saved(b);
    EXPECT_EQ(atoms_of(d, "color"), (std::vector<std::string>{"0.", "1.", "0.", "1."}));
    EXPECT_EQ(atoms_of(d, "frozen_box_attributes"), (std::vector<std::string>{"color"}));
    object* again = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, sym("instance_attributes"), &again), 0);
    // The value went in as an integer and must come back as one, hence "42" without a decimal
    // point.
    EXPECT_EQ(atoms_of(reinterpret_cast<t_dictionary*>(again), "extra"), (std::vector<std::string>{"42"}));
}

// Not every loaded instance entry becomes an attribute. A string is added; a nested dictionary is
// not, as it would die with the entry; and a key the box already has as an attribute is not, or it
// would hide the real one.
TEST_F(SavedAttributes, LoadedInstanceEntriesNeitherShadowNorBorrow)
{
    struct Case {
        const char* key;
        const char* value;  // "string", "dictionary" or "rect"
        bool added;
        std::vector<std::string> saved;  // the key's entry in the saved "instance_attributes"
    };
    const Case cases[] = {
        {"label", "string", true, {"foo"}},
        {"nested", "dictionary", false, {}},
        {"patching_rect", "rect", false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        t_dictionary* entry = dictionary_new();
        auto rect = numbers({10, 10, 100, 22});
        dictionary_appendatoms(entry, sym("patching_rect"), 4, rect.data());
        t_dictionary* instance = dictionary_new();
        const std::string kind = k.value;
        if (kind == "string") {
            dictionary_appendstring(instance, sym(k.key), "foo");
        } else if (kind == "dictionary") {
            t_dictionary* inner = dictionary_new();
            dictionary_appendlong(inner, sym("n"), 1);
            dictionary_appenddictionary(instance, sym(k.key), reinterpret_cast<object*>(inner));
        } else {
            // These numbers differ from both the entry's own rectangle and the later move, so a
            // value taken from the wrong place would show up in the check.
            auto other = numbers({1, 2, 3, 4});
            dictionary_appendatoms(instance, sym(k.key), 4, other.data());
        }
        dictionary_appenddictionary(entry, sym("instance_attributes"), reinterpret_cast<object*>(instance));
        atom av[2];
        atom_setobj(av, p);
        atom_setobj(av + 1, entry);
        auto b = static_cast<tbox*>(object_new_typed(sym("box"), sym("tbox"), 2, av));
        // The loader frees the entry once the box is made.
        object_free(entry);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(object_attr_attr_getlong(b, sym(k.key), sym("instanceattr")) != 0, k.added);
        // Moving the box after loading proves that the saved rectangle comes from the live
        // attribute, not from a leftover instance copy.
        auto moved = numbers({50, 60, 200, 30});
        object_attr_setvalueof(b, sym("patching_rect"), 4, moved.data());

        t_dictionary* d = saved(b);
        EXPECT_EQ(atoms_of(d, "patching_rect"), (std::vector<std::string>{"50.", "60.", "200.", "30."}));
        object* again = nullptr;
        if (k.added) {
            ASSERT_EQ(dictionary_getdictionary(d, sym("instance_attributes"), &again), 0);
            // The entry is already freed at this point, so reading "foo" back shows that the box
            // holds its own value.
            EXPECT_EQ(atoms_of(reinterpret_cast<t_dictionary*>(again), k.key), k.saved);
        } else {
            // When nothing was added, the save leaves out the whole nested dictionary instead of
            // writing an empty one.
            EXPECT_NE(dictionary_getdictionary(d, sym("instance_attributes"), &again), 0);
        }
    }
}

// A legacy default is filled in when the file being loaded has modernui 0 or no "appversion" at
// all. With no load in progress nothing is filled.
TEST_F(SavedAttributes, LegacyDefaultsFillOnlyOlderFiles)
{
    kivclass* c = tbox_class("legacybox");
    class_attr_addattr_parse(c, "color", "legacydefault", gensym("float64"), 0, "0.5 0.5 0.5 1.");
    class_attr_addattr_parse(c, "hidden", "legacydefault", gensym("long"), 0, "0");
    t_hashtab* table = hashtab_new(0);
    // Redirects the legacy default of "color" to the key "bgcolor", which is why the checks look
    // there. "hidden" has no such mapping.
    hashtab_storesym(table, sym("color"), sym("bgcolor"));
    class_extra_store(c, sym("legacydefaults"), table);
    Spec s;
    s.cls = "legacybox";
    tbox* b = box(s);

    struct Case {
        const char* appversion;  // "none": no "appversion"; null: no load in progress
        t_atom_long modernui;
        t_atom_long flags;
        const char* key;  // a key already in the entry
        bool filled;
    };
    // With flags 1 an empty entry is filled. With flags 0 an empty entry is left alone, but one
    // that already holds "hidden", an attribute with a legacy default of its own, gets "bgcolor"
    // as well.
    const Case cases[] = {
        {"yes", 0, 1, nullptr, true},
        {"yes", 1, 1, nullptr, false},
        {"none", 0, 1, nullptr, true},
        {nullptr, 0, 1, nullptr, false},
        {"yes", 0, 0, nullptr, false},
        {"yes", 0, 0, "hidden", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.appversion ? k.appversion : "no load") + " " + std::to_string(k.modernui) + " " +
                     std::to_string(k.flags) + " " + (k.key ? k.key : ""));
        t_dictionary* file = dictionary_new();
        entries.push_back(file);
        if (k.appversion && std::string(k.appversion) == "yes") {
            t_dictionary* version = dictionary_new();
            dictionary_appendlong(version, sym("modernui"), k.modernui);
            dictionary_appenddictionary(file, sym("appversion"), reinterpret_cast<object*>(version));
        }
        // The load in progress is found through this symbol's binding, so each case sets it just
        // before the call and clears it right after, keeping one case's file from reaching the
        // next case or test.
        sym("#PD")->binding = k.appversion ? reinterpret_cast<object*>(file) : nullptr;
        t_dictionary* entry = dictionary_new();
        entries.push_back(entry);
        if (k.key)
            dictionary_appendlong(entry, sym(k.key), 0);
        jbox_processlegacydefaults(&b->b, entry, k.flags);
        sym("#PD")->binding = nullptr;
        EXPECT_EQ(dictionary_hasentry(entry, sym("bgcolor")) != 0, k.filled);
        if (k.filled) {
            EXPECT_EQ(atoms_of(entry, "bgcolor"), (std::vector<std::string>{"0.5", "0.5", "0.5", "1."}));
        }
    }
}

}  // namespace
}  // namespace kiv::test
