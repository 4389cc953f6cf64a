// Named values: registering, finding and copying values by name, their reduction to plain
// atoms, and value objects inside atom lists and out of outlets.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "valueobj_test_support.h"

namespace kiv::test {
namespace {

bool is_unique_name(symbol* s)
{
    // The pattern has to match the whole name, so u12345678 with eight digits fails. A null symbol
    // is false and is never dereferenced.
    return s && std::regex_match(s->name, std::regex("u[0-9]{9}"));
}

TEST(NamedValues, RegisteringWithoutANameMakesOneAndWritesItBack)
{
    struct Row {
        const char* family;
        void* (*make)();
        void* (*reg)(void*, symbol**);
    };
    // The register functions differ in their parameter and return types, so each row wraps them in
    // lambdas that work on void pointers. The lambdas capture nothing, which is what lets them
    // convert to plain function pointers.
    const Row rows[] = {
        {"array", [] { return static_cast<void*>(atomarray_new(0, nullptr)); },
         [](void* x, symbol** n) { return static_cast<void*>(arrayobj_register(static_cast<t_atomarray*>(x), n)); }},
        {"string", [] { return static_cast<void*>(string_new("s")); },
         [](void* x, symbol** n) { return static_cast<void*>(stringobj_register(static_cast<t_string*>(x), n)); }},
        {"dictionary", [] { return static_cast<void*>(dictionary_new()); },
         [](void* x, symbol** n) { return static_cast<void*>(dictobj_register(static_cast<t_dictionary*>(x), n)); }},
    };
    for (const Row& r : rows) {
        // A null symbol and the empty symbol both count as no name.
        for (symbol* given : {static_cast<symbol*>(nullptr), gensym("")}) {
            void* x = r.make();
            symbol* name = given;
            // Getting the same pointer back means the value itself was registered. A different
            // pointer would mean that it joined another one and that x is gone.
            EXPECT_EQ(r.reg(x, &name), x) << r.family;
            EXPECT_TRUE(is_unique_name(name)) << r.family << " " << (name ? name->name : "null");
            EXPECT_EQ(object_findregistered(gensym(r.family), name), x) << r.family;
            // The array family's lookup is used for all three rows, as a name can be found from
            // the pointer whatever the family.
            EXPECT_EQ(arrayobj_namefromptr(x), name) << r.family;
            object_free(x);
            // Freeing the value also takes its name out of the registry, so no separate unregister
            // is needed.
            EXPECT_EQ(object_findregistered(gensym(r.family), name), nullptr) << r.family;
        }
    }
}

TEST(NamedValues, ASecondArrayUnderATakenNameJoinsTheFirst)
{
    symbol* name = gensym("nv_taken");
    t_atomarray* first = atomarray_new(0, nullptr);
    ASSERT_EQ(arrayobj_register(first, &name), first);
    atom one;
    atom_setlong(&one, 1);
    t_atomarray* second = atomarray_new(1, &one);
    // The caller must go on with the returned pointer. The contents of the second array, here the
    // 1, are dropped and not merged into the first.
    EXPECT_EQ(arrayobj_register(second, &name), first);  // second is freed (leak check)
    // The join took a reference on the first array, so it now has two holders. The first
    // unregister gives one back and answers -1 with the name still in place; the second answers 0
    // and removes the name.
    EXPECT_EQ(arrayobj_unregister(first), -1);
    EXPECT_EQ(object_findregistered(gensym("array"), name), first);
    EXPECT_EQ(arrayobj_unregister(first), 0);
    EXPECT_EQ(object_findregistered(gensym("array"), name), nullptr);
    // Unregistering takes away the name but not the object, so the array still has to be freed.
    object_free(first);
}

TEST(NamedValues, ANameHeldByAnotherClassRefusesAndFreesTheValue)
{
    symbol* name = gensym("nv_held");
    t_string* holder = string_new("held");
    // This puts a string straight into the array namespace, past the typed register functions, so
    // that the name is taken by an object of the wrong class.
    ASSERT_EQ(object_register(gensym("array"), name, holder), holder);
    // The new array is passed without keeping a pointer to it, because a refused value is freed by
    // the call and the caller has nothing left to clean up.
    EXPECT_EQ(arrayobj_register(atomarray_new(0, nullptr), &name), nullptr);  // freed (leak check)
    // The retaining lookup checks the class too. Without that, the string would be handed out as a
    // t_atomarray.
    EXPECT_EQ(arrayobj_findregistered_retain(name), nullptr);
    EXPECT_EQ(object_findregistered(gensym("array"), name), holder);
    object_free(holder);
}

TEST(NamedValues, FindingTakesAReferenceInItsOwnNamespaceOnly)
{
    symbol* name = gensym("nv_find");
    t_atomarray* a = atomarray_new(0, nullptr);
    ASSERT_EQ(arrayobj_register(a, &name), a);
    t_atomarray* found = arrayobj_findregistered_retain(name);
    EXPECT_EQ(found, a);
    // The full reference form is accepted as well as the bare name. This call takes a second
    // reference, although its result is only compared.
    EXPECT_EQ(arrayobj_findregistered_retain(gensym("obj:array:nv_find")), a);
    // The same name in the string namespace finds nothing, so no reference is taken and none has
    // to be given back.
    EXPECT_EQ(stringobj_findregistered_retain(name), nullptr);
    EXPECT_EQ(arrayobj_findregistered_retain(gensym("nv_nothing")), nullptr);
    // The references keep the array after its owner lets go.
    object_free(a);
    // Three references were held: the maker's and two from the lookups. object_free gives up the
    // first, so the name still resolves until the two releases below.
    EXPECT_EQ(object_findregistered(gensym("array"), name), a);
    arrayobj_release(found);
    arrayobj_release(a);
    EXPECT_EQ(object_findregistered(gensym("array"), name), nullptr);
}

TEST(NamedValues, AFoundCloneIsAnIndependentCopy)
{
    symbol* name = gensym("nv_clone");
    const std::vector<atom> atoms = parse("1 2 three");
    t_atomarray* a = atomarray_new(static_cast<long>(atoms.size()), atoms.data());
    ASSERT_EQ(arrayobj_register(a, &name), a);
    t_atomarray* copy = arrayobj_findregistered_clone(name);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, a);
    EXPECT_EQ(array_text(copy), "1 2 three");
    // The copy has no name. Registering it under the original's would make it join the original
    // instead of staying separate.
    EXPECT_EQ(arrayobj_namefromptr(copy), nullptr);
    atom four;
    atom_setlong(&four, 4);
    // Appending to the copy makes it 1 2 three 4, while the original must still read 1 2 three.
    atomarray_appendatom(copy, &four);
    EXPECT_EQ(array_text(a), "1 2 three");
    object_free(copy);
    // An unknown name gives null, so callers must check the result before using it.
    EXPECT_EQ(arrayobj_findregistered_clone(gensym("nv_nothing")), nullptr);

