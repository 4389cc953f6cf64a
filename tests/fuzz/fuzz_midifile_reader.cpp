// Fuzzes the MIDI file object: the input is read as a file and, separately, fed byte by byte as
// a MIDI stream. Anything must read or fail cleanly; whatever reads, and whatever the stream
// gave, must write files that read again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kiv/midifile.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "midifile/midifile_memory.h"

namespace {

t_jmidifile* make()
{
    auto* x = static_cast<t_jmidifile*>(object_new(gensym("nobox"), gensym("jmidifile")));
    if (!x)
        std::abort();
    return x;
}

// Every event's bytes, touched so that a bad pointer or size shows.
unsigned touch_events(t_jmidifile* x)
{
    unsigned sum = 0;
    t_midifile_event e{};
    for (t_atom_long i = 0; jmidifile_geteventatindex(x, i, &e) == 0; ++i)
        for (t_atom_long b = 0; b < e.size; ++b)
            sum += e.data[b];
    return sum;
}

// Writes every format and reads each file back.
void write_and_reread(t_jmidifile* x)
{
    for (t_atom_long format = 0; format <= 2; ++format) {
        std::string bytes;
        if (!kiv::midifile::write_memory(x, format, bytes))
            continue;
        t_jmidifile* back = make();
        if (kiv::midifile::read_memory(back, bytes.data(), bytes.size()) != 0) {
            std::fprintf(stderr, "a written file (format %d, %zu bytes) does not read\n", int(format), bytes.size());
            std::abort();
        }
        touch_events(back);
        object_free(back);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    jmidifile_initclass();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_jmidifile* x = make();
    // The first byte chooses whether meta events are kept.
    jmidifile_includemeta(x, size > 0 && (data[0] & 1));
    if (kiv::midifile::read_memory(x, data, size) == 0) {
        touch_events(x);
        write_and_reread(x);
        jmidifile_setinitialdelay(x, 10);
        jmidifile_scaleevents(x, 1.5);
        write_and_reread(x);
    }
    object_free(x);

    t_jmidifile* stream = make();
    for (size_t i = 0; i < size; ++i) {
        const t_midifile_byte b{double(i), data[i]};
        jmidifile_addbyte(stream, &b);
    }
    touch_events(stream);
    write_and_reread(stream);
    object_free(stream);
    return 0;
}
