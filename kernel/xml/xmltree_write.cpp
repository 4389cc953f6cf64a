// Writing a document as XML text in a fixed layout: one node per line, a tab per level.
// Every piece passes through a converter when the document's encoding is not UTF-8.
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "kiv/charset.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/sysmem.h"
#include "xml/xmltree_internal.h"

using namespace kiv::xml;

namespace {

// The converter is a kernel object, so unique_ptr has to release it through freeobject instead of
// delete.
struct ObjectDeleter {
    void operator()(void* x) const { freeobject(x); }
};

// Everything written goes through put, which appends to the caller's string. That string is held
// by reference and must outlive the writer.
class Writer {
public:
    Writer(t_xmltree_document* doc, std::string& out) : out_(out)
    {
        const Syms& s = syms();
        // Encodings are compared as symbol pointers. For UTF-8 no converter is made, and put then
        // appends its input unchanged.
        if (doc->encoding != s.utf8) {
            converter_.reset(charset_converter_new(s.utf8, doc->encoding));
            utf16_ = doc->encoding == s.utf16;
            // The highest code the encoding can hold: 0xFF for Latin-1, 0x7F for ASCII. Any other
            // encoding gets the full Unicode range, which turns the character references off.
            widest_ = doc->encoding == s.latin1 ? 0xFF : doc->encoding == s.ascii ? 0x7F : 0x10FFFF;
        }
    }

    void put(std::string_view piece)
    {
        if (piece.empty())
            return;
        if (!converter_) {
            out_.append(piece);
            return;
        }
        // Declared outside the condition because piece may become a view into it and is still read
        // by the conversion below.
        std::string referenced;
        if (widest_ < 0x10FFFF && refer_to_wide_characters(piece, referenced))
            piece = referenced;
        char* converted = nullptr;
        long n = 0;
        if (charset_converter_convert(converter_.get(), piece.data(), static_cast<long>(piece.size()), &converted,
                                      &n) != 0)
            return;
        std::string_view bytes(converted, static_cast<size_t>(n));
        // Each conversion of a UTF-16 piece begins with a byte-order mark; only the first stays.
        if (utf16_ && !out_.empty() && bytes.size() >= 2 &&
            ((bytes[0] == '\xFE' && bytes[1] == '\xFF') || (bytes[0] == '\xFF' && bytes[1] == '\xFE')))
            bytes.remove_prefix(2);
        out_.append(bytes);
        sysmem_freeptr(converted);
    }

private:
    // Characters the encoding cannot hold become character references in out; false when
    // there is none.
    bool refer_to_wide_characters(std::string_view piece, std::string& out) const
    {
        // out receives the full text even when nothing changes; the flag tells put whether it
        // needs to switch to it.
        bool changed = false;
        for (size_t i = 0; i < piece.size();) {
            const auto lead = static_cast<unsigned char>(piece[i]);
            // The first byte gives the length of a UTF-8 sequence: 0xC3 starts one of 2 bytes,
            // 0xE2 one of 3 and 0xF0 one of 4.
            const size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            // ASCII is copied as it is. So is a sequence cut off by the end of the piece, byte by
            // byte, which keeps the loop below from reading past the end.
            if (lead < 0x80 || i + n > piece.size()) {
                out += piece[i++];
                continue;
            }
            // The mask keeps the code bits of the first byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4
            // bytes. For the euro sign, E2 82 AC, that gives 2, then 130, then 8364, written as
            // "&#8364;" for Latin-1 or ASCII.
            unsigned long code = lead & (0x3F >> (n - 1));
            for (size_t k = 1; k < n; ++k)
                code = (code << 6) | (static_cast<unsigned char>(piece[i + k]) & 0x3F);
            if (code <= widest_) {
                out.append(piece.substr(i, n));
            } else {
                out += "&#" + std::to_string(code) + ";";
                changed = true;
            }
            i += n;
        }
        return changed;
    }

