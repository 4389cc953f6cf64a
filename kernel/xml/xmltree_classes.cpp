// The six node classes, their methods and attributes, and the node constructors.
#include <cstddef>
#include <cstring>
#include <mutex>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/charset.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "xml/xmltree_internal.h"

using namespace kiv::xml;
using kiv::objects::as_method;

namespace {


// All pointers start as null and are filled together by make_classes, so a reader finds either the
// full set or none.
struct Classes {
    kivclass* document = nullptr;
    kivclass* element = nullptr;
    kivclass* attribute = nullptr;
    kivclass* text = nullptr;
    kivclass* comment = nullptr;
    kivclass* cdata = nullptr;
};

Classes g_classes;
// Guards the one run of make_classes. Since that function returns normally even when a class could
// not be made, the attempt is not repeated.
std::once_flag g_once;

// The offset counts from the start of the object, so the field must really lie there in the struct
// the class allocates. When the attribute cannot be made, the class simply goes without it.
void add_offset_attr(kivclass* c, const char* name, const char* type, t_atom_long flags, method set, size_t offset)
{
    if (void* attr = attr_offset_new(name, gensym(type), flags, nullptr, set, static_cast<t_atom_long>(offset)))
        class_addattr(c, attr);
}

// Used for the document, element and attribute classes, which get the plain node interface here.
// The three character classes call class_new directly and get theirs from
// xmltree_charnode_addinterface.
kivclass* make(const char* name, method mnew, method mfree, size_t size)
{
    kivclass* c = class_new(name, mnew, mfree, static_cast<t_atom_long>(size), nullptr, atomtype_gimme, 0);
    if (c)
        xmltree_node_addinterface(c);
    return c;
}

void add_document_methods(kivclass* c)
{
    // Reading and writing take a free argument list, matching the symbol, count and atoms that
    // these two functions receive. An absent file name is handled there by a dialog hook.
    class_addmethod(c, as_method(&xmltree_document_read), "read", atomtype_gimme, 0);
    class_addmethod(c, as_method(&xmltree_document_write), "write", atomtype_gimme, 0);
    class_addmethod(c, as_method(&xmltree_document_print), "print", 0);
    add_private_method(c, as_method(&xmltree_document_createelement), "createelement");
    add_private_method(c, as_method(&xmltree_document_createtextnode), "createtextnode");
    add_private_method(c, as_method(&xmltree_document_createcomment), "createcomment");
    add_private_method(c, as_method(&xmltree_document_createcdatasection), "createcdatasection");
    add_private_method(c, as_method(&xmltree_document_createheader), "createheader");
    add_private_method(c, as_method(&xmltree_document_createprocessinginstruction), "createprocessinginstruction");
    add_private_method(c, as_method(&xmltree_document_createattribute), "createattribute");
    add_private_method(c, as_method(&xmltree_document_getelementsbytagname), "getelementsbytagname");
    add_private_method(c, as_method(&xmltree_document_read_frombuffer), "readbuffer");
    add_private_method(c, as_method(&xmltree_document_write_buffer), "write_buffer");
    // Setting the attribute goes through xmltree_document_filename, while the offset names the
    // field that holds it.
    add_offset_attr(c, "filename", "symbol", 0, as_method(&xmltree_document_filename),
                    offsetof(t_xmltree_document, filename));
}

void add_element_methods(kivclass* c)
{
    add_private_method(c, as_method(&xmltree_element_getattribute), "getattribute");
    add_private_method(c, as_method(&xmltree_element_setattribute), "setattribute");
    add_private_method(c, as_method(&xmltree_element_removeattribute), "removeattribute");
    add_private_method(c, as_method(&xmltree_element_getattributenode), "getattributenode");
    add_private_method(c, as_method(&xmltree_element_setattributenode), "setattributenode");
    add_private_method(c, as_method(&xmltree_element_removeattributenode), "removeattributenode");
    add_private_method(c, as_method(&xmltree_element_getelementsbytagname), "getelementsbytagname");
    // The tag name is the node's own name. Its offset is taken in t_xmltree_node, which holds only
    // while the node is the first member of the element struct. The attribute is read-only.
    add_offset_attr(c, "tagname", "symbol", kReadOnly, nullptr, offsetof(t_xmltree_node, name));
}

// Classes are collected in a local set, fitted with methods and registered, and published only at
// the end. The class getters must not be called from here, because they would enter the same
// call_once again and block.
void make_classes()
{
    Classes c;
    c.document = make("xmltree_document", as_method(&xmltree_document_new), as_method(&xmltree_document_free),
                      sizeof(t_xmltree_document));
    c.element = make("xmltree_element", as_method(&xmltree_element_new), as_method(&xmltree_element_free),
                     sizeof(t_xmltree_element));
    c.attribute = make("xmltree_attribute", as_method(&xmltree_attribute_new), as_method(&xmltree_attribute_free),
                       sizeof(t_xmltree_attribute));
    c.text = class_new("xmltree_text", as_method(&xmltree_text_new), as_method(&xmltree_text_free),
                       sizeof(t_xmltree_charnode), nullptr, atomtype_gimme, 0);
    c.comment = class_new("xmltree_comment", as_method(&xmltree_comment_new), as_method(&xmltree_comment_free),
                          sizeof(t_xmltree_charnode), nullptr, atomtype_gimme, 0);
    c.cdata = class_new("xmltree_cdata", as_method(&xmltree_cdata_new), as_method(&xmltree_cdata_free),
                        sizeof(t_xmltree_charnode), nullptr, atomtype_gimme, 0);
    // If one class is missing none is published: g_classes stays null and each getter returns
    // null.
    if (!c.document || !c.element || !c.attribute || !c.text || !c.comment || !c.cdata)
        return;
    add_document_methods(c.document);
    add_element_methods(c.element);
    add_offset_attr(c.attribute, "name", "symbol", kReadOnly, nullptr, offsetof(t_xmltree_node, name));
    add_offset_attr(c.attribute, "specified", "long", 0, nullptr, offsetof(t_xmltree_attribute, specified));
    // Text, comment and CDATA nodes share one struct, so they share one interface.
    for (kivclass* chars : {c.text, c.comment, c.cdata})
        xmltree_charnode_addinterface(chars);
    // Only text and CDATA can be split. Each has its own function under the same message name, and
    // comments have none.
    add_private_method(c.text, as_method(&xmltree_text_splittext), "splittext");
    add_private_method(c.cdata, as_method(&xmltree_cdata_splittext), "splittext");
    symbol* nobox = gensym("nobox");
    for (kivclass* each : {c.document, c.element, c.attribute, c.text, c.comment, c.cdata})
        class_register(nobox, each);
    // The last step, so that the getters hand out only classes that are complete and registered.
    g_classes = c;
}

// The first caller builds the classes while other threads wait, and the set is not changed after
// that, so it can be read without a lock.
const Classes& classes()
{
    std::call_once(g_once, make_classes);
    return g_classes;
}

}  // namespace

