// An abstraction's arguments in its boxes: "#1".."#9" references become the instance's
// arguments (missing ones 0, "#0" unique per instance), every instance of a parse-once document
// sees its own, and saving writes the references as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/jfileformat.h"
#include "kiv/jloading.h"
#include "kiv/jaccess.h"
#include "temp_folder.h"
#include "patcher/support/box_fixture.h"
#include "patcher/support/dict_reading.h"

namespace kiv::test {
namespace {

constexpr t_fourcc kJSON = 0x4A534F4E;

class InstanceArguments : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        files.make();
        folder = files.path;
        files.write("abs.kivpat", R"({"patcher": {"boxes": [{"box": {
            "kivclass": "tbox", "id": "obj-1", "varname": "#1_level", "hint": "#0_x",
            "patching_rect": ["#2", 30, 40, 20]}}], "lines": []}})");
    }
    static t_jbox* first_box(void* patcher)
    {
        return reinterpret_cast<t_jbox*>(jpatcher_get_firstobject(static_cast<object*>(patcher)));
    }
    TempFolder files;
    short folder = 0;
};

struct Instance {
    std::vector<atom> args;
    const char* varname;
    double x;
};

std::vector<atom> args(const char* first, t_atom_long second)
{
    atom av[2];
    atom_setsym(av, gensym(first));
    atom_setlong(av + 1, second);
    return {av[0], av[1]};
}

// Several instances made from one parsed document (a bulk load keeps it): each sees its own
// arguments, not those substituted for an earlier one.
TEST_F(InstanceArguments, EachInstanceOfACachedDocumentGetsItsOwnArguments)
{
    const std::vector<Instance> cases = {
        {args("seven", 12), "seven_level", 12},
        {args("eight", 40), "eight_level", 40},
        {{}, "0_level", 0},
        {args("nine", 3), "nine_level", 3},
    };
    jpatcher_bulk_load_begin();
    std::vector<void*> made;
    std::vector<std::string> zeros;
    for (const auto& c : cases) {
        atom* av = const_cast<atom*>(c.args.data());
        void* instance = intload_type("abs.kivpat", folder, kJSON, static_cast<t_atom_long>(c.args.size()), av);
        ASSERT_NE(instance, nullptr) << c.varname;
        made.push_back(instance);
        t_jbox* b = first_box(instance);
        ASSERT_NE(b, nullptr) << c.varname;
        EXPECT_EQ(object_attr_getsym(b, sym("varname")), sym(c.varname));
        EXPECT_EQ(b->b_patching_rect.x, c.x) << c.varname;
        EXPECT_EQ(b->b_patching_rect.y, 30) << c.varname;
        symbol* zero = object_attr_getsym(b, sym("hint"));
        ASSERT_NE(zero, nullptr);
        EXPECT_NE(std::string(zero->name), "#0_x");
        zeros.push_back(zero->name);
    }
    jpatcher_bulk_load_end();
    for (size_t i = 1; i < zeros.size(); ++i)
        EXPECT_NE(zeros[i], zeros[i - 1]);
    for (void* instance : made)
        object_free(instance);
}

// A box whose class is missing becomes a placeholder made from the same cached dictionary: it
// too must leave the references in place for the next instance, and save them.
TEST_F(InstanceArguments, PlaceholdersOfACachedDocumentGetTheirOwnArguments)
{
    files.write("lost.kivpat", R"({"patcher": {"boxes": [{"box": {
        "kivclass": "no_such_class_anywhere", "id": "obj-1", "hint": "#1_h",
        "patching_rect": [10, 20, 30, 40]}}], "lines": []}})");
    jpatcher_bulk_load_begin();
    std::vector<void*> made;
    for (const char* name : {"first", "second", "third"}) {
        atom av[1];
        atom_setsym(av, gensym(name));
        void* instance = intload_type("lost.kivpat", folder, kJSON, 1, av);
        ASSERT_NE(instance, nullptr) << name;
        made.push_back(instance);
        t_jbox* b = first_box(instance);
        ASSERT_NE(b, nullptr) << name;
        symbol* hint = object_attr_getsym(b, sym("hint"));
        ASSERT_NE(hint, nullptr) << name;
        EXPECT_EQ(std::string(hint->name), std::string(name) + "_h");
    }
    jpatcher_bulk_load_end();
    // Saved, the placeholder writes the reference and nothing of the substitution.
    t_dictionary* d = dictionary_new();
    ASSERT_EQ(jpatcher_appendtodictionary(static_cast<t_jpatcher*>(made[1]), d), 0);
    auto boxes = entries(sub(d, "patcher"), "boxes", "box");
    ASSERT_EQ(boxes.size(), 1u);
    symbol* hint = nullptr;
    dictionary_getsym(boxes[0], sym("hint"), &hint);
    EXPECT_EQ(hint, sym("#1_h"));
    EXPECT_FALSE(dictionary_hasentry(boxes[0], sym("replaced_args")));
    object_free(d);
    for (void* instance : made)
        object_free(instance);
}

