// Fuzzes the XML tree reader and writer. Any text must parse or fail cleanly; whatever parses
// is written, and the written text must parse again. Writing settles after one round: the
// text written from the second reading is written the same from the third.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/string.h"
#include "kiv/sysmem.h"
#include "kiv/xmltree.h"

namespace {

std::string write(t_xmltree_document* doc)
{
    char* text = nullptr;
    t_atom_long count = 0;
    if (xmltree_document_write_tobuffer(doc, &text, &count, 0) != 0)
        std::abort();
    std::string out(text, static_cast<size_t>(count - 1));
    sysmem_freeptr(text);
    return out;
}

// Reads text into a new document and writes it; aborts when the text must parse and does not.
bool round(const std::string& text, bool must_parse, std::string& out)
{
    t_xmltree_document* doc = xmltree_document_new();
    if (!doc)
        std::abort();
    const bool ok = xmltree_document_read_frombuffer(doc, text.data(), static_cast<t_atom_long>(text.size())) == 0;
    if (!ok && must_parse) {
        std::fprintf(stderr, "written text does not parse:\n---\n%s\n---\n", text.c_str());
        std::abort();
    }
    if (ok)
        out = write(doc);
    else
        write(doc);  // whatever was built before the error must still write
    freeobject(doc);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xmltree_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string once;
    if (!round(std::string(reinterpret_cast<const char*>(data), size), false, once))
        return 0;
    std::string twice;
    std::string thrice;
    round(once, true, twice);
    round(twice, true, thrice);
    if (thrice != twice) {
        std::fprintf(stderr, "writing does not settle:\n---\n%s\n---\n%s\n---\n", twice.c_str(), thrice.c_str());
        std::abort();
    }
    return 0;
}
