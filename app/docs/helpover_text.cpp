// The texts of the operator hover help.
#include "docs/helpover_text.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "kiv/xmltree.h"

namespace kiv::app::docs {
namespace {

// Produces the strings and the height for the operator popup. The longest path is helpover_markup:
// it passes the description to helpover_strip, which parses it and gathers its text nodes through
// collect_text, then escapes the plain result so that it can stand between real tags. The file
// name, height and documentation file functions are independent lookups. Nothing but a constant
// table outlives a call.
std::string escaped(const std::string& text)
{
    t_atom_long count = static_cast<t_atom_long>(text.size());
    char* out = xmltree_convert_entities(text.c_str(), &count);
    if (!out)
        return text;
    // The conversion updates count to the length of its own buffer, so the copy uses that and must
    // come before the buffer is freed.
    std::string s(out, size_t(count));
    sysmem_freeptr(out);
    return s;
}

// Walks in document order: siblings in the loop, children by recursion, so the recursion is as
// deep as the nesting.
void collect_text(t_xmltree_node* n, symbol* text, std::string& out)
{
    for (; n; n = n->nextsibling) {
        if (n->nodetype == text) {
            auto* c = reinterpret_cast<t_xmltree_charnode*>(n);
            const std::string piece = c->data ? std::string(c->data, size_t(c->length)) : std::string();
            if (piece == "TEXT_HERE")
                continue;
            // An empty piece still adds its space, so "a", "" and "b" give two spaces between the
            // letters; helpover_strip squeezes them later.
            if (!out.empty())
                out += ' ';
            out += piece;
        }
        collect_text(n->firstchild, text, out);
    }
}

}  // namespace

std::string helpover_filename(const std::string& op)
{
    static const std::pair<const char*, const char*> kNames[] = {
        {"+", "plus"}, {"-", "minus"}, {"*", "times"}, {"/", "div"},   {"%", "mod"},   {">", "gt"},
        {"<", "lt"},   {"==", "eq"},   {"!=", "noteq"}, {"<=", "lte"}, {">=", "gte"},
    };
    // Whole strings are compared, so "<=" cannot stop at "<" and the table's order does not
    // matter.
    for (const auto& [from, to] : kNames)
        if (op == from)
            return to;
    return op;
}

double helpover_height(long lines, double lineheight)
{
    if (lines < 2)
        lines = 2;
    // One spare line is added and the product rounded to a whole number: 1 line of 12.5 counts as
    // 2, so 3 * 12.5 = 37.5 becomes 38, and the result is 74.
    return std::floor(double(lines + 1) * lineheight + 0.5) + 36;
}

std::string helpover_strip(const std::string& description)
{
    t_xmltree_document* doc = xmltree_document_new();
    if (!doc)
        return description;
    // A single root element lets bare text or several neighbouring elements read as one document.
    const std::string wrapped = "<desc>" + description + "</desc>";
    std::string out;
    const bool read =
        xmltree_document_read_frombuffer(doc, wrapped.c_str(), static_cast<t_atom_long>(wrapped.size())) == 0 &&
        doc->node.firstchild;
    // The text has to be copied out before the document, which holds the nodes, is freed.
    if (read)
        collect_text(doc->node.firstchild, gensym("text"), out);
    object_free(doc);
    if (!read)
        return description;
    std::string squeezed;
    bool blank = false;
    for (char ch : out) {
        const bool space = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
        // The first character of a white space run is kept as a plain space, so a run at either
        // end leaves one space.
        if (!(space && blank))
            squeezed += space ? ' ' : ch;
        blank = space;
    }
    out.swap(squeezed);
    if (out.size() > description.size())
        out.resize(description.size());
    return out;
}

std::string helpover_markup(const std::string& op, const std::string& description)
{
    // Built whole: a long description is never cut into a partial entity or tag.
    return std::string("<a href=\"doc\" title=\"") + gensym_tr("Open Operator Documentation")->name + "\">" +
           escaped(op) + "</a><br /><br />" + escaped(helpover_strip(description)) + "<br />";
}

const char* helpover_docfile(const char* module)
{
    if (module && std::strcmp(module, "zyt") == 0)
        return "wom_vexlin_operators.kivvig.xml";
    if (module && std::strcmp(module, "dsp") == 0)
        return "wom~_operators.kivvig.xml";
    return "wom_common_operators.kivvig.xml";
}

}  // namespace kiv::app::docs