namespace kiv::xml {

// The values are matched to the fields of Syms by position, so a new symbol must go in at the same
// place in both. The table is built on first use, and node types and encodings are then compared
// by pointer.
const Syms& syms()
{
    static const Syms s{gensym(""),        gensym("document"), gensym("element"), gensym("attribute"),
                        gensym("text"),    gensym("comment"),  gensym("cdata"),   gensym("utf-8"),
                        gensym("utf-16"),  gensym("iso-8859-1"), gensym("us-ascii"), gensym("nodevalue")};
    return s;
}

// This getter and the five below create the classes on first use and return null if that failed.
kivclass* document_class()
{
    return classes().document;
}
kivclass* element_class()
{
    return classes().element;
}
kivclass* attribute_class()
{
    return classes().attribute;
}
kivclass* text_class()
{
    return classes().text;
}
kivclass* comment_class()
{
    return classes().comment;
}
kivclass* cdata_class()
{
    return classes().cdata;
}

// x must not be null. The answer rests on nodetype, which the constructors set, and not on the
// object's class.
bool is_charnode(const t_xmltree_node* x)
{
    const Syms& s = syms();
    return x->nodetype == s.text || x->nodetype == s.comment || x->nodetype == s.cdata;
}

// Compares symbols by pointer, so a null encoding is simply unknown.
bool is_known_encoding(symbol* e)
{
    const Syms& s = syms();
    return e == s.utf8 || e == s.utf16 || e == s.latin1 || e == s.ascii;
}

// A type that is neither text nor comment is given the CDATA class, so callers must pass one of
// the three. A null text leaves the node without data, while an empty text gives it an empty
// block.
t_xmltree_charnode* make_charnode(symbol* type, t_xmltree_document* doc, const char* text, size_t len)
{
    const Syms& s = syms();
    kivclass* c = type == s.text ? text_class() : type == s.comment ? comment_class() : cdata_class();
    auto* x = alloc<t_xmltree_charnode>(c);
    if (!x)
        return nullptr;
    // Must come before charnode_setdata, which looks at the data pointer that this call sets to
    // null.
    xmltree_charnode_new(x, type);
    x->node.ownerdocument = doc ? &doc->node : nullptr;
    if (text && charnode_setdata(x, text, len) != 0) {
        // A node whose text could not be stored is freed, so the caller gets either a complete
        // node or null.
        freeobject(x);
        return nullptr;
    }
    return x;
}

}  // namespace kiv::xml

void xmltree_init(void)
{
    // The lists, attributes, strings and converters the tree is made of come first.
    linklist_initclass();
    hashtab_initclass();
    attr_init();
    string_initclass();
    charset_init();
    // Called for its effect alone: the classes are made now instead of at the first node. It comes
    // last because make_classes already creates attributes.
    classes();
}
