// Node values as atoms and text, typed accessors, element attributes and character data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/xml/xml_test_support.h"
#include "kiv/atom.h"

namespace {

using kiv::test::chars;
using kiv::test::Doc;

// Reads the value as text into a block made by the call, requested with a null pointer and a size
// of 0, and freed here. A failed expectation doesn't stop the helper, hence the null test on text.
std::string as_text(t_xmltree_node* x)
{
    char* text = nullptr;
    t_atom_long size = 0;
    EXPECT_EQ(xmltree_node_getnodevalasstring(x, &size, &text), 0);
    std::string out = text ? text : "";
    // The size counts the closing zero: "1 2.5 foo" has 9 characters and gives 10, and an empty
    // text gives 1.
    EXPECT_EQ(size, static_cast<t_atom_long>(out.size() + 1));
    if (text)
        sysmem_freeptr(text);
    return out;
}

atom sym(const char* s)
{
    atom a{};
    atom_setsym(&a, gensym(s));
    return a;
}

atom num(t_atom_long v)
{
    atom a{};
    atom_setlong(&a, v);
    return a;
}

atom real(double v)
{
    atom a{};
    atom_setfloat(&a, v);
    return a;
}

// Only the type is set, as a comma atom carries no content of its own.
atom comma()
{
    atom a{};
    a.a_type = atomtype_comma;
    return a;
}

TEST(XmlTreeValues, TextReadsAsAtomsAndBack)
{
    Doc doc;
    t_xmltree_node* e = doc.element("e");
    // Splits at the spaces and gives each word the narrowest fitting type: 1 becomes a long, 2.5 a
    // float and foo a symbol.
    ASSERT_EQ(xmltree_node_setnodevalasstring(e, "1 2.5 foo"), 0);
    t_atom_long ac = 0;
    atom* av = nullptr;
    // A null array with a count of 0 asks the call to make the block, which the test then has to
    // free.
    ASSERT_EQ(xmltree_node_getnodevalue(e, nullptr, &ac, &av), 0);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(av[0].a_type, atomtype_long);
    EXPECT_EQ(av[0].a_w.w_long, 1);
    EXPECT_EQ(av[1].a_type, atomtype_float);
    EXPECT_EQ(av[1].a_w.w_float, 2.5);
    EXPECT_EQ(av[2].a_type, atomtype_symbol);
    EXPECT_EQ(av[2].a_w.w_sym, gensym("foo"));
    EXPECT_EQ(as_text(e), "1 2.5 foo");

    // The atoms read back are the value again, now as atoms.
    ASSERT_EQ(xmltree_node_nodevalue(e, nullptr, ac, av), 0);
    // Storing atoms drops the text form, so the next as_text has to build the text from the atoms
    // and still arrive at the same string.
    EXPECT_EQ(e->value_kind, XMLTREE_VALUE_ATOMS);
    EXPECT_EQ(e->value_text, nullptr);
    EXPECT_EQ(as_text(e), "1 2.5 foo");
    // The node is read again below and must still give 2.5, so its value can't depend on this
    // block.
    sysmem_freeptr(av);

    // A caller's array takes as many as fit.
    atom two[2];
    atom* p = two;
    // Going in, ac is the room in the array; coming out, it is the number written. Three atoms
    // with room for two give 2 and no error.
    ac = 2;
    ASSERT_EQ(xmltree_node_getnodevalue(e, nullptr, &ac, &p), 0);
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(two[1].a_w.w_float, 2.5);
    freeobject(e);
}

// A node with no value, or empty text, hands out no atoms: the caller's array is left as it was,
// and no block is made.
TEST(XmlTreeValues, NoValueHandsOutNoAtoms)
{
    Doc doc;
    // Null stands for an element whose value was never set. The cast gives the list a single
    // element type; a bare nullptr beside the strings would not compile.
    for (const char* text : {static_cast<const char*>(nullptr), "", "   "}) {
        t_xmltree_node* e = doc.element("e");
        if (text)
            ASSERT_EQ(xmltree_node_setnodevalasstring(e, text), 0);
        atom mine[2] = {num(7), num(8)};
        atom* p = mine;
        t_atom_long ac = 2;
        ASSERT_EQ(xmltree_node_getnodevalue(e, nullptr, &ac, &p), 0);
        EXPECT_EQ(ac, 0);
        EXPECT_EQ(p, mine);
        EXPECT_EQ(mine[0].a_w.w_long, 7);
        // Starts as a non-null address that is never followed, so the null check below proves that
        // the call itself cleared the pointer.
        atom* made = reinterpret_cast<atom*>(1);
        ac = 0;
        ASSERT_EQ(xmltree_node_getnodevalue(e, nullptr, &ac, &made), 0);
        EXPECT_EQ(ac, 0);
        EXPECT_EQ(made, nullptr);
        freeobject(e);
    }
}

TEST(XmlTreeValues, AtomsAsText)
{
    // A comma joins the word before it and is followed by a space. The float 1.0 is written as
    // "1.", where the point keeps it apart from the long 1.
    const struct {
        std::vector<atom> atoms;
        const char* text;
    } cases[] = {
        {{num(1), real(2.5), sym("foo")}, "1 2.5 foo"},
        {{sym("a"), comma(), sym("b")}, "a, b"},
        {{real(1.0)}, "1."},
        {{real(0.25), num(-3)}, "0.25 -3"},
        {{}, ""},
    };
    Doc doc;
    // One element serves all the cases, so each value must fully replace the last; the empty list
    // at the end has to clear "0.25 -3".
    t_xmltree_node* e = doc.element("e");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        xmltree_node_nodevalue(e, nullptr, static_cast<t_atom_long>(c.atoms.size()),
                               const_cast<atom*>(c.atoms.data()));
        EXPECT_EQ(as_text(e), c.text);
    }
    // A small buffer of the caller's is cut and terminated.
    std::vector<atom> three = {num(1), real(2.5), sym("foo")};
    xmltree_node_nodevalue(e, nullptr, 3, three.data());
    char small[4] = "xyz";
    char* p = small;
    // Room for 4 means three characters and the closing zero, so "1 2.5 foo" is cut to "1 2", in
    // the middle of a number. The size handed back is 4, again counting the zero.
    t_atom_long size = sizeof small;
    ASSERT_EQ(xmltree_node_getnodevalasstring(e, &size, &p), 0);
    EXPECT_STREQ(small, "1 2");
    EXPECT_EQ(size, 4);
    freeobject(e);
}

