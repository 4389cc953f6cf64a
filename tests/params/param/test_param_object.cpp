// The parameter object: its set-up, the rules of its type-dependent attributes, what it keeps
// when its owner goes, and what it asks of the host device.
#include <gtest/gtest.h>

#include <algorithm>

#include "kiv/registry.h"
#include "param_fixture.h"

namespace kiv::test {
namespace {

using namespace kiv::params;

// A plain TEST, without the ParamObjectTest fixture, because the first lookups must run before
// parameter_init() has built the tables. An unknown index then answers the empty symbol and an
// unknown name answers -1, so callers get a value to test for in both directions.
TEST(ParameterInit, IndexNamesAreEmptyUntilTheTablesAreBuilt)
{
    EXPECT_EQ(object_parameter_type2symbol(1), sym(""));
    EXPECT_EQ(object_parameter_symbol2type(sym("parameter_type")), -1);
    // The layer is set up before parameter_init() and stays alive to the end of the test, so the
    // last lookup still runs inside it.
    PatcherLayer layer;
    ASSERT_EQ(parameter_init(), 0);
    EXPECT_EQ(object_parameter_type2symbol(1), sym("parameter_type"));
}

TEST_F(ParamObjectTest, InitRegistersTheClassesOnceAndFillsTheIndexTable)
{
    // The class pointer is remembered so that the second parameter_init() can be told apart from a
    // fresh registration: it must answer 0 and leave the very same class in place.
    kivclass* before = param_object_class();
    ASSERT_NE(before, nullptr);
    for (const char* name : {"param_object", "paramlistener", "paraminfoprovider", "dataclock", "dataqelem"})
        EXPECT_NE(class_findbyname(sym("nobox"), sym(name)), nullptr) << name;
    EXPECT_EQ(parameter_init(), 0);
    EXPECT_EQ(param_object_class(), before);
    // The rows probe both ends and a hole: -1 and 40 lie just outside the table, 0 and 39 are its
    // first and last names, and 19 is an index inside it that has no name.
    const struct {
        t_atom_long index;
        const char* name;
    } rows[] = {{-1, ""},
                {0, "parameter_kivval"},
                {19, ""},
                {35, "devicestatechanged"},
                {39, "parameter_range"},
                {40, ""}};
    for (const auto& r : rows) {
        EXPECT_EQ(object_parameter_type2symbol(r.index), sym(r.name)) << r.index;
        // Unnamed indices are left out of the reverse lookup, because -1, 19 and 40 share the
        // empty name and it could not lead back to one of them.
        if (*r.name) {
            EXPECT_EQ(object_parameter_symbol2type(sym(r.name)), r.index) << r.name;
        }
    }
}

TEST_F(ParamObjectTest, NewParametersTakeTheDefaultsAndFreshBoxesFromFilesNoModulation)
{
    t_param_object* x = param(box());
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(text_of(x, "parameter_index"), "-1");
    EXPECT_EQ(text_of(x, "parameter_mmax"), "127.");
    EXPECT_EQ(text_of(x, "parameter_unitstyle"), "10");
    EXPECT_EQ(x->parameter_modmode, kModAdditive);

    // A box restored from a saved dictionary that holds saved attributes starts without modulation.
    t_dictionary* d = dictionary_new();
    dictionary_appendobject_flags(d, sym("#P"), reinterpret_cast<object*>(p), 1);
    symbol* bound = sym("#D");
    // Symbols are shared by everything that asks for the same name, so the old binding of "#D" is
    // kept and put back after the two boxes are made.
    void* before = bound->binding;
    bound->binding = d;
    // Both boxes are created while "#D" is bound to the same dictionary. The one difference
    // between them is the saved_object_attributes entry added in between, so the entry alone
    // accounts for the different modulation modes.
    t_param_object* plain = param(box());
    dictionary_appendlong(d, sym("saved_object_attributes"), 1);
    t_param_object* restored = param(box());
    // Rebinding comes before object_free(d), otherwise the shared symbol would point at a freed
    // dictionary for whatever reads it next.
    bound->binding = before;
    object_free(d);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(plain->parameter_modmode, kModAdditive);
    EXPECT_EQ(restored->parameter_modmode, kModNone);
}

// An Int range is cut around the bound that was set first or is lowest: minimum 0 with maximum
// 1000 gives 0 + 255 = 255, maximum 100 with minimum -500 gives 100 - 255 = -155, and the pair 10
// 400 ends at 10 + 255 = 265.
TEST_F(ParamObjectTest, RangesFollowTheType)
{
    // One shape serves two lists: in steps it is an attribute to set and the text to set it to, in
    // expect an attribute to read and the text it must give.
    struct Step {
        const char* attr;
        const char* value;
    };
    // Order inside steps matters, since each bound is checked against the one already there. The
    // pair 0 10 after 300 555 shows why a pair has to be taken as a whole: cut against the old
    // maximum, its 0 would become 555 - 255 = 300.
    const struct Case {
        const char* what;
        t_atom_long type;
        std::vector<Step> steps;
        std::vector<Step> expect;
    } cases[] = {
        {"an Int range spans at most 255", 1, {{"parameter_mmin", "0"}, {"parameter_mmax", "1000"}},
         {{"parameter_mmax", "255."}, {"parameter_lmax", "255."}}},
        {"an Int minimum rises to the maximum - 255", 1, {{"parameter_mmax", "100"}, {"parameter_mmin", "-500"}},
         {{"parameter_mmin", "-155."}}},
        {"an Int range pair is cut to 255", 1, {{"parameter_range", "10 400"}},
         {{"parameter_range", "10 265"}, {"parameter_mmin", "10."}, {"parameter_mmax", "265."}}},
        {"an Int range pair is ordered", 1, {{"parameter_range", "400 10"}}, {{"parameter_range", "10 265"}}},
        {"an Int range at the integer edge is taken without overflow", 1, {{"parameter_range", "9223372036854775807 9223372036854775807"}},
         {{"parameter_type", "1"}}},
        {"an Int range below the old one is taken whole", 1,
         {{"parameter_range", "300 555"}, {"parameter_range", "0 10"}}, {{"parameter_range", "0 10"}}},
        {"a Float range pair is taken in order", 0, {{"parameter_range", "0.5 2.5"}},
         {{"parameter_range", "0.5 2.5"}}},
        {"a symbol keeps the bound", 0, {{"parameter_mmax", "high"}}, {{"parameter_mmax", "127."}}},
        {"an Enum without items gets two", 2, {},
         {{"parameter_enum", "0 1"}, {"parameter_lmin", "0."}, {"parameter_lmax", "1."},
          {"parameter_unitstyle", "10"}, {"parameter_mmin", "0"}, {"parameter_mmax", "1"}}},
        {"Enum items set the host range", 2, {{"parameter_enum", "low mid high"}},
         {{"parameter_lmax", "2."}, {"parameter_range", "low mid high"}, {"parameter_mmax", "2"}}},
        {"an Enum range is its items", 2, {{"parameter_range", "a b c"}}, {{"parameter_enum", "a b c"}}},
        {"an Enum minimum is 0", 2, {{"parameter_mmin", "5"}}, {{"parameter_mmin", "0"}}},
        {"a Blob has no range", 3, {{"parameter_range", "1 2"}}, {{"parameter_range", "<error>"}}},
    };
    for (const Case& k : cases) {
        // Each case gets a new parameter of its type, so no range or item list carries over from
        // the case before.
        t_param_object* x = typed(k.type);
        ASSERT_NE(x, nullptr) << k.what;
        // The result of set_text() is not looked at here. A refused value shows in the
        // expectations instead, as with the symbol "high", after which the maximum still reads
        // 127.
        for (const Step& s : k.steps)
            set_text(x, s.attr, s.value);
        for (const Step& e : k.expect)
            EXPECT_EQ(text_of(x, e.attr), e.value) << k.what << ": " << e.attr;
    }
}

// The maximum is taken as the index of the last item, with its fraction dropped and never fewer
// than two items: 2.7 gives 0 1 2, while 0 and -4 both give 0 1.
TEST_F(ParamObjectTest, AMaximumOnAnEnumWithoutItemsCountsTheItems)
{
    const struct {
        const char* maximum;
        const char* items;
    } cases[] = {{"3", "0 1 2 3"}, {"2.7", "0 1 2"}, {"0", "0 1"}, {"-4", "0 1"}};
    for (const auto& k : cases) {
        // The type field is written directly below, past the attribute's setter. Setting
        // parameter_type to Enum the usual way would already supply the items 0 1, and the state
        // without items could not be reached.
        t_param_object* x = param(box());
        ASSERT_NE(x, nullptr);
        // A restored Enum whose items have not been read yet.
        x->parameter_type = kParamEnum;
        set_text(x, "parameter_mmax", k.maximum);
        EXPECT_EQ(text_of(x, "parameter_enum"), k.items) << k.maximum;
        EXPECT_EQ(text_of(x, "parameter_type"), "2") << k.maximum;
    }
    // A maximum far beyond the item limit gives as many items as an Enum holds.
    t_param_object* x = param(box());
    ASSERT_NE(x, nullptr);
    // Again a direct write to the field, so that the list is still empty when the maximum arrives.
    x->parameter_type = kParamEnum;
    // The count has to be limited before items are made from it: 1e15 taken literally would ask
    // for about 1e15 items.
    object_attr_setfloat(x, sym("parameter_mmax"), 1e15);
    EXPECT_EQ(x->enum_count, kiv::params::kMaxItems);
}

// A mode is first limited to 0..4 and then checked against what the type offers. For an Int, 5
// becomes 4 and is kept, while 1 and 2 lie in range but are not offered and become 0. Enum, Blob
// and File end at 0 whatever is set.
TEST_F(ParamObjectTest, ModulationModeFollowsTheType)
{
    const struct {
        t_atom_long type;
        t_atom_long set;
        int32_t stored;
        const char* read;
        double clip;
    } cases[] = {
        {0, 1, 1, "1", 1.0}, {0, 2, 2, "2", 0.0}, {0, 7, 4, "4", 0.0}, {0, -3, 0, "0", 0.0},
        {1, 2, 0, "0", 0.0}, {1, 5, 4, "4", 0.0}, {1, 4, 4, "4", 0.0}, {1, 1, 0, "0", 0.0},
        {2, 4, 0, "0", 0.0}, {3, 4, 0, "0", 0.0}, {4, 1, 0, "0", 0.0},
    };
    for (const auto& k : cases) {
        t_param_object* x = typed(k.type);
        ASSERT_NE(x, nullptr);
        // 0.5 is neither of the expected results, so the check proves that setting the mode wrote
        // the clip value: 1.0 for mode 1, 0.0 for the others, even when the mode ends at None.
        x->parameter_clipmodulation_value = 0.5;
        object_attr_setlong(x, sym("parameter_modmode"), k.set);
        EXPECT_EQ(x->parameter_modmode, k.stored) << k.type << " " << k.set;
        EXPECT_EQ(text_of(x, "parameter_modmode"), k.read) << k.type << " " << k.set;
        EXPECT_EQ(x->parameter_clipmodulation_value, k.clip) << k.type << " " << k.set;
    }
    // An Int reads None for the modes it does not offer, whatever was stored.
    t_param_object* n = typed(1);
    // Stored directly, because the setter would turn these modes into 0 itself and the rule
    // applied on reading would go untested.
    for (int32_t stored : {1, 2, 3}) {
        n->parameter_modmode = stored;
        EXPECT_EQ(text_of(n, "parameter_modmode"), "0") << stored;
    }
    // Float to Int keeps modulation as Absolute.
    t_param_object* f = typed(0);
    // The starting mode is asserted because the conversion depends on it. A type change treats an
    // active mode differently from the mode setter: the setter drops a mode that an Int lacks to
    // None, the change from Float turns it into Absolute.
    ASSERT_EQ(f->parameter_modmode, kModAdditive);
    object_attr_setlong(f, sym("parameter_type"), 1);
    EXPECT_EQ(f->parameter_modmode, kModAbsolute);
    EXPECT_EQ(text_of(f, "parameter_modmode"), "4");
}

// Visibility is limited to 0..2 for all types, so 9 and 5 read 2 and -1 reads 0. For types 3 and 4
// the lowest value is 1: a 0 is raised to it, while 2 is kept.
TEST_F(ParamObjectTest, BlobsAndFilesAreNeverAutomated)
{
    const struct {
        t_atom_long type;
        t_atom_long set;
        const char* read;
    } cases[] = {
        {3, 0, "1"}, {3, 1, "1"}, {3, 2, "2"}, {4, 0, "1"}, {4, 9, "2"},
        {0, 0, "0"}, {1, 1, "1"}, {2, 2, "2"}, {0, 5, "2"}, {1, -1, "0"},
    };
    for (const auto& k : cases) {
        t_param_object* x = typed(k.type);
        ASSERT_NE(x, nullptr);
        object_attr_setlong(x, sym("parameter_invisible"), k.set);
        EXPECT_EQ(text_of(x, "parameter_invisible"), k.read) << k.type << " " << k.set;
    }
    // A type change re-applies the rule to the stored visibility.
    t_param_object* x = typed(0);
    // 0 is allowed for the Float, so it is really stored and the later change to Blob has
    // something to correct.
    object_attr_setlong(x, sym("parameter_invisible"), 0);
    object_attr_setlong(x, sym("parameter_type"), 3);
    EXPECT_EQ(x->parameter_invisible, kStoredOnly);
}

TEST_F(ParamObjectTest, TheTypeChoosesWhatTheOwnerOffers)
{
    // Disabled on the owner's valueof object and on its "_" twin, for each type.
    const std::vector<std::string> rows = {
        "parameter_range", "parameter_exponent", "parameter_steps", "parameter_speedlim", "parameter_defer",
        "parameter_unitstyle", "parameter_units", "parameter_info", "parameter_modmode", "parameter_modrange",
        "parameter_enum_icons",
    };
    // The strings hold one flag per position, but with opposite senses: in disabled a 1 switches
    // an attribute off, in the three item lists a 1 means the choice is offered. For type 2,
    // disabled has its ones at units, modmode and modrange; for type 1, modmodes offers only modes
    // 0 and 4.
    const struct {
        t_atom_long type;
        const char* disabled;  // one flag per row
        const char* modmodes;
        const char* visibilities;
        const char* unitstyles;
        const char* mappable_disabled;
    } cases[] = {
        {0, "0 0 0 0 0 0 0 0 0 1 1", "1 1 1 1 1", "1 1 1", "1 1 1 1 1 1 1 1 1 1 1", "0"},
        {1, "0 0 0 0 0 0 0 0 0 0 1", "1 0 0 0 1", "1 1 1", "1 1 1 1 1 1 1 1 1 1 1", "0"},
        {2, "0 0 0 0 0 0 1 0 1 1 0", "1 0 0 0 0", "1 1 1", "0 0 0 0 0 0 0 0 0 1 1", "0"},
        {3, "1 1 1 1 1 1 1 1 1 1 1", "0 0 0 0 0", "0 1 1", "0 0 0 0 0 0 0 0 0 0 1", "1"},
        {4, "1 1 1 1 1 1 1 1 1 1 1", "0 0 0 0 0", "0 1 1", "0 0 0 0 0 0 0 0 0 0 1", "1"},
    };
    // Turns the per-item flags into text such as "1 0 0 0 1", so that a failure prints the whole
    // list. The array comes back through av and is freed here once it has been read; with no items
    // the result is an empty string.
    auto enabled_items = [](void* x, const char* name) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        object_attr_getenumenabled(x, sym(name), &ac, &av);
        std::string out;
        for (t_atom_long i = 0; i < ac; ++i)
            out += (i ? " " : "") + std::to_string(atom_getlong(av + i));
        sysmem_freeptr(av);
        return out;
    };
    for (const auto& k : cases) {
        vbox* owner = box();
        t_param_object* x = param(owner);
        ASSERT_NE(x, nullptr);
        // From the other side of the table, so that every row has to change.
        object_attr_setlong(x, sym("parameter_type"), k.type <= 2 ? 3 : 0);
        object_attr_setlong(x, sym("parameter_type"), k.type);
        // The first holder is reached through the owner's valueof attribute, the second is the
        // owner itself, where the same attributes carry a leading "_".
        auto* valueof = static_cast<object*>(object_attr_get(owner, sym("valueof")));
        ASSERT_NE(valueof, nullptr);
        std::string on_valueof, on_twin;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            on_valueof += (i ? " " : "") + std::to_string(object_attr_getdisabled(valueof, sym(rows[i].c_str())));
            on_twin += (i ? " " : "") + std::to_string(object_attr_getdisabled(owner, sym(("_" + rows[i]).c_str())));
        }
        EXPECT_EQ(on_valueof, k.disabled) << k.type;
        EXPECT_EQ(on_twin, k.disabled) << k.type;
        // This attribute is read on the owner under its plain name, without a "_" twin, and
        // therefore stands outside the rows table.
        EXPECT_EQ(std::to_string(object_attr_getdisabled(owner, sym("parameter_mappable"))), k.mappable_disabled)
            << k.type;
        // The same item checks run on both holders, and only the prefix of the attribute names
        // differs.
        for (void* holder : {static_cast<void*>(valueof), static_cast<void*>(owner)}) {
            const char* prefix = holder == owner ? "_" : "";
            // The lambda returns a temporary string. Its c_str() stays valid until the end of the
            // full expression it is used in, which is long enough for enabled_items().
            auto name = [&](const char* n) { return std::string(prefix) + n; };
            EXPECT_EQ(enabled_items(holder, name("parameter_modmode").c_str()), k.modmodes) << k.type;
            EXPECT_EQ(enabled_items(holder, name("parameter_invisible").c_str()), k.visibilities) << k.type;
            EXPECT_EQ(enabled_items(holder, name("parameter_unitstyle").c_str()), k.unitstyles) << k.type;
        }
    }
}

