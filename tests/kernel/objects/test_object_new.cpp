// Creation by class name from atom lists and value holders, the dictionary given to
// dictionary-constructor classes, and my_object_getmethod.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/attr.h"
#include "kiv/kernel.h"
#include "kiv/objectnew.h"
#include "object_test_support.h"
#include "objects/creation_receiver.h"
#include "classes/method_call.h"
#include "objects/object_live.h"
#include "support/atoms.h"
#include "test_dispatch_support.h"

using kiv::objects::as_method;
using kiv::test::L;
using kiv::test::O;
using kiv::test::S;

namespace {

// Creates objects by class name through several call forms and checks what arrives in the
// constructor. Constructors cannot see the fixture, so they record into g_new_call, which SetUp
// replaces before every test and some loops replace again for each case. Dictionary constructors
// depend on the core interface, where the fixture installs its own prototype source for the length
// of one test. The environment registered here during static initialisation belongs to GoogleTest,
// which deletes it.
const auto* const g_object_new_env = ::testing::AddGlobalTestEnvironment(new kiv::test::ObjectLayerEnvironment);

// Instance layout for the classes built by make_new_class. Only typed_new fills n and s; the other
// constructors leave them as object_alloc returned them.
struct made {
    object ob;
    t_atom_long n;
    symbol* s;
};

// What the newest constructor call received.
struct NewCall {
    int calls = 0;
    std::vector<atom> atoms;
    void* hash_d = nullptr;  // the binding of "#D" during the call
    std::vector<t_atom_long> stdargs_counts;
};
NewCall g_new_call;
kivclass* g_typed = nullptr;
kivclass* g_gimme = nullptr;

// Gets its arguments already unpacked into a long and a symbol, as the class declares them, so the
// values stored show how the atoms were converted.
void* typed_new(t_atom_long n, symbol* s)
{
    ++g_new_call.calls;
    auto x = static_cast<made*>(object_alloc(g_typed));
    x->n = n;
    x->s = s;
    return x;
}

// The atoms are copied because the array belongs to the caller, and "#D" is read here because its
// binding may last only for the call. The result is an instance of g_gimme even when another class
// uses this constructor, so tests must not judge by the class of the object returned.
void* gimme_new(symbol*, t_atom_long ac, atom* av)
{
    ++g_new_call.calls;
    g_new_call.atoms.assign(av, av + ac);
    g_new_call.hash_d = gensym("#D")->binding;
    return object_alloc(g_gimme);
}

// Notes how many atoms were handed over; the count is what tells leading arguments from the full
// list.
void stdargs(void* d, symbol*, t_atom_long ac, atom*)
{
    g_new_call.stdargs_counts.push_back(ac);
    dictionary_appendlong(static_cast<t_dictionary*>(d), gensym("stdargs_seen"), ac);
}

// The argument type list ends at the first 0, so passing 0 as type2 declares a single argument.
// Flags are added to those class_new has set and do not replace them.
kivclass* make_new_class(const std::string& base, method ctor, short type1, short type2, t_atom_ulong flags)
{
    kivclass* c = class_new(kiv::test::unique_name(base).c_str(), ctor, nullptr, sizeof(made), nullptr, type1, type2, 0);
    c->flags |= flags;
    return c;
}

// Prototypes come from the core interface; defaults are recorded.
class Prototypes : public kiv::test::PostRecorder {
public:
    // Makes a new dictionary for each call, which then belongs to the caller. The "fromprototype"
    // entry lets a test see whether a dictionary started from here.
    t_dictionary* class_cloneprototype(kivclass*) override
    {
        auto d = dictionary_new();
        dictionary_appendlong(d, gensym("fromprototype"), 1);
        return d;
    }
    // Only notes which dictionary was to be completed and adds no entries, so whatever a test
    // finds in it came from elsewhere.
    t_kiv_err dictionary_copyunique_defaults(t_dictionary* d, kivclass*) override
    {
        defaults_filled.push_back(d);
        return 0;
    }
    std::vector<void*> defaults_filled;
};

class ObjectNew : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_new_call = NewCall{};
        kiv::set_core_interface(&core);
        // The two shared classes are built and registered once for the whole run, since typed_new
        // and gimme_new reach them through the globals.
        if (!g_typed) {
            g_typed = make_new_class("typed", as_method(&typed_new), atomtype_long, atomtype_symbol, 0);
            class_register(gensym("nobox"), g_typed);
            g_gimme = make_new_class("gimme", as_method(&gimme_new), atomtype_gimme, 0, 0);
            class_register(gensym("nobox"), g_gimme);
        }
    }
    // core is a member of the fixture and dies with it, so the interface must not go on pointing
    // at it after the test.
    void TearDown() override { kiv::set_core_interface(nullptr); }

    Prototypes core;
};

