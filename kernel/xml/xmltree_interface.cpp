// The node and character-node interfaces added to node classes, the search by tag name and
// the console listing of a document.
#include <cstddef>
#include <string>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/linklist.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "xml/xmltree_internal.h"

using namespace kiv::xml;
using kiv::objects::as_method;

namespace {

// Longest console line of the listing.
constexpr size_t kPrintLineBytes = 1023;

// Publishes one struct field as a read-only attribute read straight from the object's memory. The
// type name has to agree with the field's C type, and an attribute that cannot be made is left out
// without a message.
void add_view(kivclass* c, const char* name, const char* type, size_t offset)
{
    if (void* attr = attr_offset_new(name, gensym(type), kReadOnly, nullptr, nullptr, static_cast<t_atom_long>(offset)))
        class_addattr(c, attr);
}

// The next node after x in document order within the subtree of root, or null.
t_xmltree_node* next_in_subtree(t_xmltree_node* x, t_xmltree_node* root)
{
    // Children come before siblings, so a node is visited ahead of everything below it.
    if (x->firstchild)
        return x->firstchild;
    // Climbs until some node has a next sibling. Stopping at root before testing its sibling keeps
    // the walk inside the subtree. For root a holding b and d, with c inside b: after c the climb
    // reaches b and returns d; after d it reaches a and the walk ends.
    for (t_xmltree_node* n = x; n && n != root; n = n->parent)
        if (n->nextsibling)
            return n->nextsibling;
    return nullptr;
}

// The root itself is tested too, so an element can appear in its own result. The answer is null,
// not an empty list, when nothing matches.
t_linklist* by_tag_name(t_xmltree_node* root, symbol* name)
{
    if (!root || !name)
        return nullptr;
    t_linklist* found = nullptr;
    for (t_xmltree_node* n = root; n; n = next_in_subtree(n, root)) {
        // Names are compared as symbol pointers, which makes the match exact and case-sensitive.
        if (n->name != name)
            continue;
        // The list is made at the first match, so a search without one allocates nothing.
        if (!found && !(found = linklist_new()))
            return nullptr;
        // The list refers to the nodes still linked in the tree, not to copies.
        linklist_append(found, n);
    }
    return found;
}

void post_line(std::string line)
{
    if (line.size() > kPrintLineBytes)
        line.resize(kPrintLineBytes);
    // The text goes through "%s" because names and values may hold percent signs, which must not
    // be read as format codes.
    object_post(nullptr, "%s", line.c_str());
}

// Walk function for the attribute list; arg is the line being built. Values go in unescaped, so a
// quote inside one appears as it is.
t_atom_long append_attribute_text(void* item, void* arg)
{
    auto* attr = static_cast<t_xmltree_node*>(item);
    auto* line = static_cast<std::string*>(arg);
    *line += ' ';
    *line += attr->name->name;
    *line += "=\"";
    *line += value_as_text(attr);
    *line += '"';
    return 0;
}

// Shows names and attributes only; the content of character nodes is not printed. Each level
// indents four blanks, so depth 2 starts at column 8, and uses one level of recursion.
void print_node(t_xmltree_node* x, size_t depth)
{
    const std::string indent(4 * depth, ' ');
    std::string line = indent + "<" + x->name->name;
    if (x->attributes)
        linklist_funall(x->attributes, &append_attribute_text, &line);
    // A node without children takes a single line, such as <a b="1" />, and needs no closing tag.
    if (!x->firstchild) {
        post_line(line + " />");
        return;
    }
    post_line(line + ">");
    for (t_xmltree_node* c = x->firstchild; c; c = c->nextsibling)
        print_node(c, depth + 1);
    post_line(indent + "</" + x->name->name + ">");
}

}  // namespace