// A listener of a parameter object: the attribute names of its "attr_modified" notices and
// the other messages it hears.
struct listener {
    // The object header has to stay the first member, since the same pointer is used as an object
    // by the kiv calls and as a listener by its own method.
    object ob;
    // Not owned: the vector belongs to the test and must outlive the listener, because each notice
    // appends to it.
    std::vector<std::string>* heard;
};

// For "attr_modified" the data is the attribute, which is asked for its name; that name is
// recorded in place of the message. Without data, or for another message, the message's own name
// is recorded.
void listener_notify(listener* x, symbol*, symbol* message, void*, void* data)
{
    if (message == sym("attr_modified") && data)
        x->heard->push_back(static_cast<symbol*>(object_method(data, sym("getname")))->name);
    else
        x->heard->push_back(message->name);
}

// Makes a listener already attached to server. The caller has to detach it and then free it, while
// heard is still alive.
listener* new_listener(std::vector<std::string>* heard, void* server)
{
    static kivclass* c = nullptr;
    // The registry is asked, not the static pointer, so the class is made again whenever no class
    // of that name is registered.
    if (!class_findbyname(sym("nobox"), sym("param_listener_test"))) {
        using kiv::objects::as_method;
        c = class_new("param_listener_test", nullptr, nullptr, sizeof(listener), nullptr, 0);
        class_addmethod(c, as_method(&listener_notify), "notify", atomtype_cant, 0);
        class_register(sym("nobox"), c);
    }
    auto* x = static_cast<listener*>(object_alloc(c));
    x->heard = heard;
    object_attach_byptr_register(x, server, sym("nobox"));
    return x;
}

