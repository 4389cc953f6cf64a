// JSON reading and writing of a 10 MB patcher-like document, beside a general-purpose JSON
// library's parse of the same bytes.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/string.h"
#include "kiv/sysmem.h"

namespace {

// The static's initializer runs once per process, so both benchmarks that use the kernel's classes
// can call this in whatever order they are run or filtered.
void init_classes()
{
    static const bool done = [] {
        linklist_initclass();
        hashtab_initclass();
        atomarray_init();
        string_initclass();
        dictionary_initclass();
        jsonreader_initclass();
        jsonwriter_initclass();
        return true;
    }();
    (void)done;
}

// Everything in a box follows from its index, so each run reads the same bytes. Box 4 gets the id
// obj-4, the class newobj (4 % 3 is 1), a rectangle starting 34.0, 44.5, and a table starting 124,
// 131.25, 138. Odd table positions get a fraction and even ones do not, so the reader meets
// integers and floats in turn.
void append_box(std::string& s, int i)
{
    const std::string id = std::to_string(i);
    s += "\t\t\t{\n\t\t\t\t\"box\" : \t\t\t\t{\n";
    s += "\t\t\t\t\t\"id\" : \"obj-" + id + "\",\n";
    s += "\t\t\t\t\t\"maxclass\" : \"" + std::string(i % 3 ? "newobj" : "message") + "\",\n";
    s += "\t\t\t\t\t\"numinlets\" : 2,\n\t\t\t\t\t\"numoutlets\" : 1,\n";
    s += "\t\t\t\t\t\"outlettype\" : [ \"\" ],\n";
    s += "\t\t\t\t\t\"patching_rect\" : [ " + std::to_string(30 + i % 700) + ".0, " + std::to_string(40 + i % 500) +
         ".5, 62.0, 22.0 ],\n";
    s += "\t\t\t\t\t\"fontsize\" : 12.0,\n";
    s += "\t\t\t\t\t\"text\" : \"+ " + id + "\",\n";
    s += "\t\t\t\t\t\"table\" : [ ";
    for (int k = 0; k < 24; ++k)
        s += (k ? ", " : "") + std::to_string((i * 31 + k * 7) % 1000) + (k % 2 ? ".25" : "");
    s += " ]\n\t\t\t\t}\n\n\t\t\t}\n";
}

// About 10 MB: boxes with attributes and number tables, then the cords between them.
const std::string& document()
{
    static const std::string doc = [] {
        std::string s = "{\n\t\"patcher\" : \t{\n\t\t\"fileversion\" : 1,\n\t\t\"rect\" : [ 34.0, 87.0, 640.0, 480.0 ],\n";
        s += "\t\t\"boxes\" : [ ";
        int boxes = 0;
        // The size is tested before a box is added, so the text passes 8,500,000 bytes by at most
        // one box and its separator. The rest, up to about 10,000,000, is left for the cords.
        while (s.size() < 8500000) {
            if (boxes)
                s += ", ";
            append_box(s, boxes++);
        }
        s += " ],\n\t\t\"lines\" : [ ";
        // Cord i runs from box i to box i + 1. The bound on i + 1 keeps both ends on boxes that
        // were written, and the loop stops earlier if the size limit is reached first.
        for (int i = 0; i + 1 < boxes && s.size() < 10 * 1000 * 1000; ++i) {
            if (i)
                s += ", ";
            s += "\t\t\t{\n\t\t\t\t\"patchline\" : \t\t\t\t{\n\t\t\t\t\t\"destination\" : [ \"obj-" + std::to_string(i + 1) +
                 "\", 0 ],\n\t\t\t\t\t\"source\" : [ \"obj-" + std::to_string(i) + "\", 0 ]\n\t\t\t\t}\n\n\t\t\t}\n";
        }
        s += " ]\n\t}\n\n}\n";
        return s;
    }();
    return doc;
}

void BM_JsonRead(benchmark::State& state)
{
    init_classes();
    // Fetched before the loop, because the first call builds the whole text and that must not be
    // timed.
    const std::string& doc = document();
    t_jsonreader* r = jsonreader_new();
    for (auto _ : state) {
        atom a{};
        if (jsonreader_parse_len(r, doc.data(), static_cast<t_atom_long>(doc.size()), &a) != 0) {
            // SkipWithError does not leave the loop by itself, hence the break. The reader is
            // still freed below.
            state.SkipWithError("parse failed");
            break;
        }
        // The parsed tree is released inside the timed loop, so the figure covers building and
        // freeing it. Without this each iteration would keep another whole document in memory.
        freeobject(a.a_w.w_obj);
    }
    freeobject(r);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_JsonRead)->Unit(benchmark::kMillisecond);

void BM_JsonWrite(benchmark::State& state)
{
    init_classes();
    const std::string& doc = document();
    // Parsed once outside the timing, so the loop measures writing alone, including making and
    // freeing a writer per pass.
    t_dictionary* d = dictionary_fromjson(doc.c_str());
    if (!d) {
        state.SkipWithError("parse failed");
        return;
    }
    size_t written = 0;
    for (auto _ : state) {
        t_jsonwriter* w = jsonwriter_new();
        jsonwriter_writedictionary(w, d);
        t_handle h = nullptr;
        jsonwriter_getoutput(w, &h);
        // Only the last pass's size is kept. The total below multiplies it by the iteration count,
        // which holds because the same dictionary is written each time.
        written = static_cast<size_t>(sysmem_handlesize(h) - 1);
        freeobject(w);
    }
    freeobject(d);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
}
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);

void BM_JsonLibraryParse(benchmark::State& state)
{
    const std::string& doc = document();
    for (auto _ : state) {
        // Declared inside the loop, so its destruction is timed too, as the freeing is in
        // BM_JsonRead. A parse error would throw here instead of being reported through the state.
        nlohmann::json j = nlohmann::json::parse(doc);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_JsonLibraryParse)->Unit(benchmark::kMillisecond);

}  // namespace
