// Default values left out of saved dictionaries, and saved attribute-attributes.
#include "kiv/attrargs.h"
#include "kiv/jdefaults.h"
#include "kiv/jpatcher_hooks.h"
#include "patcher/support/patcher_layer.h"

namespace {

using namespace kiv::test;

// Each t_atom_long backs the attribute of the same name through its offset. obex has its own
// offset registered with the class, so the fields can be reordered as long as ob stays first.
struct thing {
    object ob;
    void* obex;
    t_atom_long zeta;
    t_atom_long alpha;
    t_atom_long Mid;
    t_atom_long plain;
    t_atom_long themed;
    t_atom_long styled;
    t_atom_long aliased;
};

// Attributes declared out of name order; "plain" has no default at all.
kivclass* thing_class()
{
    // Each call creates and registers a class again. A test that needs several objects of one
    // class must keep the returned pointer, as SavedAttributeAttributesOnlyWhenChanged does.
    kivclass* c = class_new("defaults_thing", nullptr, nullptr, sizeof(thing), nullptr, 0);
    class_obexoffset_set(c, offsetof(thing, obex));
    const struct {
        const char* name;
        std::ptrdiff_t offset;
    } attrs[] = {
        {"zeta", offsetof(thing, zeta)},     {"alpha", offsetof(thing, alpha)},   {"Mid", offsetof(thing, Mid)},
        {"plain", offsetof(thing, plain)},   {"themed", offsetof(thing, themed)}, {"styled", offsetof(thing, styled)},
        {"aliased", offsetof(thing, aliased)},
    };
    // All seven attributes get the "save" flag, "plain" included, so a missing key in a saved
    // dictionary comes from the default check and not from a missing flag.
    for (const auto& a : attrs) {
        class_addattr(c, attr_offset_new(a.name, sym("long"), 0, nullptr, nullptr, a.offset));
        class_attr_addattr_parse(c, a.name, "save", sym("long"), 0, "1");
    }
    for (const char* name : {"zeta", "alpha", "Mid"})
        class_attr_addattr_parse(c, name, "default", sym("long"), 0, "0");
    class_attr_addattr_parse(c, "themed", "defaultname", sym("symbol"), 0, "themed_default");
    // Ties "aliased" to "styled". fake_inherited answers 0 for the name "aliased" itself, so the
    // attribute can count as inherited only through this alias.
    class_attr_addattr_parse(c, "aliased", "stylealias", sym("symbol"), 0, "styled");
    // "zeta" keeps a label worth saving when changed on one object.
    class_attr_addattr_parse(c, "zeta", "attr_attr_save", sym("long"), 0, "1");
    class_attr_addattr_parse(c, "zeta", "label", sym("symbol"), 0, "Zeta");
    // The attribute is itself an object, and its label is in turn an attribute of it. The two
    // calls below therefore mark the label as saved and give it the default "Zeta", equal to the
    // label just set, so an untouched label is not written.
    void* zeta = class_attr_get(c, sym("zeta"));
    object_attr_addattr_parse(zeta, "label", "save", sym("long"), 0, "1");
    object_attr_addattr_parse(zeta, "label", "default", sym("symbol"), 0, "Zeta");
    class_register(sym("nobox"), c);
    return c;
}

// Style and theme services of the test: "styled" is inherited, "themed" matches its theme
// default while it is 5.
t_atom_long fake_inherited(void*, symbol* name)
{
    return name == sym("styled");
}

t_atom_long fake_compare(void* x, symbol* name)
{
    return object_attr_getlong(x, name) == 5;
}

// Copies the current hook table, replaces two entries and installs the result for the lifetime of
// the object. The destructor passes null to take the replacements out again.
struct FakeStyles {
    FakeStyles()
    {
        t_jpatcher_hooks h = *jpatcher_hooks();
        h.attr_isinherited = fake_inherited;
        h.defaults_comparevalue = fake_compare;
        jpatcher_sethooks(&h);
    }
    ~FakeStyles() { jpatcher_sethooks(nullptr); }
};

std::vector<std::string> keys(t_dictionary* d)
{
    long n = 0;
    symbol** k = nullptr;
    std::vector<std::string> out;
    dictionary_getkeys_ordered(d, &n, &k);
    for (long i = 0; i < n; ++i)
        out.push_back(k[i]->name);
    // Frees the key list only if one was handed out. The names were copied into strings before
    // this, so the result does not depend on it.
    if (k)
        dictionary_freekeys(d, n, k);
    return out;
}

TEST(DefaultAttributes, DefaultTest)
{
    PatcherLayer layer;
    // Declared after layer, so it is destroyed first and the hooks are reset while the layer still
    // exists.
    FakeStyles styles;
    auto x = static_cast<thing*>(object_alloc(thing_class()));
    // An expected 1 means the value counts as default. For "themed" the hook decides: 5 == 5 gives
    // 1, and 0 == 5 gives 0. "styled" and "aliased" hold 9 and still count as default, because
    // inheritance outweighs the value.
    struct {
        const char* attr;
        t_atom_long value;
        t_atom_long expected;
    } const cases[] = {
        {"zeta", 0, 1},     {"zeta", 3, 0},      // against "default"
        {"plain", 0, 0},                         // no default: always written
        {"themed", 5, 1},   {"themed", 0, 0},    // the theme's answer
        {"styled", 9, 1},                        // inherited from a style
        {"aliased", 9, 1},                       // its style alias is inherited
        {"missing", 0, 0},
    };
    for (const auto& c : cases) {
        object_attr_setlong(x, sym(c.attr), c.value);
        EXPECT_EQ(object_isdefaultattribute(x, sym(c.attr)), c.expected) << c.attr << " = " << c.value;
    }
    object_free(x);
}

TEST(DefaultAttributes, FlaggedAttributesAreWrittenSortedWithoutDefaults)
{
    PatcherLayer layer;
    // FakeStyles is not installed in this test, which is why "styled" and "aliased" appear among
    // the written keys.
    auto x = static_cast<thing*>(object_alloc(thing_class()));
    x->zeta = 1;
    x->Mid = 2;
    x->plain = 0;
    t_dictionary* d = dictionary_new();
    // Writes the attributes flagged "save" into a sub-dictionary under "saved". In byte order
    // capitals precede small letters, so "Mid" comes before "aliased".
    object_appendobjectattributes(x, d, sym("save"), 0, sym("saved"));
    object* saved = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, sym("saved"), &saved), 0);
    // Byte order; "alpha" is at its default; "themed" has no theme service to match.
    EXPECT_EQ(keys(reinterpret_cast<t_dictionary*>(saved)),
              (std::vector<std::string>{"Mid", "aliased", "plain", "styled", "themed", "zeta"}));
    // A flag no attribute carries writes nothing.
    object_appendobjectattributes(x, d, sym("nosuchflag"), 0, sym("other"));
    // Not even an empty sub-dictionary may be left behind.
    EXPECT_FALSE(dictionary_hasentry(d, sym("other")));
    object_free(d);
    object_free(x);
}

