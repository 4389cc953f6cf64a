// Fuzz target of the sequencer's text reader: the input is a sequence text file, parsed into
// atoms and loaded into an event store; the events are then described as "print" shows them
// and written back in the text form, which must load again without a missing ";".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kiv/binbuf.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/midifile.h"
#include "objects/app_interfaces.h"
#include "seq/seq.h"

namespace {

// Console lines are dropped: refusals are expected here.
class SilentCore : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char*) override {}
};

t_jmidifile* make()
{
    auto* x = static_cast<t_jmidifile*>(object_new(gensym("nobox"), gensym("jmidifile")));
    if (!x)
        std::abort();
    return x;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    linklist_initclass();
    hashtab_initclass();
    jmidifile_initclass();
    static SilentCore core;
    kiv::set_core_interface(&core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    binbuf* b = binbuf_new();
    if (!b)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    char* p = text.data();
    binbuf_text(b, &p, static_cast<long>(size));
    t_jmidifile* store = make();
    kiv::seq::load_text_messages(b, store, nullptr);

    bool open = false;
    t_midifile_event e{};
    for (t_atom_long i = 0; jmidifile_geteventatindex(store, i, &e) == 0; ++i)
        kiv::seq::describe_event(e, open);

    binbuf* out = binbuf_new();
    kiv::seq::store_to_text(store, out);
    t_jmidifile* again = make();
    if (!kiv::seq::load_text_messages(out, again, nullptr)) {
        std::fprintf(stderr, "the written text form does not load whole\n");
        std::abort();
    }
    object_free(again);
    object_free(out);
    object_free(store);
    object_free(b);
    return 0;
}
