// Reading a value into the caller's own array: the count handed back is the number of atoms
// written, also when the node has no value.
#include <gtest/gtest.h>

#include "kernel/xml/xml_test_support.h"
#include "kiv/atom.h"

namespace {

using kiv::test::Doc;

TEST(XmlTreeValueReads, CallerArrayCountIsWhatWasWritten)
{
    Doc doc;
    auto* e = reinterpret_cast<t_xmltree_element*>(doc.element("e"));
    t_xmltree_node* node = &e->node;
    ASSERT_EQ(xmltree_element_setattribute(e, gensym("k"), 0, nullptr), 0);
    atom one{};
    atom_setlong(&one, 7);
    const struct {
        const char* what;
        void (*set)(t_xmltree_node*, atom*);
        t_atom_long expected;
    } cases[] = {
        {"no value", [](t_xmltree_node* n, atom*) { xmltree_node_nodevalue(n, nullptr, 0, nullptr); }, 0},
        {"one atom", [](t_xmltree_node* n, atom* a) { xmltree_node_nodevalue(n, nullptr, 1, a); }, 1},
        {"empty text", [](t_xmltree_node* n, atom*) { xmltree_node_setnodevalasstring(n, ""); }, 0},
        {"two words", [](t_xmltree_node* n, atom*) { xmltree_node_setnodevalasstring(n, "a b"); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(node, &one);
        atom out[4]{};
        atom* av = out;
        t_atom_long ac = 4;
        EXPECT_EQ(xmltree_node_getnodevalue(node, nullptr, &ac, &av), 0);
        EXPECT_EQ(ac, c.expected);
        EXPECT_EQ(av, out);
    }
    // An attribute without a value reads the same way.
    atom out[4]{};
    atom* av = out;
    t_atom_long ac = 4;
    EXPECT_EQ(xmltree_element_getattribute(e, gensym("k"), &ac, &av), 0);
    EXPECT_EQ(ac, 0);
    freeobject(e);
}

}  // namespace
