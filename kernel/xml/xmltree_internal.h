// Shared parts of the XML tree: its symbols, classes and helpers.
#pragma once

#include <string>
#include <string_view>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/xmltree.h"

namespace kiv::xml {

// Attributes the user may read but not set.
inline constexpr t_atom_long kReadOnly = attrflag_noset | attrflag_nouserset;

inline void add_private_method(kivclass* c, method m, const char* name)
{
    class_addmethod(c, m, name, atomtype_cant, 0);
}

// Largest number of atoms a text value is read into, and of values an array setter takes.
constexpr t_atom_long kMaxValueAtoms = 2048;
// Deepest element nesting a parse accepts: the tree is walked and freed recursively.
constexpr t_atom_long kMaxParseDepth = 512;

struct Syms {
    symbol* empty;
    symbol* document;
    symbol* element;
    symbol* attribute;
    symbol* text;
    symbol* comment;
    symbol* cdata;
    symbol* utf8;
    symbol* utf16;
    symbol* latin1;
    symbol* ascii;
    symbol* nodevalue;
};

// Made on first use.
const Syms& syms();

kivclass* document_class();
kivclass* element_class();
kivclass* attribute_class();
kivclass* text_class();
kivclass* comment_class();
kivclass* cdata_class();

// The document the node belongs to, or null.
t_xmltree_document* document_of(t_xmltree_node* x);
bool is_charnode(const t_xmltree_node* x);
bool is_known_encoding(symbol* s);

// Replaces a character node's data with len bytes (a terminating zero is added).
t_kiv_err charnode_setdata(t_xmltree_charnode* x, const char* text, size_t len);
// A new instance of the class with its object header, or null.
template <class T>
T* alloc(kivclass* c)
{
    return c ? static_cast<T*>(object_alloc(c)) : nullptr;
}
// A new text, comment or CDATA node (by type) holding a copy of len bytes (none for null),
// owned by the document.
t_xmltree_charnode* make_charnode(symbol* type, t_xmltree_document* doc, const char* text, size_t len);

// Frees the node's value of either kind.
void clear_value(t_xmltree_node* x);
// Appends the text form of one atom (integers "%lld ", trimmed floats, symbol names...).
void append_atom(std::string& out, const atom& a);
// The node value as text: the stored text, or the atoms formatted with one blank between.
std::string value_as_text(t_xmltree_node* x);

// Appends the bytes escaped for attribute values and text.
void append_escaped(std::string& out, std::string_view text);

// Attribute node appended to the element without a search for one of the same name; for
// the parser, whose input never repeats a name in one element.
void append_attribute_node(t_xmltree_element* x, t_xmltree_attribute* attr);

// Parses count bytes into the document (adding to its tree); file names the input in messages.
t_kiv_err parse(t_xmltree_document* x, const char* text, t_atom_long count, const char* file);
// Writes the declaration, instruction and children of the document into out (UTF-8).
void write_document(t_xmltree_document* x, std::string& out);

}  // namespace kiv::xml

// The class constructors and destructors.
extern "C" {
t_xmltree_element* xmltree_element_new(void);
void xmltree_element_free(t_xmltree_element* x);
t_xmltree_attribute* xmltree_attribute_new(void);
void xmltree_attribute_free(t_xmltree_attribute* x);
t_xmltree_text* xmltree_text_new(void);
void xmltree_text_free(t_xmltree_text* x);
t_xmltree_comment* xmltree_comment_new(void);
void xmltree_comment_free(t_xmltree_comment* x);
t_xmltree_cdata* xmltree_cdata_new(void);
void xmltree_cdata_free(t_xmltree_cdata* x);
}