// A patcher controller that answers the name of its current transaction.
struct fake_controller {
    object ob;
    symbol* transaction;
};

// The method returns the symbol itself, so the result can be compared by pointer or read through
// its name.
symbol* fake_controller_name(fake_controller* x)
{
    return x->transaction;
}

// The class is looked up on each call and created on the first, because the test makes several
// controllers. The caller frees the object, and has to clear the patcher's controller field before
// doing so.
fake_controller* new_controller(const char* transaction)
{
    kivclass* c = class_findbyname(sym("nobox"), sym("fake_controller"));
    if (!c) {
        using kiv::objects::as_method;
        c = class_new("fake_controller", nullptr, nullptr, sizeof(fake_controller), nullptr, 0);
        class_addmethod(c, as_method(&fake_controller_name), "gettransactionname", atomtype_cant, 0);
        class_register(sym("nobox"), c);
    }
    auto* x = static_cast<fake_controller*>(object_alloc(c));
    x->transaction = sym(transaction);
    return x;
}

// The transaction running while the owner goes decides between freed and replaced.
// "De-encapsulate" counts only on the parent patcher's controller: on the owner's own patcher it
// gives kOwnerFreed, on the parent it gives kOwnerReplaced even though the inner one says "Cut".
TEST_F(ParamObjectTest, AFreedOwnerLeavesItsValueAndPathBehind)
{
    const struct {
        const char* transaction;  // of the owner's patcher's controller; null for none
        const char* parent_transaction;
        int32_t state;
    } cases[] = {
        {nullptr, nullptr, kOwnerFreed},
        {"Cut", nullptr, kOwnerFreed},
        {"Paste replace", nullptr, kOwnerReplaced},
        {"Apply Prototype", nullptr, kOwnerReplaced},
        {"Encapsulate", nullptr, kOwnerReplaced},
        {"Cut", "De-encapsulate", kOwnerReplaced},
        {"De-encapsulate", nullptr, kOwnerFreed},
    };
    for (const auto& k : cases) {
        // A sub-patcher is made only for a case with a parent transaction; otherwise the owner
        // sits directly in p and the parent controller stays unused.
        t_jpatcher* sub = k.parent_transaction ? new_patcher_in(p) : nullptr;
        t_jpatcher* home = sub ? sub : p;
        fake_controller* controller = k.transaction ? new_controller(k.transaction) : nullptr;
        fake_controller* parent_controller = k.parent_transaction ? new_controller(k.parent_transaction) : nullptr;
        home->controller = reinterpret_cast<object*>(controller);
        if (sub)
            p->controller = reinterpret_cast<object*>(parent_controller);

        vbox* owner = box("obj-7", home);
        ASSERT_NE(owner, nullptr);
        owner->value = 42;
        t_param_object* x = param(owner);
        ASSERT_NE(x, nullptr);
        std::vector<std::string> heard;
        listener* l = new_listener(&heard, x);
        // The extra reference keeps x readable after the owner is gone. It is given back by
        // object_release() at the end of the case.
        object_retain(x);
        object_free(owner);

        const std::string what = std::string(k.transaction ? k.transaction : "none") + " / " +
                                 (k.parent_transaction ? k.parent_transaction : "none");
        // The state is checked together with the cleared owner pointer: from here on, the value
        // and the path can come only from what the parameter saved itself.
        EXPECT_EQ(x->parameter_bogus, k.state) << what;
        EXPECT_EQ(x->owner, nullptr) << what;
        // An assertion, not an expectation, since the next line reads the first saved atom.
        ASSERT_EQ(x->saved_count, 1) << what;
        EXPECT_EQ(atom_getlong(x->saved_value), 42) << what;
        ASSERT_NE(x->saved_box_path, nullptr) << what;
        // The path is the bare box name also in the case where the box sits in a sub-patcher.
        EXPECT_STREQ(x->saved_box_path->name, "obj-7") << what;
        EXPECT_NE(std::find(heard.begin(), heard.end(), "parameter_bogus"), heard.end()) << what;

        // The listener is detached while x still exists, and both patchers lose their controller
        // pointers before the controllers are freed, so nothing is left pointing at a freed
        // object. Without a sub-patcher, home and p are the same and the field is simply cleared
        // twice.
        object_detach_byptr(l, x);
        object_free(l);
        object_release(x);
        home->controller = nullptr;
        p->controller = nullptr;
        if (controller)
            object_free(controller);
        if (parent_controller)
            object_free(parent_controller);
        if (sub)
            object_free(sub);
    }
}