TEST(XmlTreeValues, TypedAccessors)
{
    Doc doc;
    t_xmltree_node* e = doc.element("e");
    ASSERT_EQ(xmltree_node_setnodevalasstring(e, "a b c d e"), 0);
    symbol* syms[2] = {};
    // Returns how many values the node holds, not how many were written: 5 here, with only two
    // slots filled. A caller must limit its loop to its own array size.
    EXPECT_EQ(xmltree_node_getnodevalue_sym_array(e, 2, syms), 5);
    EXPECT_EQ(syms[0], gensym("a"));
    EXPECT_EQ(syms[1], gensym("b"));
    EXPECT_EQ(xmltree_node_getnodevalue_sym_array(e, 2, nullptr), 0);

    // 0.5 is exact in binary, so the comparison holds whether the value is kept as float or
    // double.
    ASSERT_EQ(xmltree_node_nodevalue_float(e, 0.5f), 0);
    EXPECT_EQ(xmltree_node_getnodevalue_float(e), 0.5f);
    // 2 to the 40th doesn't fit in 32 bits, so any narrowing on the way in or out would show.
    ASSERT_EQ(xmltree_node_nodevalue_long(e, 1LL << 40), 0);
    EXPECT_EQ(xmltree_node_getnodevalue_long(e), 1LL << 40);
    t_atom_long longs[3] = {1, 2, 3};
    ASSERT_EQ(xmltree_node_nodevalue_long_array(e, 3, longs), 0);
    EXPECT_EQ(as_text(e), "1 2 3");
    // A count of zero removes the value altogether. The typed getters then answer with a default
    // instead of an error.
    ASSERT_EQ(xmltree_node_nodevalue_long_array(e, 0, longs), 0);
    EXPECT_EQ(e->value_kind, XMLTREE_VALUE_NONE);
    EXPECT_EQ(xmltree_node_getnodevalue_sym(e), gensym(""));
    EXPECT_EQ(xmltree_node_getnodevalue_long(e), 0);

    // Array setters take at most 2,048 values.
    std::vector<float> many(3000, 1.5f);
    // The call returns 0 although 952 of the 3000 values are dropped, so a caller can't learn of
    // the cut from the result.
    ASSERT_EQ(xmltree_node_nodevalue_float_array(e, 3000, many.data()), 0);
    EXPECT_EQ(e->value_count, 2048);

    // On null a getter gives its default, while a setter returns -1.
    EXPECT_EQ(xmltree_node_getnodevalue_sym(nullptr), gensym(""));
    EXPECT_EQ(xmltree_node_nodevalue_sym(nullptr, gensym("a")), -1);
    EXPECT_EQ(xmltree_node_nodevalue_long_array(e, 1, nullptr), -1);
    freeobject(e);
}

