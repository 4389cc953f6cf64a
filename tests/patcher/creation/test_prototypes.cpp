// Class prototypes and the defaults they give new box dictionaries.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jconvert.h"
#include "kiv/sysmem.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

// An object that refuses to be cloned.
struct stubborn {
    // The header has to be the first member, because the tests cast between stubborn* and object*.
    object ob;
};

// Registered as the class's "object_clone" method, so a request to clone a stubborn yields null.
// NonClonableValuesAreReported depends on that null to reach the error path of the defaults copy.
void* stubborn_clone(stubborn*)
{
    return nullptr;
}

// Builds two classes anew before each test: c, a box class whose attributes carry different kinds
// of default, and sc, whose objects cannot be cloned. The tests append values straight into the
// prototype of c, so they count on starting from classes made in SetUp.
class Prototypes : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        using kiv::objects::as_method;
        c = class_new("protobox", nullptr, nullptr, sizeof(tbox), nullptr, 0);
        jbox_initclass(c, 0);
        // The three attributes cover the three ways a default can be given: "knob" has a literal
        // value (7), "shade" names its default ("bluish"), and "plain" has none and so must leave
        // no key in the prototype.
        class_addattr(c, attribute_new("knob", sym("long"), 0, nullptr, nullptr));
        class_attr_addattr_parse(c, "knob", "default", sym("long"), 0, "7");
        class_addattr(c, attribute_new("shade", sym("symbol"), 0, nullptr, nullptr));
        class_attr_addattr_parse(c, "shade", "defaultname", sym("symbol"), 0, "bluish");
        class_addattr(c, attribute_new("plain", sym("long"), 0, nullptr, nullptr));
        class_register(sym("box"), c);
        sc = class_new("stubborn", nullptr, nullptr, sizeof(stubborn), nullptr, 0);
        class_addmethod(sc, as_method(&stubborn_clone), "object_clone", atomtype_cant, 0);
        class_register(sym("nobox"), sc);
    }
    kivclass* c = nullptr;
    kivclass* sc = nullptr;
};

TEST_F(Prototypes, DefaultsFillOnlyMissingKeys)
{
    // A failure here ends the test, since everything below reads the prototype this call fills.
    ASSERT_EQ(class_buildprototype(c), 0);
    t_dictionary* proto = dictionary_prototypefromclass(c);
    t_atom_long knob = 0;
    EXPECT_EQ(dictionary_getlong(proto, sym("knob"), &knob), 0);
    EXPECT_EQ(knob, 7);
    symbol* shade = nullptr;
    EXPECT_EQ(dictionary_getsym(proto, sym("shade"), &shade), 0);
    EXPECT_EQ(shade, sym("bluish"));
    EXPECT_FALSE(dictionary_hasentry(proto, sym("plain")));

    // An object value of the prototype is cloned, never shared.
    t_dictionary* inner = dictionary_sprintf("@depth 2");
    // The test keeps inner only to compare addresses later. The dictionary now sits in the
    // prototype and is not freed here.
    dictionary_appenddictionary(proto, sym("nested"), reinterpret_cast<object*>(inner));

    // The box brings its own knob, so the copy must leave 99 in place and not write the
    // prototype's 7. It lacks shade and nested, so both must arrive from the prototype.
    t_dictionary* d = dictionary_sprintf("@kivclass protobox @knob 99");
    ASSERT_EQ(dictionary_copyunique_defaults(d, c), 0);
    EXPECT_EQ(dictionary_getlong(d, sym("knob"), &knob), 0);
    EXPECT_EQ(knob, 99);
    EXPECT_EQ(dictionary_getsym(d, sym("shade"), &shade), 0);
    EXPECT_EQ(shade, sym("bluish"));
    object* copy = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, sym("nested"), &copy), 0);
    ASSERT_NE(copy, nullptr);
    // A different address shows that nested was cloned, and the depth of 2 read below shows that
    // its content came along.
    EXPECT_NE(copy, reinterpret_cast<object*>(inner));
    t_atom_long depth = 0;
    EXPECT_EQ(dictionary_getlong(reinterpret_cast<t_dictionary*>(copy), sym("depth"), &depth), 0);
    EXPECT_EQ(depth, 2);
    // Freeing the box must leave the prototype intact, because class_cloneprototype reads it next.
    object_free(d);

    // The clone is a separate dictionary that the caller frees, unlike proto, which the test
    // leaves to the class.
    t_dictionary* clone = class_cloneprototype(c);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, proto);
    EXPECT_TRUE(dictionary_hasentry(clone, sym("knob")));
    object_free(clone);
}