// A value box whose value is an object of its own that cannot be copied.
struct thing {
    object ob;
};

struct objvbox {
    // The vbox comes first so that a pointer to the whole can be passed as a vbox, as the test
    // does with box() and vbox_setvalueof().
    vbox v;
    // Owned by the box: made in objvbox_new() and freed in objvbox_free().
    thing* held;
};

// The atom carries the pointer to held itself, so whoever keeps the answer beyond the box's life
// keeps a pointer to a freed object.
t_kiv_err objvbox_valueof_get(objvbox* x, void*, t_atom_long* ac, atom** av)
{
    atom a;
    atom_setobj(&a, x->held);
    return answer_one(ac, av, a);
}

// Forwards to the attribute getter, so the method and the valueof attribute give the same object.
t_kiv_err objvbox_getvalueof(objvbox* x, t_atom_long* ac, atom** av)
{
    return objvbox_valueof_get(x, nullptr, ac, av);
}

void* objvbox_new(symbol* s, t_atom_long argc, atom* argv)
{
    using kiv::objects::as_method;
    kivclass* things = class_findbyname(sym("nobox"), sym("param_test_thing"));
    if (!things) {
        things = class_new("param_test_thing", nullptr, nullptr, sizeof(thing), nullptr, 0);
        class_register(sym("nobox"), things);
    }
    auto x = static_cast<objvbox*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->v.b, 0, argc, argv);
    x->v.b.b_firstin = reinterpret_cast<object*>(x);
    // Held is filled before the valueof attribute is added and before jbox_ready(), because the
    // getter hands out x->held as it stands.
    x->held = static_cast<thing*>(object_alloc(things));
    object_addattr(x, attribute_new("valueof", sym("atom"), 0, as_method(&objvbox_valueof_get), nullptr));
    jbox_ready(&x->v.b);
    return x;
}

