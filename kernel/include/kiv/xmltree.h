/* XML tree: a document object owning a tree of element, attribute, text, comment and CDATA
   nodes ("nobox" classes), read from XML text and written back in a fixed tab-indented layout.
   Names are symbols; values are atoms or text. Returned blocks are the caller's to free with
   sysmem_freeptr. */
#ifndef KIV_XMLTREE_H
#define KIV_XMLTREE_H

#include "kiv/charset.h"
#include "kiv/class.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/string.h"
#include "kiv/systhread.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Value kinds of a node. */
enum { XMLTREE_VALUE_NONE = 0, XMLTREE_VALUE_ATOMS = 1, XMLTREE_VALUE_TEXT = 2 };

/* The fields every node class begins with. */
typedef struct _xmltree_node {
    object ob;
    symbol* name;
    atom* value_atoms;
    t_atom_long value_count;
    char* value_text;
    symbol* nodetype;
    struct _xmltree_node* parent;
    t_linklist* children;
    struct _xmltree_node* firstchild;
    struct _xmltree_node* lastchild;
    struct _xmltree_node* previoussibling;
    struct _xmltree_node* nextsibling;
    t_linklist* attributes;
    struct _xmltree_node* ownerdocument;
    char value_kind;
} t_xmltree_node;

typedef struct _xmltree_document {
    t_xmltree_node node;
    symbol* filename;
    short path;
    t_xmltree_node* current;
    t_atom_long depth;
    char declaration;
    symbol* encoding;
    char has_pi;
    symbol* pi_target;
    symbol* pi_data;
    t_charset_converter* converter;
    t_systhread_mutex mutex;
} t_xmltree_document;

typedef struct _xmltree_element {
    t_xmltree_node node;
} t_xmltree_element;

typedef struct _xmltree_attribute {
    t_xmltree_node node;
    t_atom_long specified;
} t_xmltree_attribute;

/* Text, comment and CDATA nodes: length bytes of data and a terminating zero. */
typedef struct _xmltree_charnode {
    t_xmltree_node node;
    t_atom_long length;
    char* data;
} t_xmltree_charnode;

typedef t_xmltree_charnode t_xmltree_text;
typedef t_xmltree_charnode t_xmltree_comment;
typedef t_xmltree_charnode t_xmltree_cdata;

/* Makes the six classes (and the container, attribute, string and converter classes they
   use) once; later calls do nothing. */
KIV_EXPORT void xmltree_init(void);

/* ---- node classes of one's own ---- */
KIV_EXPORT void xmltree_node_addinterface(kivclass* c);
KIV_EXPORT void xmltree_charnode_addinterface(kivclass* c);
KIV_EXPORT void xmltree_node_new(t_xmltree_node* x, symbol* nodetype);
KIV_EXPORT void xmltree_node_free(t_xmltree_node* x);
KIV_EXPORT void xmltree_charnode_new(t_xmltree_charnode* x, symbol* nodetype);
KIV_EXPORT void xmltree_charnode_free(t_xmltree_charnode* x);

/* ---- document ---- */
KIV_EXPORT t_xmltree_document* xmltree_document_new(void);
KIV_EXPORT void xmltree_document_free(t_xmltree_document* x);
KIV_EXPORT t_xmltree_element* xmltree_document_createelement(t_xmltree_document* x, symbol* name);
KIV_EXPORT t_xmltree_attribute* xmltree_document_createattribute(t_xmltree_document* x, symbol* name);
KIV_EXPORT t_xmltree_text* xmltree_document_createtextnode(t_xmltree_document* x, const char* text);
KIV_EXPORT t_xmltree_comment* xmltree_document_createcomment(t_xmltree_document* x, const char* text);
KIV_EXPORT t_xmltree_cdata* xmltree_document_createcdatasection(t_xmltree_document* x, const char* text);
/* A known encoding ("utf-8", "utf-16", "iso-8859-1", "us-ascii") becomes the document's and
   sets the declaration switch; anything else selects "utf-8" without declaration. */
KIV_EXPORT void xmltree_document_createheader(t_xmltree_document* x, symbol* encoding);
KIV_EXPORT void xmltree_document_createprocessinginstruction(t_xmltree_document* x, symbol* target, symbol* data);
/* A new list (flags 0: chuck it, do not free it) of the nodes of the subtree, the node itself
   included, named name, in document order; null when there is none. */
