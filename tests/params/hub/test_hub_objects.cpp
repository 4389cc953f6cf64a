// Values holding strings, atom arrays and dictionaries: copied by the owner class's rule when a
// parameter keeps them, when the blob stores them and when a restore applies them, so that no
// object is shared with the owner or with a dictionary that goes first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/hub_restore.h"
#include "hub_fixture.h"
#include "kiv/atomarray.h"
#include "kiv/json.h"
#include "kiv/string.h"
#include "values/param_atom_fix.h"

namespace kiv::test {
namespace {

using namespace kiv::params;
using kiv::objects::as_method;

// A box whose value is a list of atoms that owns its objects: it answers its own objects and
// keeps copies of what it is given.
struct abox {
    t_jbox b;
    std::vector<atom>* held;
};

void drop_held(abox* x)
{
    param_utils_free_atom_objects(static_cast<long>(x->held->size()), x->held->data());
    x->held->clear();
}
t_kiv_err abox_getvalueof(abox* x, t_atom_long* ac, atom** av)
{
    long n = static_cast<long>(*ac);
    char allocated = 0;
    if (atom_alloc_array(static_cast<long>(x->held->size()), &n, av, &allocated) != 0)
        return -4;
    std::copy(x->held->begin(), x->held->end(), *av);
    *ac = static_cast<t_atom_long>(x->held->size());
    return 0;
}
t_kiv_err abox_setvalueof(abox* x, t_atom_long ac, atom* av)
{
    drop_held(x);
    for (t_atom_long i = 0; i < ac; ++i) {
        atom a = av[i];
        if (atom_gettype(&a) == atomtype_object)
            atom_setobj(&a, object_clone(atom_getobj(&a)));
        x->held->push_back(a);
    }
    return 0;
}
t_kiv_err abox_valueof_get(abox* x, void*, t_atom_long* ac, atom** av)
{
    return abox_getvalueof(x, ac, av);
}
t_kiv_err abox_valueof_set(abox* x, void*, t_atom_long ac, atom* av)
{
    return abox_setvalueof(x, ac, av);
}
void* abox_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto x = static_cast<abox*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    x->held = new std::vector<atom>;
    object_addattr(x, attribute_new("valueof", sym("atom"), 0, as_method(&abox_valueof_get), as_method(&abox_valueof_set)));
    for (const std::string& name : switched_attributes())
        object_attr_addattr(x, sym("valueof"), attribute_new(name.c_str(), sym("long"), 0, nullptr, nullptr));
    jbox_ready(&x->b);
    return x;
}
void abox_free(abox* x)
{
    drop_held(x);
    delete x->held;
    jbox_free(&x->b);
}
// "valuebox" carries the value-object class flag, "plainbox" does not.
void abox_class(const char* name, bool value_objects)
{
    if (class_findbyname(sym("box"), sym(name)))
        return;
    kivclass* c = class_new(name, as_method(&abox_new), as_method(&abox_free), sizeof(abox), nullptr, atomtype_gimme, 0);
    jbox_initclass(c, 0);
    if (value_objects)
        c->flags |= CLASS_FLAG_VALUE_OBJECT;
    class_addmethod(c, as_method(&abox_getvalueof), "getvalueof", atomtype_cant, 0);
    class_addmethod(c, as_method(&abox_setvalueof), "setvalueof", atomtype_cant, 0);
    for (const std::string& n : switched_attributes())
        class_addattr(c, attribute_new(("_" + n).c_str(), sym("long"), 0, nullptr, nullptr));
    class_register(sym("box"), c);
}

// What an atom is, as text: numbers and symbols as such, objects by class and content.
std::string describe(const atom& a)
{
    switch (atom_gettype(&a)) {
    case atomtype_long:
        return std::to_string(atom_getlong(&a));
    case atomtype_symbol:
        return "'" + std::string(atom_getsym(&a)->name) + "'";
    case atomtype_object: {
        void* o = atom_getobj(&a);
        symbol* cls = object_classname(o);
        if (cls == sym("string"))
            return std::string("string ") + string_getptr(static_cast<t_string*>(o));
        if (cls == sym("atomarray"))
            return "atomarray " + std::to_string(atomarray_getsize(static_cast<t_atomarray*>(o)));
        return cls->name;
    }
    default:
        return "?";
    }
}

class HubObjects : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        abox_class("valuebox", true);
        abox_class("plainbox", false);
    }
    // A Blob parameter whose owner (of the class) holds the atoms.
    t_param_object* blob_param(const char* cls, const char* name, std::vector<atom> value)
    {
        auto* owner = reinterpret_cast<abox*>(box(nullptr, nullptr, cls));
        t_param_object* x = param(owner);
        if (!x)
            return nullptr;
        object_attr_setlong(x, sym("parameter_type"), kParamBlob);
        object_attr_setsym(x, sym("parameter_longname"), sym(name));
        abox_setvalueof(owner, static_cast<t_atom_long>(value.size()), value.data());
        param_utils_free_atom_objects(static_cast<long>(value.size()), value.data());
        return x;
    }
    static std::vector<atom>& held(t_param_object* x) { return *reinterpret_cast<abox*>(x->owner)->held; }
    // The blob dictionary's atoms under the long name, described, with the objects they held.
    std::vector<std::pair<std::string, void*>> blob_entry(const char* name)
    {
        std::vector<std::pair<std::string, void*>> out;
        t_dictionary* blob = param_hub_getblob_dictionary(hub());
        if (!blob)
            return out;
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(blob, sym(name), &ac, &av) == 0)
            for (long i = 0; i < ac; ++i)
                out.emplace_back(describe(av[i]), atom_gettype(av + i) == atomtype_object ? atom_getobj(av + i) : nullptr);
        object_free(blob);
        return out;
    }

    // One of each kind of atom; the caller frees the objects.
    static std::vector<atom> mixed()
    {
        std::vector<atom> v(6);
        atom_setlong(&v[0], 1);
        atom_setsym(&v[1], sym("s"));
        atom_setobj(&v[2], string_new("txt"));
        atom two[2];
        atom_setlong(two, 1);
        atom_setlong(two + 1, 2);
        atom_setobj(&v[3], atomarray_new(2, two));
        atom_setobj(&v[4], dictionary_fromjson(R"({"a": 1})"));
        atom_setobj(&v[5], dictionary_fromjson(R"({"b": 2})"));
        // The last one stands for any other object: a dictionary inside a hashtab is not one.
        object_free(atom_getobj(&v[5]));
        atom_setobj(&v[5], hashtab_new(0));
        return v;
    }
};

