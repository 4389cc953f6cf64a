// Filling a document from XML text with expat. Character data is gathered whole and reaches
// the tree when the next event (or the end) comes; nesting is bounded; entities are expanded
// only from the internal subset, under expat's amplification limit, and never fetched.
// The system's expat is built with document-type support; its entity limits are declared
// only under this switch.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "symbols/symtab.h"
#include "xml/xmltree_internal.h"

using namespace kiv::xml;

namespace {

// Longest piece of the error line quoted after a parse error.
constexpr size_t kErrorLineBytes = 255;
// Expansion of entities above this size is held to expat's amplification limit.
constexpr unsigned long long kEntityThreshold = 1 << 20;

struct Parse {
    t_xmltree_document* doc;
    XML_Parser parser;
    std::string pending;     // character data not yet in the tree
    const char* failure;     // our own reason for stopping, or null
};

t_xmltree_node* current(Parse& p)
{
    return p.doc->current ? p.doc->current : &p.doc->node;
}

// Puts gathered character data into the tree: into the current CDATA section, else onto the
// last child when that is text, else as a new text node.
void flush_text(Parse& p)
{
    if (p.pending.empty())
        return;
    t_xmltree_node* at = current(p);
    t_xmltree_node* last = at->lastchild;
    if (at->nodetype == syms().cdata) {
        auto* c = reinterpret_cast<t_xmltree_charnode*>(at);
        std::string joined(c->data ? c->data : "", static_cast<size_t>(c->length));
        joined += p.pending;
        charnode_setdata(c, joined.data(), joined.size());
    } else if (last && last->nodetype == syms().text) {
        auto* c = reinterpret_cast<t_xmltree_charnode*>(last);
        std::string joined(c->data ? c->data : "", static_cast<size_t>(c->length));
        joined += p.pending;
        charnode_setdata(c, joined.data(), joined.size());
    } else if (t_xmltree_charnode* t = make_charnode(syms().text, p.doc, p.pending.data(), p.pending.size())) {
        if (xmltree_node_appendchild(at, &t->node) != 0)
            freeobject(t);
    }
    p.pending.clear();
}

void stop(Parse& p, const char* reason)
{
    if (!p.failure)
        p.failure = reason;
    XML_StopParser(p.parser, XML_FALSE);
}

// Whether the name is short enough to be kept whole as a symbol; stops the parse when not.
bool name_fits(Parse& p, const XML_Char* name)
{
    if (!name || std::strlen(name) <= SYMTAB_MAX_NAME)
        return true;
    stop(p, "name longer than 32767 characters");
    return false;
}

// Enters a new node: appended to the current node, it becomes the current one.
bool enter(Parse& p, t_xmltree_node* node)
{
    if (!node)
        return false;
    if (p.failure) {
        freeobject(node);
        return false;
    }
    if (p.doc->depth >= kMaxParseDepth) {
        freeobject(node);
        stop(p, "elements nested too deeply");
        return false;
    }
    if (xmltree_node_appendchild(current(p), node) != 0) {
        freeobject(node);
        stop(p, "out of memory");
        return false;
    }
    p.doc->current = node;
    ++p.doc->depth;
    return true;
}

void leave(Parse& p)
{
    if (p.failure)
        return;
    flush_text(p);
    --p.doc->depth;
    p.doc->current = current(p)->parent;
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** atts)
{
    Parse& p = *static_cast<Parse*>(data);
    flush_text(p);
    for (const XML_Char** a = atts; a && a[0] && a[1]; a += 2)
        if (!name_fits(p, a[0]))
            return;
    if (!name_fits(p, name))
        return;
    t_xmltree_element* e = xmltree_document_createelement(p.doc, gensym(name));
    if (!e || !enter(p, &e->node))
        return;
    for (const XML_Char** a = atts; a && a[0] && a[1]; a += 2) {
        t_xmltree_attribute* attr = xmltree_document_createattribute(p.doc, gensym(a[0]));
        if (!attr)
            continue;
        xmltree_node_setnodevalasstring(&attr->node, a[1]);
        attr->specified = 1;
        append_attribute_node(e, attr);
    }
}

void XMLCALL on_end(void* data, const XML_Char*)
{
    leave(*static_cast<Parse*>(data));
}

void XMLCALL on_text(void* data, const XML_Char* s, int len)
{
    Parse& p = *static_cast<Parse*>(data);
    p.pending.append(s, static_cast<size_t>(std::max(len, 0)));
}

void XMLCALL on_comment(void* data, const XML_Char* text)
{
    Parse& p = *static_cast<Parse*>(data);
    flush_text(p);
    const std::string_view s = text ? text : "";
    if (t_xmltree_charnode* c = make_charnode(syms().comment, p.doc, s.data(), s.size()))
        if (xmltree_node_appendchild(current(p), &c->node) != 0)
            freeobject(c);
}

void XMLCALL on_cdata_start(void* data)
{
    Parse& p = *static_cast<Parse*>(data);
    flush_text(p);
    t_xmltree_charnode* c = make_charnode(syms().cdata, p.doc, "", 0);
    enter(p, c ? &c->node : nullptr);
}

void XMLCALL on_cdata_end(void* data)
{
    leave(*static_cast<Parse*>(data));
}

void XMLCALL on_xmldecl(void* data, const XML_Char*, const XML_Char* encoding, int)
{
    Parse& p = *static_cast<Parse*>(data);
    symbol* e = encoding ? gensym(encoding) : nullptr;
    const bool known = e && is_known_encoding(e);
    p.doc->encoding = known ? e : syms().utf8;
    p.doc->declaration = known ? 1 : 0;
}

void XMLCALL on_instruction(void* data, const XML_Char* target, const XML_Char* text)
{
    Parse& p = *static_cast<Parse*>(data);
    if (!name_fits(p, target))
        return;
    xmltree_document_createprocessinginstruction(p.doc, gensym(target ? target : ""), gensym(text ? text : ""));
}

// A document type with an external subset or parameter entities could ask for outside
// files; they are never loaded.
int XMLCALL on_external_entity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    return XML_STATUS_ERROR;
}