KIV_EXPORT t_linklist* xmltree_document_getelementsbytagname(t_xmltree_document* x, symbol* name);
KIV_EXPORT t_linklist* xmltree_element_getelementsbytagname(t_xmltree_element* x, symbol* name);
KIV_EXPORT void xmltree_document_print(t_xmltree_document* x);
KIV_EXPORT t_kiv_err xmltree_document_filename(t_xmltree_document* x, void* attr, t_atom_long ac, atom* av);

/* Reading and writing. "read"/"write" take an optional file name symbol; without one the
   installed file chooser is asked. Results: 0; -1 on failure; -4 when no parser can be made. */
KIV_EXPORT t_kiv_err xmltree_document_read(t_xmltree_document* x, symbol* s, long ac, atom* av);
KIV_EXPORT t_kiv_err xmltree_document_write(t_xmltree_document* x, symbol* s, long ac, atom* av);
/* Frees the document's children and parses count bytes of text into it. */
KIV_EXPORT t_kiv_err xmltree_document_read_frombuffer(t_xmltree_document* x, const char* text, t_atom_long count);
/* The document as text in a new block (*text, terminated) of *count bytes with the zero. */
KIV_EXPORT t_kiv_err xmltree_document_write_tobuffer(t_xmltree_document* x, char** text, t_atom_long* count,
                                                     long flags);
KIV_EXPORT t_kiv_err xmltree_document_write_buffer(t_xmltree_document* x, t_string* s);
/* Escapes quote, ampersand, less-than and greater-than in *count bytes: a new block with the
   escaped text (*count its length), or null when nothing needs escaping. */
KIV_EXPORT char* xmltree_convert_entities(const char* text, t_atom_long* count);

/* ---- tree operations: 0, or -1 ---- */
/* A child that is already in a tree is detached from it first; a node is never inserted
   below itself or one of its descendants (-1). */
KIV_EXPORT t_kiv_err xmltree_node_appendchild(t_xmltree_node* x, t_xmltree_node* child);
KIV_EXPORT t_kiv_err xmltree_node_insertbefore(t_xmltree_node* x, t_xmltree_node* child, t_xmltree_node* ref);
KIV_EXPORT t_kiv_err xmltree_node_replacechild(t_xmltree_node* x, t_xmltree_node* child, t_xmltree_node* old);
KIV_EXPORT t_kiv_err xmltree_node_removechild(t_xmltree_node* x, t_xmltree_node* child);
KIV_EXPORT t_kiv_err xmltree_node_removeallchildren(t_xmltree_node* x);
KIV_EXPORT t_atom_long xmltree_node_haschildnodes(t_xmltree_node* x);
/* cmp(a, b) non-zero when a goes before b. */
KIV_EXPORT t_kiv_err xmltree_node_sortchildlist(t_xmltree_node* x, t_cmpfn cmp);
KIV_EXPORT t_xmltree_node* xmltree_node_clonenode(t_xmltree_node* x, t_atom_long deep);
KIV_EXPORT t_xmltree_node* xmltree_text_splittext(t_xmltree_text* x, t_atom_long offset);
KIV_EXPORT t_xmltree_node* xmltree_cdata_splittext(t_xmltree_cdata* x, t_atom_long offset);