    symbol* dname = gensym("nv_clone_dict");
    t_dictionary* d = dictionary_new();
    dictionary_appendlong(d, gensym("k"), 7);
    ASSERT_EQ(dictobj_register(d, &dname), d);
    t_dictionary* dcopy = dictobj_findregistered_clone(dname);
    ASSERT_NE(dcopy, nullptr);
    EXPECT_NE(dcopy, d);
    // A result of 0 means equal contents; together with the different pointers above it shows a
    // real copy.
    EXPECT_EQ(dictionary_compare(d, dcopy, 0), 0);
    object_free(dcopy);
    object_free(d);
    object_free(a);
}

TEST(NamedValues, NameFromPointerAnswersForAnyRegisteredValue)
{
    symbol* name = gensym("nv_byptr");
    t_atomarray* a = atomarray_new(0, nullptr);
    // Before registration there is no name, and the lookup answers null without making one up.
    EXPECT_EQ(dictobj_namefromptr(a), nullptr);
    ASSERT_EQ(arrayobj_register(a, &name), a);
    EXPECT_EQ(dictobj_namefromptr(a), name);
    EXPECT_EQ(stringobj_namefromptr(a), name);
    EXPECT_EQ(dictobj_namefromptr(nullptr), nullptr);
    object_free(a);
}

// The reduced list of an array registered under a new name; empty when there is none.
struct Reduced {
    t_kiv_err err = 0;
    // The start value -1 is neither of the two answers, 0 for missing and 1 for found, so a call
    // that failed to set it would show in the checks.
    long found = -1;
    std::vector<atom> atoms;
};

Reduced reduce(symbol* name)
{
    Reduced r;
    // The 99 and the address of a local atom are markers. A failed call must leave both outputs as
    // they were, so a caller may not treat them as a list then.
    t_atom_long ac = 99;
    atom untouched;
    atom* av = &untouched;
    r.err = arrayobj_toatomlist(name, &ac, &av, &r.found);
    if (r.err == 0) {
        // The atoms are copied into the vector first because the list belongs to the caller and is
        // freed on the next line. References that the atoms name stay held and remain the test's
        // to release.
        r.atoms.assign(av, av + ac);
        sysmem_freeptr(av);
    } else {
        EXPECT_EQ(ac, 99);
        EXPECT_EQ(av, &untouched);
    }
    return r;
}

TEST(NamedValues, ToAtomListTellsAnEmptyArrayFromAMissingOne)
{
    symbol* name = gensym("nv_empty");
    t_atomarray* a = atomarray_new(0, nullptr);
    ASSERT_EQ(arrayobj_register(a, &name), a);
    Reduced empty = reduce(name);
    // Both cases answer -1, so the error code cannot tell them apart; only the found flag does.
    EXPECT_EQ(empty.err, -1);
    EXPECT_EQ(empty.found, 1);
    Reduced missing = reduce(gensym("nv_missing"));
    EXPECT_EQ(missing.err, -1);
    EXPECT_EQ(missing.found, 0);
    object_free(a);
}

TEST(NamedValues, ReducingTurnsStringsToSymbolsAndNestedValuesToRegisteredCopies)
{
    t_atomarray* nested = atomarray_new(0, nullptr);
    const std::vector<atom> inner = parse("1 2");
    // The two atoms are set after creation, so nested holds 1 2 when it becomes an element of the
    // outer array.
    atomarray_setatoms(nested, 2, inner.data());
    // An object that cannot be copied stays the array's own: only its placeholder goes out.
    void* plain = object_alloc(value_catcher_class());
    atom held[3];
    atom_setobj(&held[0], string_new("abc"));
    atom_setobj(&held[1], nested);
    atom_setobj(&held[2], plain);
    t_atomarray* a = atomarray_new(3, held);
    // With the ownership flag the outer array frees the string, the nested array and the catcher
    // object when it goes, so the test frees none of them itself.
    atomarray_flags(a, ATOMARRAY_FLAG_OWNS_OBJECTS | ATOMARRAY_FLAG_LOCKED);
    symbol* name = gensym("nv_reduce");
    ASSERT_EQ(arrayobj_register(a, &name), a);

    Reduced r = reduce(name);
    ASSERT_EQ(r.err, 0);
    ASSERT_EQ(r.found, 1);
    ASSERT_EQ(r.atoms.size(), 3u);
    // The string element has become a symbol, so its text shows without the quotes that a string
    // object gets.
    EXPECT_EQ(atom_text(r.atoms[0]), "abc");
    const std::string ref = atom_text(r.atoms[1]);
    EXPECT_TRUE(is_unique_reference(ref, "array")) << ref;
    EXPECT_EQ(atom_text(r.atoms[2]), "<other-object>");
    symbol* ns = nullptr;
    symbol* copy_name = nullptr;
    void* copy = nullptr;
    // The reference is split into its namespace, its name and the object registered there. This
    // lookup takes no reference of its own, so the single release below is enough.
    ASSERT_EQ(reg_object_singlesym_split_resolve(r.atoms[1].a_w.w_sym, &ns, &copy_name, &copy), 0);
    EXPECT_NE(copy, nested);
    EXPECT_EQ(array_text(static_cast<t_atomarray*>(copy)), "1 2");
    // The copy lives by the reference taken for the receiver.
    object_release(copy);
    EXPECT_EQ(object_findregistered(gensym("array"), copy_name), nullptr);
    // Reducing leaves the source untouched: its string is still an object, shown in quotes, and
    // its other two elements are still the originals.
    EXPECT_EQ(array_text(a), "\"abc\" [1 2] <valueobj_test_catcher>");
    object_free(a);
}

// An atom holding a new value of the class.
atom value_atom(const char* cls)
{
    atom a;
    // Any class name other than the two tested for gives a string.
    if (std::string(cls) == "dictionary")
        atom_setobj(&a, dictionary_new());
    else if (std::string(cls) == "atomarray")
        atom_setobj(&a, atomarray_new(0, nullptr));
    else
        atom_setobj(&a, string_new("s"));
    return a;
}

TEST(ValueAtoms, SafetyNamesValuesAndHidesOtherObjects)
{
    struct Row {
        const char* cls;
        const char* ns;
        const char* mode0;
    };
    const Row rows[] = {
        {"dictionary", "dictionary", "dictionary_object"},
        {"atomarray", "array", "atomarray_object"},
        {"string", "string", "string_object"},
    };
    for (const Row& r : rows) {
        atom a = value_atom(r.cls);
        void* x = a.a_w.w_obj;
        // The safety call rewrites the atom in place, so each mode works on its own copy. The
        // object pointer is kept in x because the rewritten atom no longer holds it.
        atom zero = a;
        EXPECT_EQ(dictobj_atom_safety_flags(&zero, 0), 0) << r.cls;
        // In mode 0 a value with no name is replaced by a fixed text for its class, and the next
        // check shows that it was not registered along the way.
        EXPECT_EQ(atom_text(zero), r.mode0) << r.cls;
        EXPECT_EQ(arrayobj_namefromptr(x), nullptr) << r.cls;

        atom one = a;
        // Mode 1 registers the unnamed value under a new name, turns the atom into a reference to
        // it and takes a reference for the receiver.
        EXPECT_EQ(dictobj_atom_safety_flags(&one, 1), 0) << r.cls;
        const std::string ref = atom_text(one);
        EXPECT_TRUE(is_unique_reference(ref, r.ns)) << ref;
        // One more reference: the value outlives its maker's.
        object_free(x);
        EXPECT_EQ(object_findregistered(gensym(r.ns), arrayobj_namefromptr(x)), x) << r.cls;
        // A registered value in mode 0 is named too.
        atom again = a;
        // The name is already there from mode 1, so the result must be the same reference, not the
        // fixed text.
        EXPECT_EQ(dictobj_atom_safety_flags(&again, 0), 0);
        EXPECT_EQ(atom_text(again), ref);
        // This gives back the reference that mode 1 took, the last one after the object_free
        // above.
        object_release(x);
    }

    void* other = object_alloc(value_catcher_class());
    atom o;
    atom_setobj(&o, other);
    // An object that is not a value has no name to send, so the atom becomes a placeholder and the
    // answer is 1.
    EXPECT_EQ(dictobj_atom_safety_flags(&o, 1), 1);
    EXPECT_EQ(atom_text(o), "<other-object>");
    object_free(other);

    atom null_object;
    atom_setobj(&null_object, nullptr);
    // A null object also answers 1, but the atom keeps its object type, so a caller cannot take it
    // for text after the call.
    EXPECT_EQ(dictobj_atom_safety_flags(&null_object, 1), 1);
    EXPECT_EQ(null_object.a_type, atomtype_object);

    atom number;
    atom_setlong(&number, 3);
    EXPECT_EQ(dictobj_atom_safety(&number), 0);
    EXPECT_EQ(atom_text(number), "3");
}

// An object with one outlet to send from.
void* sender_object()
{
    // The static is initialised once, so the class is created and registered on the first call and
    // reused by later ones.
    static kivclass* c = [] {
        kivclass* k = class_new("valueobj_test_sender", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    void* x = object_alloc(c);
    outlet_new(x, nullptr);
    return x;
}

TEST(ValueAtoms, OutletSendsValuesByName)
{
    void* sender = sender_object();
    ValuesCaught got(sender);
    t_dictionary* d1 = dictionary_new();
    t_dictionary* d2 = dictionary_new();
    atom two[2];
    atom_setobj(&two[0], d1);
    atom_setobj(&two[1], d2);
    void* out = outlet_nth(sender, 0);

    // The last argument 0 turns legacy off. A single value goes out as its class and name after
    // the prefix, as in "k dictionary NAME".
    dictobj_outlet_atoms_prefix_ext(out, gensym("k"), 1, two, 0);
    ASSERT_EQ(got.log.size(), 1u);
    // The name can be read only after the first send, because sending is what registers d1.
    const std::string name = arrayobj_namefromptr(d1)->name;
    EXPECT_EQ(got.log[0], "k dictionary " + name);
    // With no prefix the class name itself becomes the message.
    dictobj_outlet_atoms_prefix_ext(out, nullptr, 1, two, 0);
    EXPECT_EQ(got.log.at(1), "dictionary " + name);
    got.log.clear();

    // Several values without legacy: one reference to an array holding them, valid while
    // the message is delivered.
    dictobj_outlet_atoms_prefix_ext(out, gensym("k"), 2, two, 0);
    ASSERT_EQ(got.log.size(), 1u);
    // The two characters "k " are cut off, which leaves the reference.
    const std::string one_ref = got.log[0].substr(2);
    EXPECT_TRUE(is_unique_reference(one_ref, "array")) << got.log[0];
    // The array made for the message is gone after delivery, name included. The dictionaries in it
    // are not, as the test goes on using both.
    EXPECT_EQ(object_findregistered(gensym("array"), gensym(one_ref.substr(10).c_str())), nullptr);
    got.log.clear();

    // With legacy on, each value gets its own reference in the message instead of one array
    // holding them all.
    dictobj_outlet_atoms_prefix_ext(out, gensym("k"), 2, two, 1);
    ASSERT_EQ(got.log.size(), 1u);
    const std::regex two_refs("k obj:dictionary:(\\S+) obj:dictionary:(\\S+)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(got.log[0], m, two_refs)) << got.log[0];
    // The first dictionary keeps the name from the earlier sends; a value is not renamed each time
    // it goes out.
    EXPECT_EQ(m[1].str(), name);
    EXPECT_EQ(m[2].str(), arrayobj_namefromptr(d2)->name);
    got.log.clear();

    // A symbol that reads like a reference is sent as it stands: the named array keeps its
    // references.
    void* named = make_box("array", "@name nv_legacy_named");
    ASSERT_NE(named, nullptr);
    atom mixed[2];
    atom_setobj(&mixed[0], d1);
    atom_setsym(&mixed[1], gensym("obj:array:nv_legacy_named"));
    // Releasing a reference for the lookalike symbol on each send would use up those of the named
    // array, so the message is sent several times before the lookup below.
    for (int i = 0; i < 3; ++i)
        dictobj_outlet_atoms_prefix_ext(out, gensym("k"), 2, mixed, 1);
    EXPECT_EQ(got.log.at(0), "k obj:dictionary:" + name + " obj:array:nv_legacy_named");
    EXPECT_EQ(object_findregistered(gensym("array"), gensym("nv_legacy_named")),
              static_cast<t_arrayobj*>(named)->array);
    object_free(named);
    got.log.clear();

    const std::vector<atom> plain = parse("1 2 3");
    dictobj_outlet_atoms_prefix_ext(out, gensym("k"), 3, const_cast<atom*>(plain.data()), 0);
    // Atoms with no values among them are sent unchanged, even with legacy off, and are not
    // wrapped in an array.
    EXPECT_EQ(got.log, (std::vector<std::string>{"k 1 2 3"}));

    object_free(sender);
    object_free(d1);
    object_free(d2);
}

TEST(ValueAtoms, ConvertingMakesOwnedCopiesOfNamedValues)
{
    symbol* name = gensym("nv_convert");
    t_dictionary* d = dictionary_new();
    dictionary_appendlong(d, gensym("k"), 1);
    ASSERT_EQ(dictobj_register(d, &name), d);
    const std::vector<atom> pair = parse("dictionary nv_convert 5");
    atom out[3];
    // The words "dictionary nv_convert" become one object atom, so three atoms in give two out.
    // The output has room for three in case nothing is joined.
    ASSERT_EQ(dictobj_convertatoms2(3, pair.data(), out), 2);
    ASSERT_EQ(out[0].a_type, atomtype_object);
    EXPECT_NE(out[0].a_w.w_obj, d);
    EXPECT_EQ(dictionary_compare(d, static_cast<t_dictionary*>(out[0].a_w.w_obj), 0), 0);
    EXPECT_EQ(atom_text(out[1]), "5");
    // The converted object is a copy that belongs to the caller, so it is freed apart from d.
    object_free(out[0].a_w.w_obj);

    // Unlike dictobj_convertatoms2, this call leaves the pair of words alone, and all three atoms
    // come back as they were.
    ASSERT_EQ(dictobj_convertatoms(3, pair.data(), nullptr, out), 3);
    EXPECT_EQ(value_text(3, out), "dictionary nv_convert 5");

    atom ref;
    atom_setsym(&ref, gensym("obj:dictionary:nv_convert"));
    // The same call does resolve the "obj:" form, since one atom then stands for one value and the
    // count stays 1.
    ASSERT_EQ(dictobj_convertatoms(1, &ref, nullptr, out), 1);
    ASSERT_EQ(out[0].a_type, atomtype_object);
    EXPECT_NE(out[0].a_w.w_obj, d);
    object_free(out[0].a_w.w_obj);
    object_free(d);
}

TEST(ValueAtoms, TypeNames)
{
    t_dictionary* d = dictionary_new();
    t_atomarray* arr = atomarray_new(0, nullptr);
    t_string* s = string_new("x");
    atom a;
    struct Row {
        void (*set)(atom*, void*, void*, void*);
        const char* name;
    };
    // Each setter is given all three values and uses at most one, so the rows can share one
    // function type. The atom is reused, which is fine because each setter writes the type. A
    // comma atom has no type name and gives the empty symbol.
    const Row rows[] = {
        {[](atom* x, void*, void*, void*) { x->a_type = atomtype_none; }, "null"},
        {[](atom* x, void*, void*, void*) { atom_setlong(x, 1); }, "int"},
        {[](atom* x, void*, void*, void*) { atom_setfloat(x, 1.5); }, "float"},
        {[](atom* x, void*, void*, void*) { atom_setsym(x, gensym("s")); }, "symbol"},
        {[](atom* x, void* p, void*, void*) { atom_setobj(x, p); }, "array"},
        {[](atom* x, void*, void* p, void*) { atom_setobj(x, p); }, "dictionary"},
        {[](atom* x, void*, void*, void* p) { atom_setobj(x, p); }, "string"},
        {[](atom* x, void*, void*, void*) { x->a_type = atomtype_comma; }, ""},
    };
    for (const Row& r : rows) {
        r.set(&a, arr, d, s);
        EXPECT_STREQ(dictobj_atomtotype(&a)->name, r.name);
    }
    // A null atom gives the empty symbol rather than a null pointer, so the name can be read
    // without a check.
    EXPECT_STREQ(dictobj_atomtotype(nullptr)->name, "");
    object_free(d);
    object_free(arr);
    object_free(s);
}

}  // namespace
}  // namespace kiv::test
