// Reading a 1 MB XML document into a tree, and writing it back, beside expat's bare parse of
// the same bytes with no handlers (the floor for any tree built on it).
#include <benchmark/benchmark.h>

#include <expat.h>

#include <string>

#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/string.h"
#include "kiv/sysmem.h"
#include "kiv/xmltree.h"

namespace {

// Times parsing XML into a tree, writing a tree back to text, and a parse by expat alone. All
// three take their input from one generated text, built on first use and kept, so their byte rates
// can be compared. The two tree benchmarks initialise the tree classes first; the expat one needs
// none of them.
void init_classes()
{
    static const bool done = [] {
        xmltree_init();
        return true;
    }();
    (void)done;
}

// About 1 MB: a list of entries with attributes, nested values and a line of text each.
const std::string& document()
{
    static const std::string text = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<library version=\"2\">\n";
        // The size is checked before each entry, so the last one is always whole and the text ends
        // slightly above 1,048,576 bytes.
        for (int i = 0; s.size() < (1u << 20); ++i) {
            const std::string id = std::to_string(i);
            // Every third entry, starting with 0, is a "scene" and the others are "clip"; entry 12
            // is a scene with gain 0.12.
            s += "\t<entry id=\"" + id + "\" kind=\"" + (i % 3 ? "clip" : "scene") + "\" gain=\"0." + id + "\">\n";
            // The escaped ampersand makes the parser decode an entity in each entry.
            s += "\t\t<name>Entry &amp; take " + id + "</name>\n";
            s += "\t\t<range start=\"" + std::to_string(i * 10) + "\" end=\"" + std::to_string(i * 10 + 7) + "\" />\n";
            s += "\t\t<!-- checked -->\n";
            s += "\t\tSome words describing entry " + id + " in plain text.\n";
            s += "\t</entry>\n";
        }
        return s + "</library>\n";
    }();
    return text;
}

void BM_XmlRead1MB(benchmark::State& state)
{
    init_classes();
    const std::string& text = document();
    t_xmltree_document* doc = xmltree_document_new();
    for (auto _ : state) {
        if (xmltree_document_read_frombuffer(doc, text.data(), static_cast<t_atom_long>(text.size())) != 0)
            state.SkipWithError("parse failed");
    }
    freeobject(doc);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_XmlRead1MB)->Unit(benchmark::kMillisecond);

void BM_XmlWrite1MB(benchmark::State& state)
{
    init_classes();
    const std::string& text = document();
    t_xmltree_document* doc = xmltree_document_new();
    // Parsed once before the loop, so only the writing is timed.
    xmltree_document_read_frombuffer(doc, text.data(), static_cast<t_atom_long>(text.size()));
    for (auto _ : state) {
        char* out = nullptr;
        t_atom_long count = 0;
        xmltree_document_write_tobuffer(doc, &out, &count, 0);
        // Each write hands back a buffer that the caller must release, so its free is part of the
        // measured time.
        sysmem_freeptr(out);
    }
    freeobject(doc);
    // The rate uses the size of the source text, not the count that the writer returns.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_XmlWrite1MB)->Unit(benchmark::kMillisecond);

void BM_ExpatBareParse1MB(benchmark::State& state)
{
    const std::string& text = document();
    for (auto _ : state) {
        // An expat parser that has taken its final buffer cannot parse again without a reset, so
        // each iteration makes a new one and its creation and release are timed too.
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE);
        XML_ParserFree(p);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ExpatBareParse1MB)->Unit(benchmark::kMillisecond);

}  // namespace