/* ---- node values ---- */
KIV_EXPORT t_kiv_err xmltree_node_nodevalue(t_xmltree_node* x, void* attr, t_atom_long ac, atom* av);
KIV_EXPORT t_kiv_err xmltree_node_getnodevalue(t_xmltree_node* x, void* attr, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err xmltree_node_setnodevalasstring(t_xmltree_node* x, const char* text);
KIV_EXPORT t_kiv_err xmltree_node_getnodevalasstring(t_xmltree_node* x, t_atom_long* size, char** text);

KIV_EXPORT symbol* xmltree_node_getnodevalue_sym(t_xmltree_node* x);
KIV_EXPORT t_kiv_err xmltree_node_nodevalue_sym(t_xmltree_node* x, symbol* s);
KIV_EXPORT t_atom_long xmltree_node_getnodevalue_long(t_xmltree_node* x);
KIV_EXPORT t_kiv_err xmltree_node_nodevalue_long(t_xmltree_node* x, t_atom_long v);
KIV_EXPORT float xmltree_node_getnodevalue_float(t_xmltree_node* x);
KIV_EXPORT t_kiv_err xmltree_node_nodevalue_float(t_xmltree_node* x, float v);
/* Write at most max values and answer the value's atom count. */
KIV_EXPORT t_atom_long xmltree_node_getnodevalue_sym_array(t_xmltree_node* x, t_atom_long max, symbol** vals);
KIV_EXPORT t_kiv_err xmltree_node_nodevalue_sym_array(t_xmltree_node* x, t_atom_long count, symbol** vals);
KIV_EXPORT t_atom_long xmltree_node_getnodevalue_long_array(t_xmltree_node* x, t_atom_long max, t_atom_long* vals);
KIV_EXPORT t_kiv_err xmltree_node_nodevalue_long_array(t_xmltree_node* x, t_atom_long count, t_atom_long* vals);
KIV_EXPORT t_atom_long xmltree_node_getnodevalue_float_array(t_xmltree_node* x, t_atom_long max, float* vals);
KIV_EXPORT t_kiv_err xmltree_node_nodevalue_float_array(t_xmltree_node* x, t_atom_long count, float* vals);

/* ---- element attributes ---- */
KIV_EXPORT t_kiv_err xmltree_element_getattribute(t_xmltree_element* x, symbol* name, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err xmltree_element_setattribute(t_xmltree_element* x, symbol* name, t_atom_long ac, atom* av);
KIV_EXPORT t_kiv_err xmltree_element_removeattribute(t_xmltree_element* x, symbol* name);
KIV_EXPORT t_xmltree_attribute* xmltree_element_getattributenode(t_xmltree_element* x, symbol* name);
/* An attribute node held by another element is detached from it first. */
KIV_EXPORT t_kiv_err xmltree_element_setattributenode(t_xmltree_element* x, t_xmltree_attribute* attr);
KIV_EXPORT t_kiv_err xmltree_element_removeattributenode(t_xmltree_element* x, t_xmltree_attribute* attr);
KIV_EXPORT void xmltree_element_attributes_funall(t_xmltree_element* x, t_llfun fun, void* arg);
KIV_EXPORT t_atom_long xmltree_attr_symcompare(void* node, void* name);
KIV_EXPORT t_atom_long xmltree_element_symcompare(void* node, void* name);

KIV_EXPORT symbol* xmltree_element_getattribute_sym(t_xmltree_element* x, symbol* name);
KIV_EXPORT t_kiv_err xmltree_element_setattribute_sym(t_xmltree_element* x, symbol* name, symbol* s);
KIV_EXPORT t_atom_long xmltree_element_getattribute_long(t_xmltree_element* x, symbol* name);
KIV_EXPORT t_kiv_err xmltree_element_setattribute_long(t_xmltree_element* x, symbol* name, t_atom_long v);
KIV_EXPORT float xmltree_element_getattribute_float(t_xmltree_element* x, symbol* name);
KIV_EXPORT t_kiv_err xmltree_element_setattribute_float(t_xmltree_element* x, symbol* name, float v);
KIV_EXPORT t_atom_long xmltree_element_getattribute_sym_array(t_xmltree_element* x, symbol* name, t_atom_long max,
                                                              symbol** vals);
KIV_EXPORT t_kiv_err xmltree_element_setattribute_sym_array(t_xmltree_element* x, symbol* name, t_atom_long count,
                                                            symbol** vals);
KIV_EXPORT t_atom_long xmltree_element_getattribute_long_array(t_xmltree_element* x, symbol* name, t_atom_long max,
                                                               t_atom_long* vals);
KIV_EXPORT t_kiv_err xmltree_element_setattribute_long_array(t_xmltree_element* x, symbol* name,
                                                             t_atom_long count, t_atom_long* vals);
KIV_EXPORT t_atom_long xmltree_element_getattribute_float_array(t_xmltree_element* x, symbol* name, t_atom_long max,
                                                                float* vals);
KIV_EXPORT t_kiv_err xmltree_element_setattribute_float_array(t_xmltree_element* x, symbol* name,
                                                              t_atom_long count, float* vals);

/* ---- character data (byte offsets; offsets outside the data are clamped to it) ---- */
KIV_EXPORT t_kiv_err xmltree_charnode_appenddata(t_xmltree_charnode* x, const char* text);
KIV_EXPORT t_kiv_err xmltree_charnode_insertdata(t_xmltree_charnode* x, t_atom_long offset, const char* text);
KIV_EXPORT t_kiv_err xmltree_charnode_deletedata(t_xmltree_charnode* x, t_atom_long offset, t_atom_long count);
KIV_EXPORT t_kiv_err xmltree_charnode_replacedata(t_xmltree_charnode* x, t_atom_long offset, t_atom_long count,
                                                  const char* text);
KIV_EXPORT char* xmltree_charnode_substringdata(t_xmltree_charnode* x, t_atom_long offset, t_atom_long count);

KIV_END_C

#endif