// The defaults copy spelled out attribute by attribute with the public calls: the result the
// copy must keep giving.
void protoref_copy(t_dictionary* d, kivclass* c, bool modern)
{
    // Walks the prototype's keys in order and picks one source for each key: the box's own value,
    // then the legacy default unless modern is set, then the prototype's value. A legacy default
    // is therefore looked up only for a key that the prototype holds.
    t_dictionary* proto = dictionary_prototypefromclass(c);
    long n = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(proto, &n, &keys);
    for (long i = 0; i < n; ++i) {
        symbol* key = keys[i];
        if (dictionary_hasentry(d, key))
            continue;
        // A box that states its place in another form must not also get the default rectangle.
        // With "@patching_position 1 2", for example, patching_rect is skipped although the box
        // has no such key.
        if (key == sym("patching_rect") && (dictionary_hasentry(d, sym("rect")) ||
                                            dictionary_hasentry(d, sym("patching_position")) ||
                                            dictionary_hasentry(d, sym("patching_size"))))
            continue;
        if (!modern) {
            // Count and pointer start empty so that the call supplies the memory, which is
            // released below with sysmem_freeptr.
            long ac = 0;
            atom* av = nullptr;
            // An attribute without a legacy default falls through to the prototype's value. So
            // does one whose value has no atoms, but its memory is still freed first.
            if (class_attr_attr_getvalueof(c, key, sym("legacydefault"), &ac, &av) == 0 && av) {
                // A single atom is stored as a plain value and several as an array. The legacy
                // width of 9 becomes one long, while the legacy shade "0.5 0.5 0.5 1." becomes an
                // array of four.
                if (ac > 0)
                    ac == 1 ? dictionary_appendatom(d, key, av) : dictionary_appendatoms(d, key, ac, av);
                sysmem_freeptr(av);
                // The legacy value has been written, so the prototype's value must not replace it:
                // width stays 9 and does not turn into 3.
                if (ac > 0)
                    continue;
            }
        }
        atom a;
        dictionary_getatom(proto, key, &a);
        // Stays null for numbers and symbols, and also for an object atom that holds no object.
        // These all take the last branch, which copies the atom as it is.
        void* o = atom_gettype(&a) == atomtype_object ? atom_getobj(&a) : nullptr;
        if (o && object_classname(o) == sym("atomarray")) {
            // These atoms still belong to the prototype's array, so they are not freed here,
            // unlike the legacy atoms above. The clone flag is what keeps objects inside the array
            // from being shared with the box.
            long ac = 0;
            atom* av = nullptr;
            atomarray_getatoms(static_cast<t_atomarray*>(o), &ac, &av);
            dictionary_appendatoms_flags(d, key, ac, av, DICTIONARY_FLAG_CLONE);
        } else if (o) {
            // Only the local atom is pointed at the clone; the prototype's entry keeps the
            // original object.
            atom_setobj(&a, object_clone(o));
            dictionary_appendatom(d, key, &a);
        } else {
            dictionary_appendatom(d, key, &a);
        }
    }
    dictionary_freekeys(proto, n, keys);
}

// One atom as text; an object by its class, and "shared" when the prototype holds the same one.
std::string protoref_atom(const atom& a, const std::set<void*>& theirs)
{
    char buf[64];
    switch (atom_gettype(&a)) {
    // The leading letter keeps the types apart: a long 1 reads "l1" and a float 1 reads "f1", so a
    // copy that changed the type would not compare equal.
    case atomtype_long:
        return "l" + std::to_string(atom_getlong(&a));
    case atomtype_float:
        // Seventeen significant digits tell any two different finite doubles apart, so a rounded
        // copy shows up as a difference. The longest such text fits easily in the 64 bytes of buf.
        std::snprintf(buf, sizeof buf, "f%.17g", atom_getfloat(&a));
        return buf;
    case atomtype_symbol:
        return std::string("s") + atom_getsym(&a)->name;
    case atomtype_object: {
        void* o = atom_getobj(&a);
        // Has to come before the class name is asked for, as there is no object to ask.
        if (!o)
            return "null";
        // The address is left out of the text because two correct clones have different addresses.
        // Only membership in theirs, the prototype's own objects, is recorded.
        return std::string("o:") + object_classname(o)->name + (theirs.count(o) ? ":shared" : "");
    }
    default:
        return "t" + std::to_string(atom_gettype(&a));
    }
}