// The two rules, on one atom of each kind: copies never share the source's objects.
TEST_F(HubObjects, ValueAtomsAreCopiedByTheOwnerClassRule)
{
    struct Case {
        const char* owner;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"valuebox", {"1", "'s'", "string txt", "atomarray 2", "dictionary", "''"}},
        {"plainbox", {"1", "'s'", "'txt'", "''", "dictionary", "''"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        t_param_object* x = param(box(nullptr, nullptr, c.owner));
        ASSERT_NE(x, nullptr);
        std::vector<atom> src = mixed();
        std::vector<atom> dst(src.size());
        ASSERT_EQ(param_object_atomlist_fix_objects(x, static_cast<long>(src.size()), src.data(), dst.data(), 0), 0);
        std::vector<std::string> got;
        for (size_t i = 0; i < dst.size(); ++i) {
            got.push_back(describe(dst[i]));
            if (atom_gettype(&dst[i]) == atomtype_object) {
                EXPECT_NE(atom_getobj(&dst[i]), atom_getobj(&src[i])) << "a copy, at " << i;
            }
        }
        EXPECT_EQ(got, c.expected);
        param_utils_free_atom_objects(static_cast<long>(dst.size()), dst.data());
        param_utils_free_atom_objects(static_cast<long>(src.size()), src.data());
        EXPECT_EQ(param_object_atomlist_fix_objects(x, 0, src.data(), dst.data(), 0), -1);
        EXPECT_EQ(param_object_atomlist_fix_objects(nullptr, 1, src.data(), dst.data(), 0), -1);
    }
}

// With free_strings set the legacy rule frees the string it turned into a symbol.
TEST_F(HubObjects, TheLegacyRuleFreesAStringWhenAsked)
{
    atom a;
    atom_setobj(&a, string_new("gone"));
    atom out;
    EXPECT_EQ(param_utils_atom_fix_objects_legacy(&a, &out, 1), 0);
    EXPECT_EQ(describe(out), "'gone'");
    EXPECT_EQ(atom_gettype(&a), atomtype_symbol) << "the source no longer names the freed string";
}

// A blob holding a string and a dictionary: "getblob" stores copies, "setblob" applies copies
// (the bytes' dictionary is freed first), and the owner ends with equal values of its own.
TEST_F(HubObjects, AValueHoldingObjectsRoundTripsThroughTheBlob)
{
    std::vector<atom> value(3);
    atom_setsym(&value[0], sym("head"));
    atom_setobj(&value[1], string_new("text"));
    atom_setobj(&value[2], dictionary_fromjson(R"({"k": [1, 2]})"));
    t_param_object* x = blob_param("valuebox", "Data", value);
    ASSERT_NE(x, nullptr);
    gather();
    // The blob dictionary holds a copy of the dictionary.
    const auto entry = blob_entry("Data");
    ASSERT_EQ(entry.size(), 3u);
    ASSERT_EQ(entry[2].first, "dictionary");
    EXPECT_NE(entry[2].second, atom_getobj(&held(x)[2]));
    const char* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(param_hub_getblob(hub(), &data, &size), 0);
    const std::string bytes(data, size);
    ASSERT_NE(x->blob_value, nullptr);
    {
        long ac = 0;
        atom* av = nullptr;
        atomarray_getatoms(x->blob_value, &ac, &av);
        ASSERT_EQ(ac, 3);
        EXPECT_NE(atom_getobj(av + 2), atom_getobj(&held(x)[2])) << "the parameter keeps its own copy";
    }

    drop_held(reinterpret_cast<abox*>(x->owner));
    for (bool restoring : {false, true}) {
        SCOPED_TRACE(restoring ? "during a restore" : "at once");
        if (restoring)
            param_hub_beginrestore(hub());
        EXPECT_EQ(param_hub_setblob(hub(), bytes.data(), bytes.size()), 0);
        if (restoring)
            param_hub_endrestore(hub());
        ASSERT_EQ(held(x).size(), 3u);
        EXPECT_EQ(describe(held(x)[0]), "'head'");
        EXPECT_EQ(describe(held(x)[1]), "'text'") << "the bytes keep a string as text";
        ASSERT_EQ(describe(held(x)[2]), "dictionary");
        auto* d = static_cast<t_dictionary*>(atom_getobj(&held(x)[2]));
        object* arr = nullptr;
        ASSERT_EQ(dictionary_getatomarray(d, sym("k"), &arr), 0);
        EXPECT_EQ(atomarray_getsize(reinterpret_cast<t_atomarray*>(arr)), 2);
        drop_held(reinterpret_cast<abox*>(x->owner));
    }
}

// A plain owner's string goes into the blob as the symbol of its text.
TEST_F(HubObjects, APlainOwnersStringIsStoredAsASymbol)
{
    std::vector<atom> value(1);
    atom_setobj(&value[0], string_new("words here"));
    t_param_object* x = blob_param("plainbox", "Words", value);
    ASSERT_NE(x, nullptr);
    gather();
    const auto entry = blob_entry("Words");
    ASSERT_EQ(entry.size(), 1u);
    EXPECT_EQ(entry[0].first, "'words here'");
}

}  // namespace
}  // namespace kiv::test