// Held is freed last, so a request for the value during jbox_free() still finds a live object.
void objvbox_free(objvbox* x)
{
    jbox_free(&x->v.b);
    object_free(x->held);
}

// The saved value of a freed owner holds no object of the owner's: the parameter frees what it
// keeps, and the owner has freed its own.
TEST_F(ParamObjectTest, AFreedOwnersObjectValueIsNotKeptByTheParameter)
{
    using kiv::objects::as_method;
    kivclass* c = class_findbyname(sym("box"), sym("objvbox"));
    if (!c) {
        c = class_new("objvbox", as_method(&objvbox_new), as_method(&objvbox_free), sizeof(objvbox), nullptr,
                      atomtype_gimme, 0);
        jbox_initclass(c, 0);
        class_addmethod(c, as_method(&objvbox_getvalueof), "getvalueof", atomtype_cant, 0);
        class_addmethod(c, as_method(&vbox_setvalueof), "setvalueof", atomtype_cant, 0);
        class_register(sym("box"), c);
    }
    vbox* owner = box(nullptr, nullptr, "objvbox");
    ASSERT_NE(owner, nullptr);
    t_param_object* x = param(owner);
    ASSERT_NE(x, nullptr);
    object_retain(x);
    object_free(owner);
    // One atom is still saved, only not one of object type. The release that follows drops the
    // test's own reference to the parameter.
    ASSERT_EQ(x->saved_count, 1);
    EXPECT_NE(atom_gettype(x->saved_value), atomtype_object);
    object_release(x);
}

