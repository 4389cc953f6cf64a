// Character data of text, comment and CDATA nodes. Offsets outside the data are clamped to
// it, so no edit reads or writes past the block.
#include <algorithm>
#include <cstring>
#include <string>

#include "kiv/sysmem.h"
#include "xml/xmltree_internal.h"

using namespace kiv::xml;

namespace {

// The view takes its size from length and not from a terminator. Missing data reads as empty.
std::string_view data_of(const t_xmltree_charnode* x)
{
    return x->data ? std::string_view(x->data, static_cast<size_t>(x->length)) : std::string_view();
}

size_t clamp_offset(const t_xmltree_charnode* x, t_atom_long offset)
{
    return static_cast<size_t>(std::clamp<t_atom_long>(offset, 0, x->length));
}

// Replaces count bytes at offset by text; offset and count are clamped to the data.
t_kiv_err splice(t_xmltree_charnode* x, t_atom_long offset, t_atom_long count, const char* text)
{
    if (!x)
        return -1;
    // For "hello" with offset 1, count 3 and text "ipp", the parts "h", "ipp" and "o" give
    // "hippo". An offset of 9 becomes 5, and a negative count removes nothing.
    const std::string_view data = data_of(x);
    const size_t at = clamp_offset(x, offset);
    const size_t removed = std::min(static_cast<size_t>(std::max<t_atom_long>(count, 0)), data.size() - at);
    // The result is built apart from the node, so text may point into the node's own data.
    std::string next;
    next.reserve(data.size() - removed + (text ? std::strlen(text) : 0));
    next.append(data.substr(0, at));
    if (text)
        next.append(text);
    next.append(data.substr(at + removed));
    return charnode_setdata(x, next.data(), next.size());
}

}  // namespace

namespace kiv::xml {

// The new block is filled before the old one is freed, so text may lie in the old block and a
// failed allocation leaves the node unchanged. length leaves out the closing zero, and empty data
// still gets a block of one byte.
t_kiv_err charnode_setdata(t_xmltree_charnode* x, const char* text, size_t len)
{
    char* block = sysmem_newptr(len + 1);
    if (!block)
        return KIV_ERR_OUT_OF_MEMORY;
    if (len)
        std::memcpy(block, text, len);
    block[len] = 0;
    if (x->data)
        sysmem_freeptr(x->data);
    x->data = block;
    x->length = static_cast<t_atom_long>(len);
    return 0;
}

}  // namespace kiv::xml

extern "C" {

void xmltree_charnode_new(t_xmltree_charnode* x, symbol* nodetype)
{
    if (!x)
        return;
    xmltree_node_new(&x->node, nodetype);
    x->node.name = x->node.nodetype;
    x->length = 0;
    // The pointer must be null before the first charnode_setdata, which frees whatever it finds
    // here.
    x->data = nullptr;
}

void xmltree_charnode_free(t_xmltree_charnode* x)
{
    if (!x)
        return;
    xmltree_node_free(&x->node);
    if (x->data)
        sysmem_freeptr(x->data);
    // Clearing the pointer keeps a later free or edit from touching the released block.
    x->data = nullptr;
    x->length = 0;
}

t_kiv_err xmltree_charnode_appenddata(t_xmltree_charnode* x, const char* text)
{
    // The length is read only when x exists; splice then turns a null node into -1.
    return splice(x, x ? x->length : 0, 0, text);
}

t_kiv_err xmltree_charnode_insertdata(t_xmltree_charnode* x, t_atom_long offset, const char* text)
{
    return splice(x, offset, 0, text);
}

t_kiv_err xmltree_charnode_deletedata(t_xmltree_charnode* x, t_atom_long offset, t_atom_long count)
{
    return splice(x, offset, count, nullptr);
}

t_kiv_err xmltree_charnode_replacedata(t_xmltree_charnode* x, t_atom_long offset, t_atom_long count,
                                       const char* text)
{
    return splice(x, offset, count, text);
}

// Returns a new terminated block that the caller must release with sysmem_freeptr. "hello" from 3
// for 10 bytes gives "lo", and a count of 0 or less gives an empty string. Null means no node, no
// data or no memory.
char* xmltree_charnode_substringdata(t_xmltree_charnode* x, t_atom_long offset, t_atom_long count)
{
    if (!x || !x->data)
        return nullptr;
    const size_t at = clamp_offset(x, offset);
    const size_t n = count <= 0 ? 0 : std::min(static_cast<size_t>(count), static_cast<size_t>(x->length) - at);
    char* block = sysmem_newptr(n + 1);
    if (!block)
        return nullptr;
    std::memcpy(block, x->data + at, n);
    block[n] = 0;
    return block;
}

}  // extern "C"