// The objects a dictionary holds, its arrays' atoms included.
std::set<void*> protoref_objects(t_dictionary* d)
{
    // Collects by address one level deep: the values themselves and the object atoms inside
    // arrays. The entries of a nested dictionary are not followed.
    std::set<void*> out;
    long n = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i) {
        atom a;
        dictionary_getatom(d, keys[i], &a);
        void* o = atom_gettype(&a) == atomtype_object ? atom_getobj(&a) : nullptr;
        // Adds null for each value that is not an object; the single erase after the loop removes
        // it again.
        out.insert(o);
        if (o && object_classname(o) == sym("atomarray")) {
            long ac = 0;
            atom* av = nullptr;
            atomarray_getatoms(static_cast<t_atomarray*>(o), &ac, &av);
            for (long j = 0; j < ac; ++j)
                if (atom_gettype(av + j) == atomtype_object)
                    out.insert(atom_getobj(av + j));
        }
    }
    dictionary_freekeys(d, n, keys);
    out.erase(nullptr);
    return out;
}

// Keys in order, each with its value's kind and atoms.
std::string protoref_describe(t_dictionary* d, const std::set<void*>& theirs)
{
    // Gives a text such as "knob=l7; shade=sbluish; ". Key order is part of it, so a copy that
    // adds the same values in another order fails the comparison. Arrays are spelled out atom by
    // atom, but a nested dictionary appears only by its class.
    std::string out;
    long n = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i) {
        atom a;
        dictionary_getatom(d, keys[i], &a);
        out += std::string(keys[i]->name) + "=" + protoref_atom(a, theirs);
        void* o = atom_gettype(&a) == atomtype_object ? atom_getobj(&a) : nullptr;
        if (o && object_classname(o) == sym("atomarray")) {
            long ac = 0;
            atom* av = nullptr;
            atomarray_getatoms(static_cast<t_atomarray*>(o), &ac, &av);
            out += "[";
            for (long j = 0; j < ac; ++j)
                out += " " + protoref_atom(av[j], theirs);
            out += " ]";
        }
        out += "; ";
    }
    dictionary_freekeys(d, n, keys);
    return out;
}

