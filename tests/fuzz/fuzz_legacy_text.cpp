// Fuzz target of the older patcher text reader: the input is legacy patcher text, parsed
// into a binbuf and pasted into a fresh patcher (into itself when the first byte is odd), so
// that its "#N" and "#P" lines make patchers, boxes, placeholders and cords. Every patcher
// the input made is freed afterwards and the bindings the text may leave are put back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kiv/binbuf.h"
#include "kiv/core.h"
#include "kiv/jlegacytext.h"
#include "kiv/jloadbang.h"
#include "kiv/jpatcher.h"
#include "kiv/kernel.h"
#include "kiv/objectnew.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"

namespace {

class SilentCore : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char*) override {}
};

t_jpatcher* new_patcher()
{
    auto* p = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    if (!p)
        std::abort();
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static SilentCore core;
    kiv::set_core_interface(&core);
    if (kiv_core_init(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME) != 0 || kiv_patcher_init() != 0)
        std::abort();
    kiv::set_core_interface(&core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 1 << 16)
        return 0;
    const bool into = data[0] & 1;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    char* h = static_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(text.size() + 1)));
    std::memcpy(h, text.data(), text.size());
    h[text.size()] = '\0';
    binbuf* b = binbuf_new();
    binbuf_text(b, &h, static_cast<long>(text.size()));
    sysmem_freeptr(h);

    const char* bound[] = {"#P", "#B", "#PO", "patcher"};
    void* saved[4];
    for (int i = 0; i < 4; ++i)
        saved[i] = gensym(bound[i])->binding;
    t_jpatcher* target = new_patcher();
    const long first = id_number(target);
    jpatcher_pastefrombinbuf(target, b, into ? 1 : 0);
    object_free(b);
    loadbang_clearqueue();
    for (int i = 0; i < 4; ++i)
        gensym(bound[i])->binding = saved[i];
    t_jpatcher* marker = new_patcher();
    free_patchers(first, id_number(marker));
    for (int i = 0; i < 4; ++i)
        gensym(bound[i])->binding = saved[i];
    return 0;
}