TEST(DefaultAttributes, SavedAttributeAttributesOnlyWhenChanged)
{
    PatcherLayer layer;
    kivclass* c = thing_class();
    auto unchanged = static_cast<thing*>(object_alloc(c));
    t_dictionary* d = dictionary_new();
    // The label still equals its default "Zeta", so the key itself must be absent.
    object_append_saved_attr_attributes(unchanged, d);
    EXPECT_FALSE(dictionary_hasentry(d, sym("saved_attribute_attributes")));

    auto changed = static_cast<thing*>(object_alloc(c));
    // Gives this object its own copy of the attribute before the label is set. The change to
    // "Speed" must not reach the class's attribute, which the last label check confirms on
    // unchanged.
    ASSERT_EQ(object_attr_enforcelocal(changed, sym("zeta")), 0);
    atom label;
    atom_setsym(&label, sym("Speed"));
    ASSERT_EQ(object_attr_attr_setvalueof(changed, sym("zeta"), sym("label"), 1, &label), 0);
    object_append_saved_attr_attributes(changed, d);
    object* saved = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, sym("saved_attribute_attributes"), &saved), 0);
    EXPECT_EQ(keys(reinterpret_cast<t_dictionary*>(saved)), std::vector<std::string>{"zeta"});

    // Loading applies it to that object only.
    auto loaded = static_cast<thing*>(object_alloc(c));
    t_dictionary* empty = dictionary_new();
    // The result tells whether anything was there to apply: 0 for the empty dictionary, 1 for the
    // one holding zeta's label.
    EXPECT_EQ(object_process_saved_attr_attributes(loaded, empty), 0);
    EXPECT_EQ(object_process_saved_attr_attributes(loaded, d), 1);
    EXPECT_EQ(object_attr_attr_getsym(loaded, sym("zeta"), sym("label")), sym("Speed"));
    EXPECT_EQ(object_attr_attr_getsym(unchanged, sym("zeta"), sym("label")), sym("Zeta"));
    for (void* o : {static_cast<void*>(unchanged), static_cast<void*>(changed), static_cast<void*>(loaded),
                    static_cast<void*>(d), static_cast<void*>(empty)})
        object_free(o);
}

}  // namespace