void report(Parse& p, const char* text, t_atom_long count, const char* file)
{
    const XML_Index at = XML_GetCurrentByteIndex(p.parser);
    const char* reason = p.failure ? p.failure : XML_ErrorString(XML_GetErrorCode(p.parser));
    if (file)
        object_error(nullptr, "xmltree_document: error reading file %s at byte offset %d / %s", file,
                     static_cast<int>(at), reason);
    else
        object_error(nullptr, "xmltree_document: error reading buffer at byte offset %d / %s", static_cast<int>(at),
                     reason);
    const size_t offset = static_cast<size_t>(std::clamp<XML_Index>(at, 0, count));
    const std::string_view all(text, static_cast<size_t>(count));
    const long line = 1 + static_cast<long>(std::count(all.begin(), all.begin() + static_cast<long>(offset), '\n'));
    std::string_view rest = all.substr(offset);
    rest = rest.substr(0, std::min(rest.find_first_of(std::string_view("\0\n\r", 3)), kErrorLineBytes));
    object_error(nullptr, "line (%ld): %.*s", line, static_cast<int>(rest.size()), rest.data());
}

}  // namespace

namespace kiv::xml {

t_kiv_err parse(t_xmltree_document* x, const char* text, t_atom_long count, const char* file)
{
    if (!x || (!text && count > 0) || count < 0 || count > INT32_MAX)
        return -1;
    x->current = &x->node;
    x->depth = 0;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        object_error(nullptr, "xmltree_document: could not allocate memory for parser");
        return -4;
    }
    Parse p{x, parser, {}, nullptr};
    XML_SetUserData(parser, &p);
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetCharacterDataHandler(parser, on_text);
    XML_SetCommentHandler(parser, on_comment);
    XML_SetCdataSectionHandler(parser, on_cdata_start, on_cdata_end);
    XML_SetXmlDeclHandler(parser, on_xmldecl);
    XML_SetProcessingInstructionHandler(parser, on_instruction);
    XML_SetExternalEntityRefHandler(parser, on_external_entity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, kEntityThreshold);
    const bool ok = XML_Parse(parser, text ? text : "", static_cast<int>(count), XML_TRUE) == XML_STATUS_OK;
    if (ok)
        flush_text(p);
    else
        report(p, text ? text : "", count, file);
    XML_ParserFree(parser);
    x->current = nullptr;
    x->depth = 0;
    return ok ? 0 : -1;
}

}  // namespace kiv::xml
