// Nodes moved from one document to another belong wholly to the new one: the old document
// can be freed and the moved nodes still be linked and edited.
#include <gtest/gtest.h>

#include "kernel/xml/xml_test_support.h"

namespace {

using kiv::test::Doc;

TEST(XmlTreeMoves, MovedSubtreeTakesTheNewOwnerDocument)
{
    Doc target;
    t_xmltree_node* p = nullptr;
    {
        Doc source;
        ASSERT_EQ(source.read("<p><c k=\"v\"><d/></c></p>"), 0);
        p = source.node()->firstchild;
        ASSERT_EQ(xmltree_node_appendchild(target.node(), p), 0);
    }
    t_xmltree_node* c = p->firstchild;
    t_xmltree_node* d = c->firstchild;
    auto* k = xmltree_element_getattributenode(reinterpret_cast<t_xmltree_element*>(c), gensym("k"));
    ASSERT_NE(k, nullptr);
    for (t_xmltree_node* n : {p, c, d, &k->node})
        EXPECT_EQ(n->ownerdocument, target.node()) << n->name->name;

    // Linking below the moved nodes takes the new document's lock, not the freed one's.
    ASSERT_EQ(xmltree_node_appendchild(d, target.element("e")), 0);
    EXPECT_EQ(d->firstchild->ownerdocument, target.node());
    EXPECT_EQ(xmltree_node_removechild(c, d), 0);
    EXPECT_EQ(target.write(), "<p>\n\t<c k=\"v\" />\n</p>\n");
}

TEST(XmlTreeMoves, AttributeNodeMovedToAnotherDocumentsElement)
{
    Doc target;
    t_xmltree_node* e = target.element("e");
    ASSERT_EQ(xmltree_node_appendchild(target.node(), e), 0);
    auto* element = reinterpret_cast<t_xmltree_element*>(e);
    {
        Doc source;
        ASSERT_EQ(source.read("<p k=\"v\"/>"), 0);
        auto* p = reinterpret_cast<t_xmltree_element*>(source.node()->firstchild);
        ASSERT_EQ(xmltree_element_setattributenode(element, xmltree_element_getattributenode(p, gensym("k"))), 0);
        EXPECT_EQ(xmltree_element_getattributenode(p, gensym("k")), nullptr);
    }
    t_xmltree_attribute* k = xmltree_element_getattributenode(element, gensym("k"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->node.parent, e);
    EXPECT_EQ(k->node.ownerdocument, target.node());
    EXPECT_EQ(target.write(), "<e k=\"v\" />\n");
}

}  // namespace