TEST_F(ObjectNew, EveryFormBuildsTheSameArguments)
{
    binbuf* b = binbuf_new();
    atom bb[2] = {L(3), S("foo")};
    binbuf_set(b, nullptr, 2, bb);
    made* source = static_cast<made*>(object_new_typed(nullptr, g_typed->name, 2, bb));

    struct form_case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything. The binbuf comes in as
        // a parameter, and the other forms ignore it.
        void* (*make)(binbuf*);
    };
    static made* s_source = source;
    const form_case cases[] = {
        {"typed", [](binbuf*) { atom av[2] = {L(3), S("foo")}; return object_new_typed(nullptr, g_typed->name, 2, av); }},
        {"parse", [](binbuf*) { return object_new_parse(gensym("nobox"), g_typed->name, "3 foo"); }},
        {"binbuf", [](binbuf* b) { return object_new_binbuf(nullptr, g_typed->name, b); }},
        {"format", [](binbuf*) { return object_new_format(nullptr, g_typed->name, "ls", 3, gensym("foo")); }},
        {"typed_flags", [](binbuf*) { atom av[2] = {L(3), S("foo")}; return object_new_typed_flags(nullptr, g_typed->name, 2, av, 1); }},
    };
    // Each form must arrive at the long 3 and the symbol foo, whether it starts from atoms, the
    // text "3 foo", a binbuf or the format "ls" with two variadic arguments.
    for (const form_case& k : cases) {
        SCOPED_TRACE(k.name);
        auto x = static_cast<made*>(k.make(b));
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(object_class(x), g_typed);
        EXPECT_EQ(x->n, 3);
        EXPECT_EQ(x->s, gensym("foo"));
        object_free(x);
    }
    (void)s_source;
    object_free(source);
    // Freed only after the loop, because the binbuf form reads it and leaves it with the caller.
    freeobject(b);
}

TEST_F(ObjectNew, ValueFormsPassTheOtherObjectsValue)
{
    // The default "getvalueof" of an object without one answers "object (<class>)".
    kivclass* holder = make_new_class("holder", as_method(&gimme_new), atomtype_gimme, 0, 0);
    class_addmethod(holder, as_method(&object_getvalueof_default), "getvalueof", atomtype_cant, 0);
    class_register(gensym("nobox"), holder);
    // Allocated directly and not by name, so no constructor runs for it and the atoms recorded
    // below come from object_new_objval alone.
    void* h = object_alloc(holder);
    void* x = object_new_objval(nullptr, g_gimme->name, h);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(g_new_call.atoms.size(), 1u);
    EXPECT_EQ(atom_getsym(&g_new_call.atoms[0]), gensym(("object (" + std::string(holder->name->name) + ")").c_str()));
    object_free(x);
    object_free(h);
}

TEST_F(ObjectNew, MissingClassConstructorOrBadArgumentsGiveNull)
{
    EXPECT_EQ(object_new_typed(nullptr, gensym("no_such_class_here"), 0, nullptr), nullptr);
    EXPECT_EQ(object_new_parse(nullptr, gensym("no_such_class_here"), "1"), nullptr);
    EXPECT_EQ(object_new_typed(nullptr, nullptr, 0, nullptr), nullptr);
    // A symbol where a long is required: the receiver refuses the call.
    atom bad[2] = {S("x"), S("y")};
    EXPECT_EQ(object_new_typed(nullptr, g_typed->name, 2, bad), nullptr);
    // The mismatched types were refused before the constructor was entered; typed_new would have
    // raised the count.
    EXPECT_EQ(g_new_call.calls, 0);
    // Wrong namespace.
    EXPECT_EQ(object_new_parse(gensym("box"), g_typed->name, "3 foo"), nullptr);
}

void* wrapper_new(symbol*, t_atom_long ac, atom* av)
{
    ++g_new_call.calls;
    g_new_call.atoms.assign(av, av + ac);
    return object_alloc(g_gimme);
}

TEST_F(ObjectNew, MachineArgumentConstructorUsesTypedWrapperForNew)
{
    // The constructor is typed_new, declared atomtype_cant, so it cannot be given a list of atoms.
    // The wrapper added under "new" takes its place, and the one recorded atom proves it, since
    // typed_new records none.
    kivclass* c = make_new_class("cantctor", as_method(&typed_new), atomtype_cant, 0, 0);
    class_addtypedwrapper(c, as_method(&wrapper_new), "new", atomtype_gimme, 0);
    class_register(gensym("nobox"), c);
    atom av[1] = {L(8)};
    void* x = object_new_typed(nullptr, c->name, 1, av);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(g_new_call.atoms.size(), 1u);
    EXPECT_EQ(atom_getlong(&g_new_call.atoms[0]), 8);
    object_free(x);
}

