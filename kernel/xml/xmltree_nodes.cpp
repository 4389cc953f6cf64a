// Constructors and destructors of the node classes, and the document's create operations.
#include <cstring>

#include "kiv/atom.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/systhread.h"
#include "xml/xmltree_internal.h"

using namespace kiv::xml;

namespace {

// Flags of a recursive kernel mutex.
constexpr long kRecursiveMutex = 2;

size_t text_length(const char* text)
{
    return text ? std::strlen(text) : 0;
}

// Sets the back pointer only; the node is in no children list until it is appended. Returning x
// lets callers test for a failed allocation in the same expression.
t_xmltree_node* owned_by(t_xmltree_node* x, t_xmltree_document* doc)
{
    if (x)
        x->ownerdocument = doc ? &doc->node : nullptr;
    return x;
}

}  // namespace

extern "C" {

t_xmltree_document* xmltree_document_new(void)
{
    auto* x = alloc<t_xmltree_document>(document_class());
    if (!x)
        return nullptr;
    xmltree_node_new(&x->node, syms().document);
    // A document is its own owner, so document_of works on it and adding top-level children finds
    // its mutex.
    x->node.ownerdocument = &x->node;
    x->filename = syms().empty;
    x->path = 0;
    x->current = nullptr;
    x->depth = 0;
    x->declaration = 0;
    x->encoding = syms().utf8;
    x->has_pi = 0;
    x->pi_target = syms().empty;
    x->pi_data = syms().empty;
    x->converter = nullptr;
    x->mutex = nullptr;
    // Recursive, so a thread already holding the lock can enter another locking operation on the
    // same document without blocking itself.
    systhread_mutex_new(&x->mutex, kRecursiveMutex);
    return x;
}

void xmltree_document_free(t_xmltree_document* x)
{
    if (!x)
        return;
    // The tree goes first, while the mutex still exists, because operations on its nodes reach
    // that mutex through their owner document.
    xmltree_node_free(&x->node);
    if (x->converter)
        freeobject(x->converter);
    x->converter = nullptr;
    if (x->mutex)
        systhread_mutex_free(x->mutex);
    x->mutex = nullptr;
}

t_xmltree_element* xmltree_element_new(void)
{
    auto* x = alloc<t_xmltree_element>(element_class());
    if (x)
        xmltree_node_new(&x->node, syms().element);
    return x;
}

void xmltree_element_free(t_xmltree_element* x)
{
    if (x)
        xmltree_node_free(&x->node);
}

t_xmltree_attribute* xmltree_attribute_new(void)
{
    auto* x = alloc<t_xmltree_attribute>(attribute_class());
    if (x) {
        xmltree_node_new(&x->node, syms().attribute);
        // The parser sets this to 1 for attributes it reads from the input.
        x->specified = 0;
    }
    return x;
}

void xmltree_attribute_free(t_xmltree_attribute* x)
{
    if (x)
        xmltree_node_free(&x->node);
}

t_xmltree_text* xmltree_text_new(void)
{
    // Made without a document; appending it to a node later supplies the owner.
    return make_charnode(syms().text, nullptr, nullptr, 0);
}

t_xmltree_comment* xmltree_comment_new(void)
{
    return make_charnode(syms().comment, nullptr, nullptr, 0);
}

t_xmltree_cdata* xmltree_cdata_new(void)
{
    return make_charnode(syms().cdata, nullptr, nullptr, 0);
}

void xmltree_text_free(t_xmltree_text* x)
{
    xmltree_charnode_free(x);
}

void xmltree_comment_free(t_xmltree_comment* x)
{
    xmltree_charnode_free(x);
}

void xmltree_cdata_free(t_xmltree_cdata* x)
{
    xmltree_charnode_free(x);
}

// A null document is accepted and gives an element without an owner.
t_xmltree_element* xmltree_document_createelement(t_xmltree_document* x, symbol* name)
{
    t_xmltree_element* e = xmltree_element_new();
    // The cast, unlike taking the address of the member, passes a null element on as null, so the
    // name is set only on a real one.
    if (owned_by(reinterpret_cast<t_xmltree_node*>(e), x))
        e->node.name = name ? name : syms().empty;
    return e;
}

// The result belongs in an element's attribute list; appendchild and insertbefore refuse attribute
// nodes.
t_xmltree_attribute* xmltree_document_createattribute(t_xmltree_document* x, symbol* name)
{
    t_xmltree_attribute* a = xmltree_attribute_new();
    if (owned_by(reinterpret_cast<t_xmltree_node*>(a), x))
        a->node.name = name ? name : syms().empty;
    return a;
}

// Null text gives a node without data; otherwise the bytes up to the first zero are copied.
t_xmltree_text* xmltree_document_createtextnode(t_xmltree_document* x, const char* text)
{
    return make_charnode(syms().text, x, text, text_length(text));
}

t_xmltree_comment* xmltree_document_createcomment(t_xmltree_document* x, const char* text)
{
    return make_charnode(syms().comment, x, text, text_length(text));
}

t_xmltree_cdata* xmltree_document_createcdatasection(t_xmltree_document* x, const char* text)
{
    return make_charnode(syms().cdata, x, text, text_length(text));
}

// An unknown encoding turns the declaration off and falls back to UTF-8, the same rule the parser
// applies to a declaration it reads.
void xmltree_document_createheader(t_xmltree_document* x, symbol* encoding)
{
    if (!x)
        return;
    const bool known = is_known_encoding(encoding);
    x->encoding = known ? encoding : syms().utf8;
    x->declaration = known ? 1 : 0;
}

// A document holds one instruction, so a second call replaces the first; after a parse with
// several, the last remains.
void xmltree_document_createprocessinginstruction(t_xmltree_document* x, symbol* target, symbol* data)
{
    if (!x)
        return;
    x->has_pi = 1;
    x->pi_target = target ? target : syms().empty;
    x->pi_data = data ? data : syms().empty;
}

// Only the first atom counts, and calling without atoms resets the name to empty. The path field
// is left as it was.
t_kiv_err xmltree_document_filename(t_xmltree_document* x, void*, t_atom_long ac, atom* av)
{
    if (!x)
        return -1;
    x->filename = ac > 0 && av ? atom_getsym(av) : syms().empty;
    return 0;
}

}  // extern "C"