TEST_F(ParamObjectTest, TheOwnersChangesReachTheParameter)
{
    // Values kept as atoms: Stored Only numbers and visible blobs; automated numbers are not.
    const struct {
        t_atom_long type;
        t_atom_long visibility;
        bool kept;
    } cases[] = {{0, 1, true}, {0, 0, false}, {2, 1, true}, {3, 1, true}, {3, 2, false}};
    for (const auto& k : cases) {
        vbox* owner = box();
        t_param_object* x = param(owner);
        ASSERT_NE(x, nullptr);
        object_attr_setlong(x, sym("parameter_type"), k.type);
        object_attr_setlong(x, sym("parameter_invisible"), k.visibility);
        // Two values in a row show that the second replaces the first at index 0 of the array.
        for (t_atom_long value : {7, 9}) {
            owner->value = value;
            // Writing owner->value tells the parameter nothing; it is the "modified" notice that
            // makes it take the value.
            object_notify(owner, sym("modified"), nullptr);
            // -1 stands for "no array kept" and differs from both test values.
            t_atom_long kept = -1;
            if (x->blob_value) {
                atom a;
                atomarray_getindex(x->blob_value, 0, &a);
                kept = atom_getlong(&a);
            }
            EXPECT_EQ(kept, k.kept ? value : -1) << k.type << " " << k.visibility;
        }
    }
    // The owner's annotation texts are mirrored, and the parameter's go to the owner.
    vbox* owner = box();
    t_param_object* x = param(owner);
    std::vector<std::string> heard;
    listener* l = new_listener(&heard, x);
    object_attr_setsym(owner, sym("annotation"), sym("Cutoff of the filter"));
    EXPECT_EQ(text_of(x, "parameter_info"), "Cutoff of the filter");
    EXPECT_NE(std::find(heard.begin(), heard.end(), "parameter_info"), heard.end());
    // Inside an abstraction, a registered parameter keeps the settings changed on its owner.
    object_attr_setlong(owner, sym("_parameter_steps"), 4);
    // The change to 4 leaves no trace, because the parameter is not yet marked as initialised and
    // inside an abstraction. The two flags are set directly below, and only the change to 5 is
    // recorded.
    EXPECT_EQ(x->abstraction_overrides, nullptr);
    x->initialized = 1;
    x->in_abstraction = 1;
    object_attr_setlong(owner, sym("_parameter_steps"), 5);
    object_attr_setsym(owner, sym("annotation"), sym("Cutoff"));
    ASSERT_NE(x->abstraction_overrides, nullptr);
    long n = 0;
    atom* steps = nullptr;
    EXPECT_EQ(dictionary_getatoms(x->abstraction_overrides, sym("parameter_steps"), &n, &steps), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atom_getlong(steps), 5);
    // The annotation was changed under the same flags, yet the steps entry is the only one:
    // mirrored texts do not count as overrides.
    EXPECT_EQ(dictionary_getentrycount(x->abstraction_overrides), 1);
    set_text(x, "parameter_info", "Cutoff");
    EXPECT_EQ(object_attr_getsym(owner, sym("annotation")), sym("Cutoff"));
    EXPECT_EQ(text_of(x, "parameter_info"), "Cutoff");
    object_detach_byptr(l, x);
    object_free(l);
}

