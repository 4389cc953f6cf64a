// The built-in set-up: the fixed step order, the creator names of the object maker, and
// what exists after start-up.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "init/internals_steps.h"
#include "classes/class_internal.h"
#include "objects/objects_test_support.h"

namespace kiv::test {
namespace {

// The names are compared as one ordered list, so an added, missing or moved step fails here. The
// set of function pointers catches what names can't: one set-up function entered under two names.
TEST(InternalsSteps, EachStepOnceInItsPlace)
{
    // The first 33 names are in alphabetical order; the two MIDI set-ups follow them out of that
    // order. A new step must be entered here at the same place as in the step table.
    const std::vector<std::string> expected = {
        "absval_initclass",   "accum_initclass",     "active_initclass",    "arrayobj_initclass",
        "bag_initclass",      "bangbang_initclass",  "change_initclass",    "closebang_initclass",
        "dictobj_initclass",  "error_initclass",     "expr_initclass",      "freebang_initclass",
        "gate_initclass",     "grab_initclass",      "ifthen_initclass",    "integer_initclass",
        "kivpcre_init",       "obj2_init",           "pack_initclass",      "print_initclass",
        "random_initclass",   "receive_initclass",   "route_initclass",     "savebang_initclass",
        "select_initclass",   "send_initclass",      "stringobj_initclass", "stripnote_initclass",
        "switch_initclass",   "through_initclass",   "trigger_initclass",   "unpack_initclass",
        "value_initclass",    "kiv_internals_midi_init", "midiseq_initclass"};
    int count = 0;
    const kiv::objects::InternalsStep* steps = kiv::objects::internals_steps(&count);
    std::vector<std::string> names;
    std::set<void (*)(void)> setups;
    for (int i = 0; i < count; ++i) {
        names.push_back(steps[i].name);
        setups.insert(steps[i].setup);
    }
    EXPECT_EQ(names, expected);
    // A set drops duplicates. With 35 names matched above, one function used for two steps would
    // leave 34 entries and fail.
    EXPECT_EQ(setups.size(), expected.size());
    // The keyboard boxes come later in the application's internals step.
    EXPECT_EQ(setups.count(&key_initclass), 0u);
    EXPECT_EQ(setups.count(&keyup_initclass), 0u);
}

// The class pointers are noted before the second set-up and compared after it, so a class that was
// replaced by a new one of the same name is noticed too.
TEST(InternalsSteps, RunningAgainRegistersNothingTwice)
{
    const char* names[] = {"abs", "accum", "bag", "bangbang", "change", "error", "expr", "gate", "grab", "if",
                           "int", "pack", "print", "random", "receive", "route", "messfilt", "select", "send",
                           "value", "seq", "+", "%"};
    std::vector<kivclass*> before;
    for (const char* n : names) {
        before.push_back(class_findbyname(gensym("box"), gensym(n)));
        EXPECT_NE(before.back(), nullptr) << n;
    }
    // Empties the console so that the lines searched below come from the second set-up alone.
    console().take();
    kiv_internals_init();
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(class_findbyname(gensym("box"), gensym(names[i])), before[i]) << names[i];
    for (const std::string& line : console().take())
        EXPECT_EQ(line.find("duplicate"), std::string::npos) << line;
    // This class is looked up under "nobox", unlike the names above, which are all found under
    // "box".
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("through")), nullptr);
}

TEST(InternalsCreators, ObjectMakerAnswersTheCreatorNames)
{
    // The maker is whatever object is bound to the symbol "#N"; creator names are message
    // selectors of its class.
    void* maker = gensym("#N")->binding;
    ASSERT_NE(maker, nullptr);
    struct Case {
        const char* selector;
        short type;
    };
    // The type is the first argument type of the creator's method entry. A 0 there means the entry
    // declares no arguments, as for "stripnote".
    const Case cases[] = {
        {"seq", atomtype_gimme},      {"f", atomtype_float_or_zero}, {"float", atomtype_float_or_zero},
        {"select", atomtype_gimme},   {"sel", atomtype_gimme},       {"setclock", atomtype_gimme},
        {"stripnote", 0},             {"fswap", atomtype_gimme},     {"swap", atomtype_gimme},
        {"unpack", atomtype_gimme},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        messlist* m = kiv::objects::class_lookup_entry(object_class(maker), gensym(c.selector));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->types[0], c.type);
    }
}

TEST(InternalsCreators, BoxTextsMadeByTheCreators)
{
    void* maker = gensym("#N")->binding;
    struct Case {
        const char* text;
        const char* cls;
        std::vector<std::string> bang;
    };
    // An empty bang list means that only the class of the new object is checked. "f" and "sel" are
    // short forms that yield the classes "float" and "select".
    const Case cases[] = {
        {"f 3.5", "float", {"float 3.5"}},
        {"float 3.5", "float", {"float 3.5"}},
        {"sel 1 2", "select", {}},
        {"select 1 2", "select", {}},
        {"swap 4", "swap", {}},
        // The creator takes no arguments: the 60 never reaches the constructor.
        {"stripnote 60", "stripnote", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<atom> av = parse(c.text);
        // The first atom is the selector and the rest are its arguments: "sel 1 2" parses to three
        // atoms and is sent as "sel" with a count of 2.
        void* x = typedmess(maker, atom_getsym(av.data()), static_cast<long>(av.size() - 1), av.data() + 1);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(object_classname(x), gensym(c.cls));
        if (!c.bang.empty()) {
            Caught out(x);
            typedmess(x, gensym("bang"), 0, nullptr);
            EXPECT_EQ(out.log, c.bang);
            out.disconnect();
        }
        object_free(x);
    }
}

}  // namespace
}  // namespace kiv::test