// A box class that records the order of the entries of the dictionary it is made from.
std::vector<std::vector<std::string>>& seen_orders()
{
    static std::vector<std::vector<std::string>> orders;
    return orders;
}

void* orderbox_new(symbol* s, t_atom_long argc, atom* argv)
{
    if (argc > 1)
        seen_orders().push_back(keys(static_cast<t_dictionary*>(atom_getobj(argv + 1))));
    return tbox_new(s, argc, argv);
}

// Later instances of a cached document are made from the entries in the document's order.
TEST_F(InstanceArguments, LaterInstancesSeeTheEntriesInTheirOrder)
{
    using kiv::objects::as_method;
    kivclass* c = class_new("orderbox", as_method(&orderbox_new), as_method(&tbox_free), sizeof(tbox), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, JBOX_DRAWFIRSTIN | JBOX_COLOR);
    class_register(sym("box"), c);
    files.write("order.kivpat", R"({"patcher": {"boxes": [{"box": {
        "kivclass": "orderbox", "id": "obj-1", "hint": "#1_h", "varname": "v",
        "patching_rect": [10, 20, 30, 40]}}], "lines": []}})");
    seen_orders().clear();
    jpatcher_bulk_load_begin();
    std::vector<void*> made;
    for (const char* name : {"first", "second"}) {
        atom av[1];
        atom_setsym(av, gensym(name));
        made.push_back(intload_type("order.kivpat", folder, kJSON, 1, av));
        ASSERT_NE(made.back(), nullptr) << name;
    }
    jpatcher_bulk_load_end();
    ASSERT_EQ(seen_orders().size(), 2u);
    auto without_replaced = [](std::vector<std::string> keys) {
        std::erase(keys, std::string("replaced_args"));
        return keys;
    };
    EXPECT_EQ(without_replaced(seen_orders()[1]), without_replaced(seen_orders()[0]));
    for (void* instance : made)
        object_free(instance);
}

TEST_F(InstanceArguments, SavingWritesTheReferencesNotTheirValues)
{
    auto av = args("seven", 12);
    void* instance = intload_type("abs.kivpat", folder, kJSON, 2, av.data());
    ASSERT_NE(instance, nullptr);
    t_dictionary* d = dictionary_new();
    ASSERT_EQ(jpatcher_appendtodictionary(static_cast<t_jpatcher*>(instance), d), 0);
    auto boxes = entries(sub(d, "patcher"), "boxes", "box");
    ASSERT_EQ(boxes.size(), 1u);
    symbol* varname = nullptr;
    dictionary_getsym(boxes[0], sym("varname"), &varname);
    EXPECT_EQ(varname, sym("#1_level"));
    long ac = 0;
    atom* rect = nullptr;
    ASSERT_EQ(dictionary_getatoms(boxes[0], sym("patching_rect"), &ac, &rect), 0);
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(atom_getsym(rect), sym("#2"));
    EXPECT_EQ(atom_getfloat(rect + 1), 30);
    EXPECT_FALSE(dictionary_hasentry(boxes[0], sym("replaced_args")));
    object_free(d);
    object_free(instance);
}

// A document opened by a user keeps its references: the placeholders stand for themselves.
TEST_F(InstanceArguments, AUserOpenedDocumentKeepsItsReferences)
{
    void* opened = fileload("abs.kivpat", folder);
    ASSERT_NE(opened, nullptr);
    t_jbox* b = first_box(opened);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_attr_getsym(b, sym("varname")), sym("#1_level"));
    EXPECT_EQ(object_attr_getsym(b, sym("hint")), sym("#0_x"));
    object_free(opened);
}

}  // namespace
}  // namespace kiv::test