// For each case, two dictionaries are made from the same box text. One is filled by
// dictionary_copyunique_defaults and the other by protoref_copy, and their descriptions must
// match.
TEST_F(Prototypes, CopiedDefaultsEqualTheAttributeByAttributeCopy)
{
    // A box class with legacy defaults beside its defaults, and a patching rectangle.
    kivclass* lc = class_new("protolegacy", nullptr, nullptr, sizeof(tbox), nullptr, 0);
    jbox_initclass(lc, JBOX_COLOR);
    class_addattr(lc, attribute_new("shade", sym("float64"), 0, nullptr, nullptr));
    class_attr_addattr_parse(lc, "shade", "default", sym("float64"), 0, "1. 1. 1. 1.");
    class_attr_addattr_parse(lc, "shade", "legacydefault", sym("float64"), 0, "0.5 0.5 0.5 1.");
    // Default and legacy default differ (3 and 9), so the result tells which of the two was used.
    class_addattr(lc, attribute_new("width", sym("long"), 0, nullptr, nullptr));
    class_attr_addattr_parse(lc, "width", "default", sym("long"), 0, "3");
    class_attr_addattr_parse(lc, "width", "legacydefault", sym("long"), 0, "9");
    // Has a legacy default but no ordinary one, a combination the two copies must also agree on.
    class_addattr(lc, attribute_new("ghost", sym("long"), 0, nullptr, nullptr));
    class_attr_addattr_parse(lc, "ghost", "legacydefault", sym("long"), 0, "1");
    class_register(sym("box"), lc);
    ASSERT_EQ(class_buildprototype(c), 0);
    ASSERT_EQ(class_buildprototype(lc), 0);
    t_dictionary* lproto = dictionary_prototypefromclass(lc);
    // The vector is a temporary that lives until the end of this statement, so its data is valid
    // only during the call.
    dictionary_appendatoms(lproto, sym("patching_rect"), 4, std::vector<atom>(4, atom{}).data());
    // Values of the prototype that are objects: a dictionary, and an array holding one.
    dictionary_appenddictionary(lproto, sym("nested"), reinterpret_cast<object*>(dictionary_sprintf("@depth 2")));
    // A number next to a dictionary, so that the copy has to clone one atom of the array and carry
    // the other over.
    atom held[2];
    atom_setlong(held, 5);
    atom_setobj(held + 1, dictionary_sprintf("@inner 1"));
    dictionary_appendatoms(lproto, sym("holder"), 2, held);

    t_dictionary* legacy_load = dictionary_new();
    dictionary_appenddictionary(legacy_load, sym("appversion"), reinterpret_cast<object*>(dictionary_new()));
    t_dictionary* modern_load = dictionary_new();
    ASSERT_EQ(jpatcher_appendappversiontodictionary(modern_load), 0);

    // An empty function converts to false, which limits the cases using it to one round.
    const std::function<void()> none;
    struct Case {
        const char* name;
        kivclass* cls;
        t_dictionary* load;
        const char* box;
        std::function<void()> between;  // changes the class between two boxes
    };
    // The order of the rows matters, because changes made by between stay in the class. After
    // "legacy default changed", width has a legacy default of 12, and the next row starts from
    // there. New rows that expect the initial defaults belong before these.
    const Case cases[] = {
        {"plain class, no load", c, nullptr, "@kivclass protobox", none},
        {"plain class, legacy load, a key given", c, legacy_load, "@kivclass protobox @knob 99", none},
        {"legacy class, no load", lc, nullptr, "@kivclass protolegacy", none},
        {"legacy class, modern load", lc, modern_load, "@kivclass protolegacy", none},
        {"legacy class, legacy load", lc, legacy_load, "@kivclass protolegacy", none},
        {"legacy class, legacy load, keys given", lc, legacy_load, "@width 4 @shade 0 0 0 0", none},
        {"rectangle given another way", lc, legacy_load, "@patching_position 1 2", none},
        {"legacy default changed", lc, legacy_load, "@kivclass protolegacy",
         [lc] { class_attr_addattr_parse(lc, "width", "legacydefault", sym("long"), 0, "12"); }},
        {"legacy default removed", lc, legacy_load, "@kivclass protolegacy",
         [lc] { class_attr_addattr_parse(lc, "width", "legacydefault", sym("long"), 0, ""); }},
        {"prototype value changed", c, legacy_load, "@kivclass protobox",
         [this] { dictionary_appendlong(dictionary_prototypefromclass(c), sym("knob"), 8); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The load is bound before modern is computed and stays bound during both copies, so all
        // three see the same load. It is unbound at the end of each case.
        sym("#PD")->binding = reinterpret_cast<object*>(k.load);
        const bool modern = jpatcher_dictionary_modernui(nullptr) != 0;
        // The second round repeats the copy after the class has changed, so a result kept from the
        // first box would be noticed.
        for (int round = 0; round < 2; ++round) {
            if (round == 1 && !k.between)
                break;
            if (round == 1)
                k.between();
            // Gathered after between has run and before the copies are made, so it holds the
            // objects the prototype has at that moment.
            const std::set<void*> theirs = protoref_objects(dictionary_prototypefromclass(k.cls));
            t_dictionary* copied = dictionary_sprintf("%s", k.box);
            t_dictionary* expected = dictionary_sprintf("%s", k.box);
            ASSERT_EQ(dictionary_copyunique_defaults(copied, k.cls), 0);
            protoref_copy(expected, k.cls, modern);
            const std::string want = protoref_describe(expected, theirs);
            EXPECT_EQ(protoref_describe(copied, theirs), want) << "box " << round;
            // Checks the expected text itself for shared objects. Together with the equality
            // above, it shows that neither copy holds an object of the prototype.
            EXPECT_EQ(want.find(":shared"), std::string::npos);
            object_free(copied);
            object_free(expected);
        }
        sym("#PD")->binding = nullptr;
    }
    object_free(legacy_load);
    object_free(modern_load);
}

// A prototype value that cannot be cloned must leave a console message and a key with a null
// object, not the prototype's own object.
TEST_F(Prototypes, NonClonableValuesAreReported)
{
    t_dictionary* proto = dictionary_prototypefromclass(c);
    auto x = static_cast<stubborn*>(object_alloc(sc));
    dictionary_appendobject(proto, sym("thing"), reinterpret_cast<object*>(x));
    t_dictionary* d = dictionary_new();
    dictionary_copyunique_defaults(d, c);
    EXPECT_TRUE(console.posted("dictionary_copyunique_defaults_cb: non-clonable entity for key thing; class is stubborn"));
    // Starts as a non-null dummy address, so the null found afterwards must have been written by
    // dictionary_getobject.
    object* stored = reinterpret_cast<object*>(1);
    EXPECT_EQ(dictionary_getobject(d, sym("thing"), &stored), 0);
    EXPECT_EQ(stored, nullptr);
    object_free(d);
}

}  // namespace
}  // namespace kiv::test
