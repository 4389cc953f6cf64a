// Element attributes: attribute nodes held in the element's attribute list, found by name.
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "xml/xmltree_internal.h"

using namespace kiv::xml;

namespace {

// Accepts a null element, a null name and an element without a list, and answers null for each, so
// the callers need no checks of their own before a lookup.
t_xmltree_attribute* find(t_xmltree_element* x, symbol* name)
{
    void* found = nullptr;
    if (x && name && x->node.attributes)
        linklist_findfirst(x->node.attributes, &found, &xmltree_attr_symcompare, name);
    return static_cast<t_xmltree_attribute*>(found);
}

// The list is made with the first attribute; until then an element has none.
bool ensure_attributes(t_xmltree_element* x)
{
    if (!x->node.attributes)
        x->node.attributes = linklist_new();
    return x->node.attributes != nullptr;
}

// The attribute is unlinked but not freed, since the caller goes on to use it. Clearing the parent
// keeps it from naming an element that no longer holds it.
void take_from_holder(t_xmltree_attribute* attr)
{
    t_xmltree_node* holder = attr->node.parent;
    if (holder && holder->attributes)
        linklist_chuckobject(holder->attributes, attr);
    attr->node.parent = nullptr;
}

}  // namespace

namespace kiv::xml {

// Takes over the attribute in either case: it joins the list or, if that fails, is freed. The
// parent is set only once the list holds it.
void append_attribute_node(t_xmltree_element* x, t_xmltree_attribute* attr)
{
    if (!ensure_attributes(x) || linklist_append(x->node.attributes, attr) < 0) {
        freeobject(attr);
        return;
    }
    attr->node.parent = &x->node;
}

}  // namespace kiv::xml

extern "C" {

// Names are symbols, so equal names are equal pointers. A null name matches nothing, not even a
// node without a name.
t_atom_long xmltree_attr_symcompare(void* node, void* name)
{
    return name && static_cast<t_xmltree_node*>(node)->name == name ? 1 : 0;
}

t_atom_long xmltree_element_symcompare(void* node, void* name)
{
    return xmltree_attr_symcompare(node, name);
}

t_kiv_err xmltree_element_getattribute(t_xmltree_element* x, symbol* name, t_atom_long* ac, atom** av)
{
    t_xmltree_attribute* attr = find(x, name);
    return attr ? xmltree_node_getnodevalue(&attr->node, nullptr, ac, av) : -1;
}

// An existing attribute gets the new value in place, so pointers to its node stay good. Otherwise
// a node is made, given its value and then added.
t_kiv_err xmltree_element_setattribute(t_xmltree_element* x, symbol* name, t_atom_long ac, atom* av)
{
    if (!x || !name)
        return -1;
    if (t_xmltree_attribute* attr = find(x, name))
        return xmltree_node_nodevalue(&attr->node, nullptr, ac, av);
    // The cast from node to document needs the node to be the first member of t_xmltree_document.
    auto* doc = reinterpret_cast<t_xmltree_document*>(x->node.ownerdocument);
    t_xmltree_attribute* attr = xmltree_document_createattribute(doc, name);
    if (!attr)
        return -1;
    attr->node.ownerdocument = x->node.ownerdocument;
    xmltree_node_nodevalue(&attr->node, nullptr, ac, av);
    append_attribute_node(x, attr);
    return 0;
}

t_kiv_err xmltree_element_removeattribute(t_xmltree_element* x, symbol* name)
{
    t_xmltree_attribute* attr = find(x, name);
    if (!attr)
        return -1;
    // A successful find means that x and its list exist, so neither is checked again.
    linklist_deleteobject(x->node.attributes, attr);
    return 0;
}

t_xmltree_attribute* xmltree_element_getattributenode(t_xmltree_element* x, symbol* name)
{
    return find(x, name);
}

t_kiv_err xmltree_element_setattributenode(t_xmltree_element* x, t_xmltree_attribute* attr)
{
    if (!x || !attr || attr->node.nodetype != syms().attribute)
        return -1;
    t_xmltree_attribute* old = find(x, attr->node.name);
    // Setting a node the element already holds must stop here, or the deletion below would destroy
    // the very node being set.
    if (old == attr)
        return 0;
    if (old)
        linklist_deleteobject(x->node.attributes, old);
    // A node may come from another element. It leaves that list first, so that no two elements
    // hold it, and then takes this element's document.
    take_from_holder(attr);
    attr->node.ownerdocument = x->node.ownerdocument;
    append_attribute_node(x, attr);
    return 0;
}

t_kiv_err xmltree_element_removeattributenode(t_xmltree_element* x, t_xmltree_attribute* attr)
{
    if (attr)
        xmltree_element_removeattribute(x, attr->node.name);
    return 0;
}

void xmltree_element_attributes_funall(t_xmltree_element* x, t_llfun fun, void* arg)
{
    if (x && x->node.attributes && fun)
        linklist_funall(x->node.attributes, fun, arg);
}

}  // extern "C"