TEST_F(ObjectNew, DictionaryConstructorGetsOneDictionaryFreedWhenMadeHere)
{
    struct dict_case {
        const char* name;
        t_atom_ulong flags;
        bool ui;
    };
    const dict_case cases[] = {{"plain", CLASS_FLAG_NEWDICTIONARY, false},
                               {"ui", CLASS_FLAG_NEWDICTIONARY | CLASS_FLAG_UI, true}};
    for (const dict_case& k : cases) {
        SCOPED_TRACE(k.name);
        g_new_call = NewCall{};
        kivclass* c = make_new_class("dictctor", as_method(&gimme_new), atomtype_gimme, 0, k.flags);
        class_register(gensym("nobox"), c);
        // Saved and not assumed to be null: the call must put back whatever was bound before.
        void* earlier_d = gensym("#D")->binding;
        atom av[3] = {L(1), S("@size"), L(4)};
        void* x = object_new_typed(nullptr, c->name, 3, av);
        ASSERT_NE(x, nullptr);
        // The three atoms 1, @size and 4 have been folded into a single atom that holds the
        // dictionary.
        ASSERT_EQ(g_new_call.atoms.size(), 1u);
        // The dictionary is already freed by now, so d may be compared as an address but not read.
        void* d = atom_getobj(&g_new_call.atoms[0]);
        // Only the user-interface class finds "#D" bound to its dictionary during the call; the
        // plain one sees the earlier binding.
        EXPECT_EQ(g_new_call.hash_d, k.ui ? d : earlier_d);
        EXPECT_EQ(gensym("#D")->binding, earlier_d);
        // Made for the call from the prototype, then freed.
        EXPECT_FALSE(kiv::objects::live_object_contains(d));
        object_free(x);
    }
}

TEST_F(ObjectNew, GivenDictionaryIsFilledWithDefaultsAndKept)
{
    kivclass* c = make_new_class("dictgiven", as_method(&gimme_new), atomtype_gimme, 0, CLASS_FLAG_NEWDICTIONARY);
    class_register(gensym("nobox"), c);
    t_dictionary* given = dictionary_new();
    // A dictionary as the first atom is used as it stands, and the attribute arguments behind it
    // are merged into it.
    atom av[3] = {O(given), S("@size"), L(4)};
    void* x = object_new_typed(nullptr, c->name, 3, av);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(g_new_call.atoms.size(), 1u);
    EXPECT_EQ(atom_getobj(&g_new_call.atoms[0]), given);
    ASSERT_EQ(core.defaults_filled.size(), 1u);
    EXPECT_EQ(core.defaults_filled[0], given);
    t_atom_long size = 0;
    // "@size 4" is stored under the name without the @.
    EXPECT_EQ(dictionary_getlong(given, gensym("size"), &size), 0);
    EXPECT_EQ(size, 4);
    // No prototype was cloned, because the caller's dictionary took its place.
    EXPECT_FALSE(dictionary_hasentry(given, gensym("fromprototype")));
    // Still alive after the constructor has returned: the caller keeps ownership, so the test
    // frees it below.
    EXPECT_TRUE(kiv::objects::live_object_contains(given));
    object_free(x);
    object_free(given);
}

TEST_F(ObjectNew, StdargsGetsLeadingAtomsOrAllWithTheFlag)
{
    struct stdargs_case {
        const char* name;
        t_atom_long new_flags;
        t_atom_ulong class_flags;
        t_atom_long expected;
    };
    // The arguments are 1, 2, @size and 3. Two atoms come before the first @ name, so that is the
    // normal count; either the call flag or the class flag raises it to all four.
    const stdargs_case cases[] = {
        {"leading", 0, 0, 2},
        {"flag", OBJECT_NEW_FLAG_ALLSTDARGS, 0, 4},
        {"class", 0, CLASS_FLAG_DO_NOT_PARSE_ATTR_ARGS, 4},
    };
    for (const stdargs_case& k : cases) {
        SCOPED_TRACE(k.name);
        g_new_call = NewCall{};
        kivclass* c = make_new_class("stdargs", as_method(&gimme_new), atomtype_gimme, 0, k.class_flags);
        class_addmethod(c, as_method(&stdargs), "stdargs", atomtype_cant, 0);
        // Starts at 0, so the 1 expected below must have been written by the call. It tells the
        // caller that the dictionary is new and has to be freed.
        char made_here = 0;
        atom av[4] = {L(1), L(2), S("@size"), L(3)};
        t_dictionary* d = object_dictionary_fromnewargs(nullptr, c, 4, av, k.new_flags, &made_here);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(made_here, 1);
        ASSERT_EQ(g_new_call.stdargs_counts.size(), 1u);
        EXPECT_EQ(g_new_call.stdargs_counts[0], k.expected);
        t_atom_long size = 0;
        // The attribute is stored in every row, even where stdargs received the whole list.
        EXPECT_EQ(dictionary_getlong(d, gensym("size"), &size), 0);
        EXPECT_EQ(size, 3);
        object_free(d);
        class_free(c);
    }
}

