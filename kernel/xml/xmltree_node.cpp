// Node fields and the linking of children: append, insert, replace, remove and sort keep
// first and last child, siblings, parent and owner document in step with the children list.
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "xml/xmltree_internal.h"

using namespace kiv::xml;

namespace {

// Holds the recursive mutex of the document a parent belongs to, when it has one.
class DocLock {
public:
    explicit DocLock(t_xmltree_node* parent) : doc_(parent ? document_of(parent) : nullptr)
    {
        if (doc_ && doc_->mutex)
            systhread_mutex_lock(doc_->mutex);
    }
    ~DocLock()
    {
        if (doc_ && doc_->mutex)
            systhread_mutex_unlock(doc_->mutex);
    }
    DocLock(const DocLock&) = delete;
    DocLock& operator=(const DocLock&) = delete;

private:
    t_xmltree_document* doc_;
};

// True when node is x or one of x's ancestors.
bool is_self_or_ancestor(t_xmltree_node* node, t_xmltree_node* x)
{
    for (t_xmltree_node* p = x; p; p = p->parent)
        if (p == node)
            return true;
    return false;
}

void clear_links(t_xmltree_node* child)
{
    child->parent = nullptr;
    child->previoussibling = nullptr;
    child->nextsibling = nullptr;
}

// Takes a child out of its parent's children list without freeing it.
void unlink_child(t_xmltree_node* parent, t_xmltree_node* child)
{
    DocLock hold(parent);
    if (!parent->children || linklist_chuckobject(parent->children, child) != 0)
        return;
    t_xmltree_node* prev = child->previoussibling;
    t_xmltree_node* next = child->nextsibling;
    if (prev)
        prev->nextsibling = next;
    else
        parent->firstchild = next;
    if (next)
        next->previoussibling = prev;
    else
        parent->lastchild = prev;
    clear_links(child);
}

// Takes a node out of whatever holds it: its parent's children or its element's attributes.
void detach(t_xmltree_node* child)
{
    t_xmltree_node* holder = child->parent;
    if (!holder)
        return;
    if (child->nodetype == syms().attribute) {
        if (holder->attributes)
            linklist_chuckobject(holder->attributes, child);
        clear_links(child);
        return;
    }
    unlink_child(holder, child);
}

bool ensure_children(t_xmltree_node* x)
{
    if (!x->children)
        x->children = linklist_new();
    return x->children != nullptr;
}

// Checks shared by the inserting operations; on success the child is free of any tree.
t_kiv_err prepare_insert(t_xmltree_node* x, t_xmltree_node* child)
{
    if (!x || !child || is_self_or_ancestor(child, x))
        return -1;
    // Attributes live in their element's attribute list and a document is always a root.
    if (child->nodetype == syms().attribute || child->nodetype == syms().document)
        return -1;
    detach(child);
    return ensure_children(x) ? 0 : -1;
}

// Walk function of the sort: links the item after the parent's last child so far.
t_atom_long relink_next(void* item, void* arg)
{
    auto* x = static_cast<t_xmltree_node*>(arg);
    auto* c = static_cast<t_xmltree_node*>(item);
    c->previoussibling = x->lastchild;
    c->nextsibling = nullptr;
    if (x->lastchild)
        x->lastchild->nextsibling = c;
    else
        x->firstchild = c;
    x->lastchild = c;
    return 0;
}

t_atom_long set_owner(void* item, void* owner)
{
    static_cast<t_xmltree_node*>(item)->ownerdocument = static_cast<t_xmltree_node*>(owner);
    return 0;
}

// The child and everything below it, attributes included, take the parent's owner document,
// so that a subtree moved from another document never points back at it.
void adopt(t_xmltree_node* x, t_xmltree_node* child)
{
    child->parent = x;
    t_xmltree_node* owner = x->ownerdocument ? x->ownerdocument : x;
    if (child->ownerdocument == owner)
        return;
    for (t_xmltree_node* n = child; n;) {
        n->ownerdocument = owner;
        if (n->attributes)
            linklist_funall(n->attributes, &set_owner, owner);
        if (n->firstchild) {
            n = n->firstchild;
            continue;
        }
        while (n != child && !n->nextsibling)
            n = n->parent;
        n = n == child ? nullptr : n->nextsibling;
    }
}

}  // namespace

namespace kiv::xml {

t_xmltree_document* document_of(t_xmltree_node* x)
{
    t_xmltree_node* doc = x ? x->ownerdocument : nullptr;
    if (!doc || doc->nodetype != syms().document)
        return nullptr;
    return reinterpret_cast<t_xmltree_document*>(doc);
}

}  // namespace kiv::xml