extern "C" {

void xmltree_node_addinterface(kivclass* c)
{
    if (!c)
        return;
    add_private_method(c, as_method(&xmltree_node_insertbefore), "insertbefore");
    add_private_method(c, as_method(&xmltree_node_replacechild), "replacechild");
    add_private_method(c, as_method(&xmltree_node_removechild), "removechild");
    add_private_method(c, as_method(&xmltree_node_appendchild), "appendchild");
    add_private_method(c, as_method(&xmltree_node_haschildnodes), "haschildnodes");
    add_private_method(c, as_method(&xmltree_node_clonenode), "clonenode");
    add_private_method(c, as_method(&xmltree_node_removeallchildren), "removeallchildren");
    add_private_method(c, as_method(&xmltree_node_setnodevalasstring), "setnodevalueasstring");
    add_private_method(c, as_method(&xmltree_node_getnodevalasstring), "getnodevalueasstring");
    // The same function also serves as the setter of the nodevalue attribute below, so both ways
    // of setting atoms behave alike.
    add_private_method(c, as_method(&xmltree_node_nodevalue), "setnodevalueasatoms");
    add_private_method(c, as_method(&xmltree_node_getnodevalue), "getnodevalueasatoms");
    add_private_method(c, as_method(&xmltree_node_sortchildlist), "sortchildnodes");
    // Flags of 0 leave this attribute settable, unlike the views below. It goes through functions
    // because a value may be stored as text or as atoms.
    if (void* attr = attribute_new("nodevalue", gensym("atom"), 0, as_method(&xmltree_node_getnodevalue),
                                   as_method(&xmltree_node_nodevalue)))
        class_addattr(c, attr);
    // Offsets count from the start of the object, so a class given this interface must have its
    // t_xmltree_node as the first member.
    add_view(c, "nodename", "symbol", offsetof(t_xmltree_node, name));
    add_view(c, "nodetype", "symbol", offsetof(t_xmltree_node, nodetype));
    add_view(c, "parentnode", "object", offsetof(t_xmltree_node, parent));
    add_view(c, "childnodes", "object", offsetof(t_xmltree_node, children));
    add_view(c, "firstchild", "object", offsetof(t_xmltree_node, firstchild));
    add_view(c, "lastchild", "object", offsetof(t_xmltree_node, lastchild));
    add_view(c, "previoussibling", "object", offsetof(t_xmltree_node, previoussibling));
    add_view(c, "nextsibling", "object", offsetof(t_xmltree_node, nextsibling));
    add_view(c, "attributes", "object", offsetof(t_xmltree_node, attributes));
    add_view(c, "ownerdocument", "object", offsetof(t_xmltree_node, ownerdocument));
}

void xmltree_charnode_addinterface(kivclass* c)
{
    if (!c)
        return;
    xmltree_node_addinterface(c);
    // Read-only, since the length must stay in step with the stored data.
    add_view(c, "length", "long", offsetof(t_xmltree_charnode, length));
    add_private_method(c, as_method(&xmltree_charnode_substringdata), "substringdata");
    add_private_method(c, as_method(&xmltree_charnode_appenddata), "appenddata");
    add_private_method(c, as_method(&xmltree_charnode_insertdata), "insertdata");
    add_private_method(c, as_method(&xmltree_charnode_deletedata), "deletedata");
    add_private_method(c, as_method(&xmltree_charnode_replacedata), "replacedata");
}

t_linklist* xmltree_document_getelementsbytagname(t_xmltree_document* x, symbol* name)
{
    return by_tag_name(x ? &x->node : nullptr, name);
}

t_linklist* xmltree_element_getelementsbytagname(t_xmltree_element* x, symbol* name)
{
    return by_tag_name(x ? &x->node : nullptr, name);
}

// Starts at the children because the document node has no tag of its own. The declaration and
// processing instruction are document fields, not nodes, and do not appear.
void xmltree_document_print(t_xmltree_document* x)
{
    if (!x)
        return;
    for (t_xmltree_node* c = x->node.firstchild; c; c = c->nextsibling)
        print_node(c, 0);
}

}  // extern "C"
