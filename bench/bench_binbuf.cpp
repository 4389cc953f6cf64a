// Text to binbuf and back, and atoms to text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/binbuf.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"

namespace {

// Measures parsing generated message lines into a binbuf, writing such a binbuf out again, and
// formatting 100 atoms of mixed types. The two binbuf benchmarks first call init_kernel_classes,
// whose static initializer runs the class setup once per process however often they are entered,
// and then build their input outside the timed loop. The atom benchmark needs only its own vector.
void init_kernel_classes()
{
    static const bool done = [] {
        linklist_initclass();
        hashtab_initclass();
        return true;
    }();
    (void)done;
}

// About 1 MB of message lines in the style of preference and patcher files.
std::string message_text()
{
    std::string text;
    // The size is tested after each group of three lines, so the text has at least 1,048,576 bytes
    // and ends on a whole line.
    for (int i = 0; text.size() < (1 << 20); ++i) {
        // The remainders keep the coordinates small while they vary: i = 560 gives 60 and 3920 %
        // 300 = 20.
        text += "#P newex " + std::to_string(i % 500) + " " + std::to_string(i * 7 % 300) +
                " 45 196617 metro 250 ;\r\n";
        // The quoted path contains spaces, so the parser has to keep it together as one symbol.
        text += "setsearchpath \"/Users/someone/Documents/patch folder " + std::to_string(i) + "\" 1 ;\r\n";
        // Adds floats, a backslash-escaped semicolon that must not end the message, and dollar
        // arguments.
        text += "#X coll " + std::to_string(i) + ", 0.5 -2.75 sym\\;bol $1 $2-name ;\r\n";
    }
    return text;
}

void BM_BinbufText1MB(benchmark::State& state)
{
    init_kernel_classes();
    const std::string text = message_text();
    binbuf* b = binbuf_new();
    for (auto _ : state) {
        // The parser receives the address of p, so p is set back to the start of the text on each
        // pass.
        char* p = const_cast<char*>(text.data());
        benchmark::DoNotOptimize(binbuf_text(b, &p, static_cast<long>(text.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["atoms"] = static_cast<double>(binbuf_countatoms(b));
    freeobject(b);
}
BENCHMARK(BM_BinbufText1MB)->Unit(benchmark::kMillisecond);

void BM_BinbufTotext1MB(benchmark::State& state)
{
    init_kernel_classes();
    const std::string text = message_text();
    binbuf* b = binbuf_new();
    char* p = const_cast<char*>(text.data());
    // Parsed once before the loop, so only the conversion back to text is timed.
    binbuf_text(b, &p, static_cast<long>(text.size()));
    t_handle h = sysmem_newhandle(0);
    long size = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(binbuf_totext(b, h, &size));
    // The binbuf does not change between passes, so the last size stands for each of them.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    sysmem_freehandle(h);
    freeobject(b);
}
BENCHMARK(BM_BinbufTotext1MB)->Unit(benchmark::kMillisecond);

void BM_AtomGettext100Mixed(benchmark::State& state)
{
    std::vector<atom> atoms(100);
    for (int i = 0; i < 100; ++i) {
        // Of the 100 atoms 25 are integers, 25 floats and 50 symbols; 13 symbols contain a space
        // and 25 a semicolon, characters that are special in message text.
        switch (i % 4) {
        case 0: atom_setlong(&atoms[i], i * 1001); break;
        case 1: atom_setfloat(&atoms[i], i * 0.37); break;
        case 2: atom_setsym(&atoms[i], gensym(i % 8 == 2 ? "with space" : "symbol")); break;
        default: atom_setsym(&atoms[i], gensym("x;y")); break;
        }
    }
    for (auto _ : state) {
        // Starting from null and zero, each pass gets a new text and frees it, so allocation is
        // part of the measured time.
        long size = 0;
        char* text = nullptr;
        atom_gettext(100, atoms.data(), &size, &text, 0);
        benchmark::DoNotOptimize(text);
        sysmem_freeptr(text);
    }
}
BENCHMARK(BM_AtomGettext100Mixed);

}  // namespace