// The same attribute can be shown for one type and hidden for another, so the type is part of each
// case: the short name is shown for a Blob but not for a File, the exponent for a Float but not
// for a Blob.
TEST_F(ParamObjectTest, TheParametersWindowShowsWhatTheTypeUses)
{
    const struct {
        t_atom_long type;
        const char* attr;
        bool shown;
    } cases[] = {
        {0, "parameter_mapping_index", false}, {0, "parameter_type", true},   {0, "parameter_modmode", true},
        {2, "parameter_modmode", false},       {2, "parameter_units", false}, {2, "parameter_info", true},
        {0, "parameter_exponent", true},       {4, "parameter_longname", true}, {4, "parameter_shortname", false},
        {3, "parameter_shortname", true},      {3, "parameter_exponent", false}, {3, "parameter_info", false},
        {3, "parameter_initial", true},
    };
    for (const auto& k : cases) {
        t_param_object* x = typed(k.type);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(param_object_display_enabled(x, sym(k.attr)), k.shown) << k.type << " " << k.attr;
    }
    // Nothing of a parameter whose mode is off; no type choice when the class fixes it.
    t_param_object* off = typed(0);
    // With the mode off even the long name is hidden, which the table above shows for a File, the
    // type with the fewest settings left.
    off->parameter_bogus = kSwitchedOff;
    EXPECT_FALSE(param_object_display_enabled(off, sym("parameter_longname")));
    t_param_object* fixed = typed(0);
    object_attr_setlong(fixed, sym("parameter_type_enable"), 0);
    EXPECT_FALSE(param_object_display_enabled(fixed, sym("parameter_type")));
    // A blob whose initial value is an object is not shown as text.
    t_param_object* blob = typed(3);
    t_dictionary* d = dictionary_new();
    atom a;
    atom_setobj(&a, d);
    // The initial value becomes a dictionary, and the test's own d is freed before the question is
    // asked. The table has the same attribute shown for a Blob without such a value, so the object
    // makes the difference.
    object_attr_setvalueof(blob, sym("parameter_initial"), 1, &a);
    object_free(d);
    EXPECT_FALSE(param_object_display_enabled(blob, sym("parameter_initial")));
}

TEST_F(ParamObjectTest, AParameterFreedBeforeItsOwnerLeavesTheOwnerWithout)
{
    vbox* owner = box();
    t_param_object* x = param(owner);
    ASSERT_NE(x, nullptr);
    // The reverse of the usual order. Asking the owner again must give null and not a new
    // parameter, and the owner is then freed with no parameter left to deal with.
    object_free(x);
    EXPECT_EQ(param(owner), nullptr);
    EXPECT_FALSE(object_parameter_is_parameter(reinterpret_cast<object*>(owner)));
    object_free(owner);
}

// A hub that reports index 5 as taken.
struct fake_hub {
    object ob;
};

// The yes or no travels as a pointer-sized result, 1 or 0, because the method is declared to
// return void*.
void* fake_hub_indexexists(fake_hub*, t_atom_long index, void*)
{
    return reinterpret_cast<void*>(index == 5 ? 1 : 0);
}