// A patcher stand-in that answers "getoverriddenprototype" with its dictionary (or nothing).
struct prototype_patcher {
    object ob;
    // Null means there is no override. The test owns the dictionary and frees it itself.
    t_dictionary* overridden;
};

void* patcher_overridden(prototype_patcher* p, kivclass*)
{
    return p->overridden;
}

TEST_F(ObjectNew, PatcherPrototypeOrClassPrototypeWithPatcher)
{
    kivclass* pc = class_new(kiv::test::unique_name("fakepatcher").c_str(), nullptr, nullptr, sizeof(prototype_patcher),
                             nullptr, 0);
    class_addmethod(pc, as_method(&patcher_overridden), "getoverriddenprototype", atomtype_cant, 0);
    class_register(gensym("nobox"), pc);
    // object_alloc zeroes the instance, so overridden starts as null and the first call below has
    // to fall back to the class prototype.
    auto p = static_cast<prototype_patcher*>(object_alloc(pc));
    kivclass* c = make_new_class("proto", as_method(&gimme_new), atomtype_gimme, 0, CLASS_FLAG_NEWDICTIONARY);

    char made_here = 0;
    t_dictionary* d = object_dictionary_fromnewargs(p, c, 0, nullptr, 0, &made_here);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(made_here, 1);
    object* recorded = nullptr;
    EXPECT_EQ(dictionary_getobject(d, gensym("#P"), &recorded), 0);
    EXPECT_EQ(recorded, &p->ob);
    EXPECT_TRUE(dictionary_hasentry(d, gensym("fromprototype")));
    object_free(d);
    // The dictionary only refers to the patcher.
    ASSERT_TRUE(kiv::objects::live_object_contains(p));

    p->overridden = dictionary_new();
    dictionary_appendlong(p->overridden, gensym("overridden"), 7);
    d = object_dictionary_fromnewargs(p, c, 0, nullptr, 0, &made_here);
    ASSERT_NE(d, nullptr);
    // The patcher's method returns its own dictionary, so the result has to be a copy; otherwise
    // the two frees below would hit the same object.
    EXPECT_NE(d, p->overridden);
    EXPECT_TRUE(dictionary_hasentry(d, gensym("overridden")));
    // The patcher is recorded only when the class prototype was used, not when the patcher
    // supplied the prototype.
    EXPECT_FALSE(dictionary_hasentry(d, gensym("#P")));
    object_free(d);
    object_free(p->overridden);
    object_free(p);
    class_free(c);
}

TEST_F(ObjectNew, NoPrototypeGivesNull)
{
    // Takes away the interface that SetUp installed, and with it the source of prototypes.
    kiv::set_core_interface(nullptr);
    kivclass* c = make_new_class("noproto", as_method(&gimme_new), atomtype_gimme, 0, CLASS_FLAG_NEWDICTIONARY);
    class_register(gensym("nobox"), c);
    // Starts at 1, so the 0 expected below shows that the failing call writes the flag too.
    char made_here = 1;
    EXPECT_EQ(object_dictionary_fromnewargs(nullptr, c, 0, nullptr, 0, &made_here), nullptr);
    EXPECT_EQ(made_here, 0);
    EXPECT_EQ(object_new_typed(nullptr, c->name, 0, nullptr), nullptr);
    // Without a dictionary the constructor is not called at all.
    EXPECT_EQ(g_new_call.calls, 0);
    EXPECT_EQ(object_dictionary_fromnewargs(nullptr, nullptr, 0, nullptr, 0, nullptr), nullptr);
}

TEST_F(ObjectNew, MyGetmethodIsNullWhereGetmethodDefaults)
{
    void* x = object_alloc(g_gimme);
    // An unknown selector gives a plain null, so a caller can test the result before using it.
    EXPECT_EQ(my_object_getmethod(x, gensym("no_such_selector")), nullptr);
    EXPECT_EQ(my_object_getmethod(nullptr, gensym("classname")), nullptr);
    EXPECT_EQ(my_object_getmethod(x, nullptr), nullptr);
    // g_gimme has no methods added for "classname" or "free", yet both resolve to the functions
    // shared by all objects. The null object above gets null even for "classname".
    EXPECT_EQ(my_object_getmethod(x, gensym("classname")), as_method(&object_classname));
    EXPECT_EQ(my_object_getmethod(x, gensym("free")), as_method(&object_free));
    object_free(x);
}

}  // namespace
