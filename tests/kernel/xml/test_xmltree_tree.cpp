// Linking children: siblings, first and last child, moving nodes between parents, sorting
// and searching by tag name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/xml/xml_test_support.h"

namespace {

using kiv::test::child_names;
using kiv::test::child_names_backward;
using kiv::test::Doc;
using Names = std::vector<std::string>;

// A root element appended to the document, holding children named by the letters.
struct Tree {
    Doc doc;
    t_xmltree_node* root = nullptr;

    // Makes one child for each letter, in order, so "abc" gives a, b and c, while an empty string
    // leaves a root that has never held a child. The return values go unchecked here; a failed
    // append shows up later in expect_children.
    explicit Tree(const std::string& letters)
    {
        root = doc.element("root");
        xmltree_node_appendchild(doc.node(), root);
        for (char c : letters)
            xmltree_node_appendchild(root, doc.element(std::string(1, c).c_str()));
    }

    // Compares symbols by pointer, which works because gensym gives the same symbol for the same
    // text. Returns the first match, or null once the node has left this root, so take the pointer
    // before moving a node away.
    t_xmltree_node* child(const char* name) const
    {
        for (t_xmltree_node* c = root->firstchild; c; c = c->nextsibling)
            if (c->name == gensym(name))
                return c;
        return nullptr;
    }