TEST_F(ParamObjectTest, ATakenMappingIndexWarnsAnInitialisedParameterAndIsStored)
{
    using kiv::objects::as_method;
    kivclass* c = class_new("fake_hub", nullptr, nullptr, sizeof(fake_hub), nullptr, 0);
    class_addmethod(c, as_method(&fake_hub_indexexists), "automappingindexexists", atomtype_cant, 0);
    class_register(sym("nobox"), c);
    auto* hub = static_cast<fake_hub*>(object_alloc(c));
    // The hub is stored in the patcher before the boxes are made, under the name by which it is
    // removed again at the end.
    object_obex_storeflags(p, sym("_parameter_hub"), hub, 2);

    // A taken index is a warning and not an error: 5 answers 0 and is stored, and the message
    // appears only if the parameter is initialised. Text that is no number answers -1 and leaves
    // the index at 0.
    const struct {
        char initialized;
        const char* index;
        t_kiv_err result;
        const char* stored;
        bool warned;
    } cases[] = {
        {1, "5", 0, "5", true}, {0, "5", 0, "5", false}, {1, "3", 0, "3", false},
        {1, "0", 0, "0", false}, {1, "five", -1, "0", false},
    };
    for (const auto& k : cases) {
        t_param_object* x = param(box());
        ASSERT_NE(x, nullptr);
        x->initialized = k.initialized;
        // Cleared for each case, so that a warning posted by an earlier one cannot satisfy this
        // check.
        core.lines.clear();
        EXPECT_EQ(set_text(x, "parameter_mapping_index", k.index), k.result) << k.index;
        EXPECT_EQ(text_of(x, "parameter_mapping_index"), k.stored) << k.index;
        EXPECT_EQ(core.posted("Automapping index exists."), k.warned) << k.index << " " << int(k.initialized);
    }
    // Taken out of the patcher first, so that p holds no pointer to the hub when it is freed.
    object_obex_chuck(p, sym("_parameter_hub"));
    object_free(hub);
}

// A plug device of the host: "getlearningcolor" writes a colour and the learning mode.
struct fake_device {
    object ob;
    t_atom_long learning;
};

// The caller provides room for four doubles and one integer; both results are written through the
// pointers.
void fake_device_learningcolor(fake_device* x, double* colour, t_atom_long* mode)
{
    for (int i = 0; i < 4; ++i)
        colour[i] = 1.0;
    *mode = x->learning;
}

TEST_F(ParamObjectTest, LearningModeComesFromThePlugDevice)
{
    using kiv::objects::as_method;
    for (const char* name : {"arvoowner", "jqv_device", "kivtilde_plugdevice"}) {
        kivclass* c = class_new(name, nullptr, nullptr, sizeof(fake_device), nullptr, 0);
        class_addmethod(c, as_method(&fake_device_learningcolor), "getlearningcolor", atomtype_cant, 0);
        class_register(sym("nobox"), c);
    }
    // With no device stored in p, the mode reads 0.
    t_param_object* without = param(box());
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(text_of(without, "parameter_learning_mode"), "0");

    // Counted up before use, so the three devices report 3, 4 and 5. None equals the 0 read
    // without a device, and a reading left over from the previous round would not match.
    t_atom_long mode = 2;
    for (const char* name : {"arvoowner", "jqv_device", "kivtilde_plugdevice"}) {
        t_jpatcher* device_patcher = new_patcher();
        auto* device = static_cast<fake_device*>(object_alloc(class_findbyname(sym("nobox"), sym(name))));
        device->learning = ++mode;
        // The device is placed in a patcher of its own for each class name, before the box is made
        // in it.
        object_obex_storeflags(device_patcher, sym("##plugdevice##"), device, 2);
        t_param_object* x = param(box(nullptr, device_patcher));
        ASSERT_NE(x, nullptr) << name;
        EXPECT_EQ(text_of(x, "parameter_learning_mode"), std::to_string(mode)) << name;
        // The patcher goes first, so the device it refers to is still alive while the patcher is
        // torn down.
        object_free(device_patcher);
        object_free(device);
    }
}

TEST_F(ParamObjectTest, AutomationReachesClientsOnlyWhileCounted)
{
    t_param_object* x = param(box());
    ASSERT_NE(x, nullptr);
    std::vector<std::string> heard;
    listener* l = new_listener(&heard, x);
    int value = 0;
    // Sends the three messages in a fixed order, which the comparison below relies on as it checks
    // the whole list.
    auto send_all = [&] {
        for (const char* m : {"param_automate", "param_clipmodulate", "param_parammodulate"})
            object_method(x, sym(m), &value);
    };
    send_all();
    EXPECT_TRUE(heard.empty());
    // Clients are counted, not just flagged: two adds and one remove leave 1, so the messages
    // still pass. The second remove brings the count to 0 and the parameter falls silent again.
    object_method(x, sym("parameter_autoclient_add"));
    object_method(x, sym("parameter_autoclient_add"));
    object_method(x, sym("parameter_autoclient_remove"));
    send_all();
    EXPECT_EQ(heard, (std::vector<std::string>{"param_automate", "param_clipmodulate", "param_parammodulate"}));
    heard.clear();
    object_method(x, sym("parameter_autoclient_remove"));
    send_all();
    EXPECT_TRUE(heard.empty());
    object_detach_byptr(l, x);
    object_free(l);
}

}  // namespace
}  // namespace kiv::test