extern "C" {

void xmltree_node_new(t_xmltree_node* x, symbol* nodetype)
{
    if (!x)
        return;
    x->name = syms().empty;
    x->value_atoms = nullptr;
    x->value_count = 0;
    x->value_text = nullptr;
    x->value_kind = XMLTREE_VALUE_NONE;
    x->nodetype = nodetype ? nodetype : syms().empty;
    x->parent = nullptr;
    x->children = nullptr;
    x->firstchild = nullptr;
    x->lastchild = nullptr;
    x->previoussibling = nullptr;
    x->nextsibling = nullptr;
    x->attributes = nullptr;
    x->ownerdocument = nullptr;
}

void xmltree_node_free(t_xmltree_node* x)
{
    if (!x)
        return;
    if (x->children)
        freeobject(x->children);
    if (x->attributes)
        freeobject(x->attributes);
    x->children = nullptr;
    x->attributes = nullptr;
    x->firstchild = nullptr;
    x->lastchild = nullptr;
    clear_value(x);
    clear_links(x);
}

t_kiv_err xmltree_node_appendchild(t_xmltree_node* x, t_xmltree_node* child)
{
    if (prepare_insert(x, child) != 0)
        return -1;
    DocLock hold(x);
    if (linklist_append(x->children, child) < 0)
        return -1;
    adopt(x, child);
    child->previoussibling = x->lastchild;
    child->nextsibling = nullptr;
    if (x->lastchild)
        x->lastchild->nextsibling = child;
    else
        x->firstchild = child;
    x->lastchild = child;
    return 0;
}

t_kiv_err xmltree_node_insertbefore(t_xmltree_node* x, t_xmltree_node* child, t_xmltree_node* ref)
{
    if (child && child == ref && ref->parent == x)
        return 0;
    if (prepare_insert(x, child) != 0)
        return -1;
    DocLock hold(x);
    const bool at_ref = ref && ref->parent == x;
    if (at_ref ? !linklist_insertbeforeobjptr(x->children, child, ref)
               : linklist_insertindex(x->children, child, 0) < 0)
        return -1;
    adopt(x, child);
    t_xmltree_node* next = at_ref ? ref : x->firstchild;
    t_xmltree_node* prev = next ? next->previoussibling : x->lastchild;
    child->previoussibling = prev;
    child->nextsibling = next;
    if (prev)
        prev->nextsibling = child;
    else
        x->firstchild = child;
    if (next)
        next->previoussibling = child;
    else
        x->lastchild = child;
    return 0;
}

t_kiv_err xmltree_node_replacechild(t_xmltree_node* x, t_xmltree_node* child, t_xmltree_node* old)
{
    if (!x || !old || !x->children)
        return -1;
    if (old->parent != x || old->nodetype == syms().attribute || child == old)
        return 0;
    if (xmltree_node_insertbefore(x, child, old) != 0)
        return -1;
    return xmltree_node_removechild(x, old);
}

t_kiv_err xmltree_node_removechild(t_xmltree_node* x, t_xmltree_node* child)
{
    if (!x || !child || !x->children)
        return -1;
    if (child->parent != x || child->nodetype == syms().attribute)
        return 0;
    unlink_child(x, child);
    freeobject(child);
    return 0;
}

t_kiv_err xmltree_node_removeallchildren(t_xmltree_node* x)
{
    if (!x)
        return -1;
    t_linklist* children = nullptr;
    {
        DocLock hold(x);
        children = x->children;
        x->children = nullptr;
        x->firstchild = nullptr;
        x->lastchild = nullptr;
    }
    if (children)
        freeobject(children);
    return 0;
}

t_atom_long xmltree_node_haschildnodes(t_xmltree_node* x)
{
    return x && x->firstchild ? 1 : 0;
}

t_kiv_err xmltree_node_sortchildlist(t_xmltree_node* x, t_cmpfn cmp)
{
    if (!x || !x->children || !cmp)
        return -1;
    DocLock hold(x);
    linklist_sort(x->children, cmp);
    x->firstchild = nullptr;
    x->lastchild = nullptr;
    linklist_funall(x->children, &relink_next, x);
    return 0;
}

t_xmltree_node* xmltree_node_clonenode(t_xmltree_node*, t_atom_long)
{
    return nullptr;
}

t_xmltree_node* xmltree_text_splittext(t_xmltree_text*, t_atom_long)
{
    return nullptr;
}

t_xmltree_node* xmltree_cdata_splittext(t_xmltree_cdata*, t_atom_long)
{
    return nullptr;
}

}  // extern "C"