    // Checks the same order three ways, since each can break alone: a wrong previoussibling shows
    // only in the backward walk, and a stale list entry only in the size. It then checks that each
    // child points back to this root and document.
    void expect_children(const Names& names) const
    {
        EXPECT_EQ(child_names(root), names);
        EXPECT_EQ(child_names_backward(root), names);
        EXPECT_EQ(static_cast<size_t>(linklist_getsize(root->children)), names.size());
        for (t_xmltree_node* c = root->firstchild; c; c = c->nextsibling) {
            EXPECT_EQ(c->parent, root);
            EXPECT_EQ(c->ownerdocument, doc.node());
        }
    }
};

TEST(XmlTreeLinks, EditsKeepSiblingsAndEndsInStep)
{
    // The edit is a plain function pointer, so the lambdas in the table can't capture anything.
    // They take the tree as their argument and leave their return value in the static result
    // below.
    struct Case {
        const char* what;
        void (*edit)(Tree&);
        Names expected;
        t_kiv_err result;
    };
    // Shared by all the cases, so every edit has to assign it, even "append", which does nothing
    // more; otherwise the check would see the previous case's value.
    static t_kiv_err result;
    const Case cases[] = {
        {"append", [](Tree& t) { result = 0; }, {"a", "b", "c"}, 0},
        {"remove the middle", [](Tree& t) { result = xmltree_node_removechild(t.root, t.child("b")); }, {"a", "c"}, 0},
        {"remove the first", [](Tree& t) { result = xmltree_node_removechild(t.root, t.child("a")); }, {"b", "c"}, 0},
        {"remove the last", [](Tree& t) { result = xmltree_node_removechild(t.root, t.child("c")); }, {"a", "b"}, 0},
        {"insert before c",
         [](Tree& t) { result = xmltree_node_insertbefore(t.root, t.doc.element("x"), t.child("c")); },
         {"a", "b", "x", "c"},
         0},
        {"insert with null reference",
         [](Tree& t) { result = xmltree_node_insertbefore(t.root, t.doc.element("y"), nullptr); },
         {"y", "a", "b", "c"},
         0},
        {"insert with a reference of another parent",
         [](Tree& t) {
             // The reference q lives in a second tree that is freed when the lambda ends. As it
             // isn't a child of t.root, the call acts as it does for a null reference: y goes to
             // the front, not the end.
             Tree other("q");
             result = xmltree_node_insertbefore(t.root, t.doc.element("y"), other.child("q"));
         },
         {"y", "a", "b", "c"},
         0},
        {"replace b", [](Tree& t) { result = xmltree_node_replacechild(t.root, t.doc.element("z"), t.child("b")); },
         {"a", "z", "c"},
         0},
        {"replace an absent child",
         [](Tree& t) {
             // Neither node gets linked, so no tree will free them and the case has to. Replacing
             // a child that isn't there still returns 0 and leaves the list alone.
             t_xmltree_node* loose = t.doc.element("loose");
             t_xmltree_node* z = t.doc.element("z");
             result = xmltree_node_replacechild(t.root, z, loose);
             freeobject(loose);
             freeobject(z);
         },
         {"a", "b", "c"},
         0},
        {"replace a child by itself", [](Tree& t) { result = xmltree_node_replacechild(t.root, t.child("b"), t.child("b")); },
         {"a", "b", "c"},
         0},
        {"remove an absent child",
         [](Tree& t) {
             // Returns 0 because the root does have children, just not this one. With no children
             // at all the same call returns -1, as the next test checks.
             t_xmltree_node* loose = t.doc.element("loose");
             result = xmltree_node_removechild(t.root, loose);
             freeobject(loose);
         },
         {"a", "b", "c"},
         0},
        {"move c to the front", [](Tree& t) { result = xmltree_node_insertbefore(t.root, t.child("c"), t.child("a")); },
         {"c", "a", "b"},
         0},
        {"append a to the end", [](Tree& t) { result = xmltree_node_appendchild(t.root, t.child("a")); },
         {"b", "c", "a"},
         0},
        {"insert b before itself", [](Tree& t) { result = xmltree_node_insertbefore(t.root, t.child("b"), t.child("b")); },
         {"a", "b", "c"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree for each case, so no edit sees what an earlier one left behind.
        Tree t("abc");
        c.edit(t);
        EXPECT_EQ(result, c.result);
        t.expect_children(c.expected);
    }
}

TEST(XmlTreeLinks, NullAndChildlessArgumentsAreRefused)
{
    Tree t("");
    t_xmltree_node* x = t.doc.element("x");
    EXPECT_EQ(xmltree_node_appendchild(t.root, nullptr), -1);
    EXPECT_EQ(xmltree_node_appendchild(nullptr, x), -1);
    EXPECT_EQ(xmltree_node_removechild(t.root, x), -1);      // no children yet
    EXPECT_EQ(xmltree_node_replacechild(t.root, x, x), -1);  // no children yet
    EXPECT_EQ(xmltree_node_sortchildlist(t.root, [](void*, void*) -> t_atom_long { return 1; }), -1);
    EXPECT_EQ(xmltree_node_haschildnodes(t.root), 0);
    ASSERT_EQ(xmltree_node_appendchild(t.root, x), 0);
    EXPECT_EQ(xmltree_node_haschildnodes(t.root), 1);
    EXPECT_EQ(xmltree_node_removechild(t.root, nullptr), -1);
    EXPECT_EQ(xmltree_node_replacechild(t.root, x, nullptr), -1);
    EXPECT_EQ(xmltree_node_removeallchildren(t.root), 0);
    // Both end pointers must be cleared along with the list, because forward and backward walks
    // start from them.
    EXPECT_EQ(t.root->firstchild, nullptr);
    EXPECT_EQ(t.root->lastchild, nullptr);
}

// A node that already has a parent is moved, never held by two lists; freeing both trees
// afterwards (under the sanitizers) shows no double free.
TEST(XmlTreeLinks, ReparentingDetachesFromTheOldParent)
{
    Tree left("abc");
    Tree right("xy");
    t_xmltree_node* b = left.child("b");
    ASSERT_EQ(xmltree_node_appendchild(right.root, b), 0);
    left.expect_children({"a", "c"});
    right.expect_children({"x", "y", "b"});
    EXPECT_EQ(b->ownerdocument, right.doc.node());

    t_xmltree_node* a = left.child("a");
    // Insertion has to detach from the old parent just as appending does: a leaves the left tree,
    // which keeps only c, and lands ahead of x.
    ASSERT_EQ(xmltree_node_insertbefore(right.root, a, right.child("x")), 0);
    left.expect_children({"c"});
    right.expect_children({"a", "x", "y", "b"});
}

TEST(XmlTreeLinks, AncestorsAttributesAndDocumentsAreRefusedAsChildren)
{
    // Builds root > a > deep, so that deep has both a parent and a grandparent to try as its
    // child. Linking either below it would close a loop in the parent chain.
    Tree t("ab");
    t_xmltree_node* a = t.child("a");
    t_xmltree_node* deep = t.doc.element("deep");
    ASSERT_EQ(xmltree_node_appendchild(a, deep), 0);
    auto* attr = reinterpret_cast<t_xmltree_node*>(xmltree_document_createattribute(t.doc.get(), gensym("k")));
    const struct {
        const char* what;
        t_xmltree_node* parent;
        t_xmltree_node* child;
    } cases[] = {
        {"itself", a, a},
        {"its parent", a, t.root},
        {"its grandparent below a grandchild", deep, t.root},
        {"the document", deep, t.doc.node()},
        {"an attribute node", a, attr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pair goes through both calls. A refused child stays where it was and isn't freed,
        // which is why attr can be tried twice and is still the test's to free at the end.
        EXPECT_EQ(xmltree_node_appendchild(c.parent, c.child), -1);
        EXPECT_EQ(xmltree_node_insertbefore(c.parent, c.child, nullptr), -1);
    }
    // The refusal must come before any detaching; if a child were unlinked first and then refused,
    // these lists would have lost a node.
    t.expect_children({"a", "b"});
    EXPECT_EQ(child_names(a), Names{"deep"});
    freeobject(attr);
}

TEST(XmlTreeLinks, SortFollowsTheNewOrder)
{
    Tree t("dbca");
    // Returns nonzero when the left node belongs before the right one. It compares the text of the
    // names, since the order of symbol pointers says nothing about the alphabet.
    auto by_name = [](void* l, void* r) -> t_atom_long {
        return std::string(static_cast<t_xmltree_node*>(l)->name->name) <
               std::string(static_cast<t_xmltree_node*>(r)->name->name);
    };
    ASSERT_EQ(xmltree_node_sortchildlist(t.root, by_name), 0);
    t.expect_children({"a", "b", "c", "d"});
    // Sorting must relink the sibling chain too, not only reorder the list.
    EXPECT_EQ(t.root->firstchild->nextsibling, t.child("b"));
}

TEST(XmlTreeLinks, ElementsByTagNameInDocumentOrder)
{
    Doc doc;
    // The ids count up in document order: 2 is nested in 1, and 3 follows c. A level-by-level
    // search would give 1, 3, 2 and fail the loop below.
    ASSERT_EQ(doc.read("<a><b id=\"1\"><b id=\"2\"/></b><c/><b id=\"3\"/></a>"), 0);
    t_linklist* found = xmltree_document_getelementsbytagname(doc.get(), gensym("b"));
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(linklist_getsize(found), 3);
    for (t_atom_long i = 0; i < 3; ++i)
        EXPECT_EQ(xmltree_element_getattribute_long(static_cast<t_xmltree_element*>(linklist_getindex(found, i)),
                                                    gensym("id")),
                  i + 1);
    auto* outer = static_cast<t_xmltree_element*>(linklist_getindex(found, 0));
    // The search covers the subtree of id 1, so it finds ids 1 and 2 but not its sibling 3.
    t_linklist* below = xmltree_element_getelementsbytagname(outer, gensym("b"));
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(linklist_getsize(below), 2);  // the element itself and its child
    // The document is searched again below and still owns the elements, so only the lists may go
    // here.
    linklist_chuck(below);
    linklist_chuck(found);

    // No match gives null, not an empty list, so callers must test the result before asking for
    // its size.
    EXPECT_EQ(xmltree_document_getelementsbytagname(doc.get(), gensym("unused")), nullptr);
    EXPECT_EQ(xmltree_document_getelementsbytagname(doc.get(), nullptr), nullptr);
}

}  // namespace
