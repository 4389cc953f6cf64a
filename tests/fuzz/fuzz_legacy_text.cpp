// Fuzz target of the older patcher text reader. The first byte picks the road, the rest is the
// legacy patcher text: pasted into a fresh patcher (into itself when bit 0 is set), or, with bit 1,
// written to a file and loaded as a patcher file is (as an abstraction inside a patcher when bit 2
// is set too), so that its "#N" and "#P" lines make patchers, boxes, placeholders and cords and
// the end of the text finishes what it left open. Every patcher the input made is freed
// afterwards, and the bindings the text may leave are put back. The kernel starts once, in a home
// folder of its own.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_patcher_start.h"
#include "kiv/binbuf.h"
#include "kiv/core.h"
#include "kiv/jlegacytext.h"
#include "kiv/jloadbang.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/kernel.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/sysmem.h"

namespace {

// The home folder, the layers started on first use.
short start()
{
    return kiv::fuzz::start_patcher_runtime("kiv_fuzz_legacy_");
}

t_jpatcher* new_patcher()
{
    auto* p = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    if (!p)
        abort();
    return p;
}

long id_number(t_jpatcher* p)
{
    symbol* id = jpatcher_getpatcherid(p);
    long n = 0;
    return id && std::sscanf(id->name, "pat-%ld", &n) == 1 ? n : 0;
}

// Frees the live patchers whose ids lie between first and last (both included).
void free_patchers(long first, long last)
{
    for (long n = last; n >= first; --n) {
        char id[32];
        std::snprintf(id, sizeof id, "pat-%ld", n);
        if (t_jpatcher* p = jpatcher_frompatcherid(gensym(id)))
            object_free(p);
    }
}

void paste(const std::string& text, bool into, t_jpatcher* target)
{
    char* h = static_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(text.size() + 1)));
    std::memcpy(h, text.data(), text.size());
    h[text.size()] = '\0';
    binbuf* b = binbuf_new();
    binbuf_text(b, &h, static_cast<long>(text.size()));
    sysmem_freeptr(h);
    jpatcher_pastefrombinbuf(target, b, into ? 1 : 0);
    object_free(b);
}

// What loading the text as a file gives that no patcher id names (an object "#N" made) is freed.
void load(const std::string& text, t_jpatcher* caller)
{
    std::ofstream(kiv::fuzz::private_home("kiv_fuzz_legacy_") + "/input.txt", std::ios::binary) << text;
    void* const bound = gensym("#P")->binding;
    if (caller)
        gensym("#P")->binding = caller;
    void* made = fileload("input.txt", start());
    gensym("#P")->binding = bound;
    if (made && object_classname(static_cast<object*>(made)) != gensym("jpatcher"))
        object_free(made);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 1 << 16)
        return 0;
    start();
    const uint8_t mode = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const char* bound[] = {"#P", "#B", "#PO", "patcher", "#N", "#X", "#Q", "g_inout_binlet"};
    constexpr int kBound = sizeof bound / sizeof *bound;
    void* saved[kBound];
    for (int i = 0; i < kBound; ++i)
        saved[i] = gensym(bound[i])->binding;
    t_jpatcher* target = new_patcher();
    const long first = id_number(target);
    if (mode & 2)
        load(text, mode & 4 ? target : nullptr);
    else
        paste(text, mode & 1, target);
    loadbang_clearqueue();
    // A preset container the text left for a preset box that never came.
    if (void* left = gensym("#X")->binding; left && left != saved[5])
        object_free(static_cast<object*>(left));
    for (int i = 0; i < kBound; ++i)
        gensym(bound[i])->binding = saved[i];
    t_jpatcher* marker = new_patcher();
    free_patchers(first, id_number(marker));
    for (int i = 0; i < kBound; ++i)
        gensym(bound[i])->binding = saved[i];
    return 0;
}