TEST(XmlTreeAttributes, SetGetAndRemoveByName)
{
    Doc doc;
    auto* e = reinterpret_cast<t_xmltree_element*>(doc.element("e"));
    atom one = num(1);
    atom two = sym("two");
    EXPECT_EQ(xmltree_element_setattribute(e, gensym("k"), 1, &one), 0);
    // Setting the same name again replaces the value, so the list still holds one attribute.
    EXPECT_EQ(xmltree_element_setattribute(e, gensym("k"), 1, &two), 0);
    EXPECT_EQ(linklist_getsize(e->node.attributes), 1);
    EXPECT_EQ(xmltree_element_getattribute_sym(e, gensym("k")), gensym("two"));
    t_xmltree_attribute* k = xmltree_element_getattributenode(e, gensym("k"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->node.ownerdocument, doc.node());

    // The temporary vector lives until the end of this statement, long enough for the call to read
    // its data.
    ASSERT_EQ(xmltree_element_setattribute_float_array(e, gensym("f"), 2, std::vector<float>{1.5f, 2}.data()), 0);
    float floats[4] = {};
    EXPECT_EQ(xmltree_element_getattribute_float_array(e, gensym("f"), 4, floats), 2);
    EXPECT_EQ(floats[1], 2.f);

    t_atom_long ac = 0;
    atom* av = nullptr;
    // This call reports a missing attribute with -1. The typed getter below gives 0, which can't
    // be told from a stored 0.
    EXPECT_EQ(xmltree_element_getattribute(e, gensym("missing"), &ac, &av), -1);
    EXPECT_EQ(xmltree_element_getattribute_long(e, gensym("missing")), 0);
    EXPECT_EQ(xmltree_element_getattribute_long(e, nullptr), 0);
    EXPECT_EQ(xmltree_element_setattribute_long(nullptr, gensym("k"), 1), -1);
    EXPECT_EQ(xmltree_element_setattribute_long(e, nullptr, 1), -1);
    EXPECT_EQ(xmltree_element_removeattribute(e, gensym("missing")), -1);
    EXPECT_EQ(xmltree_element_removeattribute(e, gensym("k")), 0);
    EXPECT_EQ(xmltree_element_getattributenode(e, gensym("k")), nullptr);
    // The element was never appended to the document, so the test has to free it.
    freeobject(e);
}

TEST(XmlTreeAttributes, AttributeNodesReplaceAndMove)
{
    Doc doc;
    auto* e = reinterpret_cast<t_xmltree_element*>(doc.element("e"));
    auto* other = reinterpret_cast<t_xmltree_element*>(doc.element("other"));
    xmltree_element_setattribute_long(e, gensym("a"), 1);
    xmltree_element_setattribute_long(e, gensym("b"), 2);
    t_xmltree_attribute* fresh = xmltree_document_createattribute(doc.get(), gensym("a"));
    xmltree_node_nodevalue_long(&fresh->node, 3);
    // The new node takes the old one's name but not its place: the old a goes and the new one is
    // added at the end, turning a, b into b, a.
    ASSERT_EQ(xmltree_element_setattributenode(e, fresh), 0);
    ASSERT_EQ(linklist_getsize(e->node.attributes), 2);
    EXPECT_EQ(linklist_getindex(e->node.attributes, 1), fresh);
    EXPECT_EQ(xmltree_element_getattribute_long(e, gensym("a")), 3);
    // Setting the node it already holds changes nothing.
    ASSERT_EQ(xmltree_element_setattributenode(e, fresh), 0);
    EXPECT_EQ(linklist_getsize(e->node.attributes), 2);

    // Another element's attribute node moves over; both elements free cleanly afterwards.
    ASSERT_EQ(xmltree_element_setattributenode(other, fresh), 0);
    EXPECT_EQ(xmltree_element_getattributenode(e, gensym("a")), nullptr);
    EXPECT_EQ(xmltree_element_getattribute_long(other, gensym("a")), 3);
    EXPECT_EQ(linklist_getsize(e->node.attributes), 1);
    freeobject(e);
    freeobject(other);
}

TEST(XmlTreeCharacterData, EditsAndSubstrings)
{
    // Out-of-range arguments are clamped and still return 0. A negative offset becomes 0 with the
    // count unchanged, so deleting 1 at -5 removes the a. An offset past the end deletes nothing,
    // or inserts at the end. Replacing 9 at 4 in "abcdef" removes only ef before the new text goes
    // in.
    const struct {
        const char* what;
        t_kiv_err (*edit)(t_xmltree_charnode*);
        const char* expected;
    } cases[] = {
        {"delete past the end", [](t_xmltree_charnode* c) { return xmltree_charnode_deletedata(c, 2, 100); }, "ab"},
        {"delete inside", [](t_xmltree_charnode* c) { return xmltree_charnode_deletedata(c, 1, 2); }, "adef"},
        {"delete at a negative offset", [](t_xmltree_charnode* c) { return xmltree_charnode_deletedata(c, -5, 1); },
         "bcdef"},
        {"delete beyond the data", [](t_xmltree_charnode* c) { return xmltree_charnode_deletedata(c, 50, 1); },
         "abcdef"},
        {"insert", [](t_xmltree_charnode* c) { return xmltree_charnode_insertdata(c, 3, "XY"); }, "abcXYdef"},
        {"insert past the end", [](t_xmltree_charnode* c) { return xmltree_charnode_insertdata(c, 99, "Z"); },
         "abcdefZ"},
        {"append", [](t_xmltree_charnode* c) { return xmltree_charnode_appenddata(c, "gh"); }, "abcdefgh"},
        {"replace", [](t_xmltree_charnode* c) { return xmltree_charnode_replacedata(c, 1, 3, "-"); }, "a-ef"},
        {"replace past the end", [](t_xmltree_charnode* c) { return xmltree_charnode_replacedata(c, 4, 9, "!"); },
         "abcd!"},
    };
    Doc doc;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        t_xmltree_text* t = xmltree_document_createtextnode(doc.get(), "abcdef");
        EXPECT_EQ(c.edit(t), 0);
        EXPECT_EQ(chars(&t->node), c.expected);
        // The length leaves out the closing zero, unlike the size from
        // xmltree_node_getnodevalasstring: "abcdefgh" gives 8.
        EXPECT_EQ(t->length, static_cast<t_atom_long>(std::string(c.expected).size()));
        freeobject(t);
    }

    // Clamped like the edits: 2 from -1 gives "ab", and 10 from 4 gives "ef". An offset past the
    // end gives an empty string, not null, and that block must be freed too.
    const struct {
        t_atom_long offset, count;
        const char* expected;
    } subs[] = {{2, 3, "cde"}, {4, 10, "ef"}, {-1, 2, "ab"}, {3, 0, ""}, {9, 2, ""}};
    t_xmltree_text* t = xmltree_document_createtextnode(doc.get(), "abcdef");
    for (const auto& s : subs) {
        char* out = xmltree_charnode_substringdata(t, s.offset, s.count);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, s.expected) << s.offset << "," << s.count;
        sysmem_freeptr(out);
    }
    freeobject(t);
    // A node made from null has no data at all, so the substring is null here; callers must allow
    // for both null and an empty string.
    t_xmltree_text* empty = xmltree_document_createtextnode(doc.get(), nullptr);
    EXPECT_EQ(xmltree_charnode_substringdata(empty, 0, 1), nullptr);
    freeobject(empty);
}

}  // namespace