    std::string& out_;
    std::unique_ptr<t_charset_converter, ObjectDeleter> converter_;
    bool utf16_ = false;
    unsigned long widest_ = 0x10FFFF;
};

bool is_blank(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The length comes from the node, not from a terminator. The cast is valid only for character
// nodes, so write_node calls this just for text, CDATA and comments.
std::string_view chars_of(t_xmltree_node* x)
{
    auto* c = reinterpret_cast<t_xmltree_charnode*>(x);
    return c->data ? std::string_view(c->data, static_cast<size_t>(c->length)) : std::string_view();
}

// Declared early because write_element and write_node call each other, one level deeper for each
// generation of children.
void write_node(Writer& w, t_xmltree_node* x, size_t depth);

// Called by linklist_funall for the attributes of an element, with the tag under construction as
// arg. The value is turned into text first and escaped afterwards, so a quote in it can't close
// the attribute.
t_atom_long append_attribute(void* item, void* arg)
{
    auto* attr = static_cast<t_xmltree_node*>(item);
    auto* tag = static_cast<std::string*>(arg);
    *tag += ' ';
    *tag += attr->name->name;
    *tag += "=\"";
    append_escaped(*tag, value_as_text(attr));
    *tag += '"';
    return 0;
}

void write_element(Writer& w, t_xmltree_node* x, size_t depth)
{
    const std::string indent(depth, '\t');
    std::string tag = indent + "<" + x->name->name;
    if (x->attributes)
        linklist_funall(x->attributes, &append_attribute, &tag);
    // An element without children closes itself on one line, as in "<a />"; otherwise the start
    // tag, the children and the end tag each take lines of their own.
    if (!x->firstchild) {
        w.put(tag + " />\n");
        return;
    }
    w.put(tag + ">\n");
    for (t_xmltree_node* c = x->firstchild; c; c = c->nextsibling)
        write_node(w, c, depth + 1);
    w.put(indent + "</" + x->name->name + ">\n");
}

// Each non-empty line, trimmed, on a line of its own.
void write_text(Writer& w, std::string_view data, size_t depth)
{
    std::string line;
    while (!data.empty()) {
        // Without a further line break the search gives npos, which min turns into the rest of the
        // data. For "a\r\nb" the parts are "a", an empty one between the two break characters, and
        // "b"; the empty one is skipped below.
        const size_t end = std::min(data.find_first_of("\n\r"), data.size());
        std::string_view part = data.substr(0, end);
        data.remove_prefix(std::min(end + 1, data.size()));
        while (!part.empty() && is_blank(part.front()))
            part.remove_prefix(1);
        // The cast is needed because isspace is undefined for negative values, which bytes of
        // UTF-8 sequences can be where char is signed.
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back())))
            part.remove_suffix(1);
        if (part.empty())
            continue;
        line.assign(depth > 0 ? depth : 0, '\t');
        append_escaped(line, part);
        line += '\n';
        w.put(line);
    }
}

// A "]]>" inside the data would end the section early: it is split over two sections.
void write_cdata(Writer& w, std::string_view data, const std::string& indent)
{
    std::string out = indent + "<![CDATA[";
    // The cut falls after the two brackets, so "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>".
    // Dropping at + 2 characters leaves the ">" to begin the next section.
    for (size_t at; (at = data.find("]]>")) != std::string_view::npos; data.remove_prefix(at + 2)) {
        out.append(data.substr(0, at + 2));
        out += "]]><![CDATA[";
    }
    out.append(data);
    w.put(out + "]]>\n");
}

// "--" may not appear inside a comment nor "-" end it: a blank goes between.
void write_comment(Writer& w, std::string_view data, const std::string& indent)
{
    std::string out = indent + "<!--";
    for (char c : data) {
        // The length test excludes the four characters of "<!--", whose own dashes would otherwise
        // count as data. So "a--b" becomes "a- -b", while a single leading dash gets no blank.
        if (c == '-' && out.back() == '-' && out.size() > indent.size() + 4)
            out += ' ';
        out += c;
    }
    if (out.back() == '-' && out.size() > indent.size() + 4)
        out += ' ';
    w.put(out + "-->\n");
}

// Node types are compared as symbol pointers, and whatever is not text, CDATA or a comment is
// written as an element.
void write_node(Writer& w, t_xmltree_node* x, size_t depth)
{
    const Syms& s = syms();
    if (x->nodetype == s.text)
        write_text(w, chars_of(x), depth);
    else if (x->nodetype == s.cdata)
        write_cdata(w, chars_of(x), std::string(depth, '\t'));
    else if (x->nodetype == s.comment)
        write_comment(w, chars_of(x), std::string(depth, '\t'));
    else
        write_element(w, x, depth);
}

}  // namespace

namespace kiv::xml {

// Working byte by byte is correct for UTF-8, since these four ASCII characters don't occur inside
// longer sequences. The single quote can stay because attributes are written in double quotes.
void append_escaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
}

void write_document(t_xmltree_document* x, std::string& out)
{
    // Output is appended to out. For UTF-16 out should be empty at this point, because put keeps a
    // byte-order mark only while nothing has been written.
    Writer w(x, out);
    if (x->declaration)
        w.put(std::string("<?xml version=\"1.0\" encoding=\"") + x->encoding->name + "\" standalone=\"yes\"?>\n\n");
    if (x->has_pi)
        w.put(std::string("<?") + x->pi_target->name + " " + x->pi_data->name + "?>\n\n");
    for (t_xmltree_node* c = x->node.firstchild; c; c = c->nextsibling)
        write_node(w, c, 0);
}

}  // namespace kiv::xml

extern "C" char* xmltree_convert_entities(const char* text, t_atom_long* count)
{
    if (!text || !count || *count <= 0)
        return nullptr;
    const std::string_view in(text, static_cast<size_t>(*count));
    // Null here means that nothing needs converting: *count is unchanged and the caller can go on
    // using its own text.
    if (in.find_first_of("\"&<>") == std::string_view::npos)
        return nullptr;
    std::string out;
    append_escaped(out, in);
    // The extra byte of the cleared block is the terminator, which *count leaves out: "a<b" goes
    // in as 3 and comes out as "a&lt;b" with 6. The caller owns the block.
    char* block = sysmem_newptrclear(out.size() + 1);
    if (!block)
        return nullptr;
    std::memcpy(block, out.data(), out.size());
    *count = static_cast<t_atom_long>(out.size());
    return block;
}
