// The text form of a sequence: one message per event, "time byte byte ... ;".
#include <algorithm>
#include <vector>

#include "seq/seq.h"

namespace kiv::seq {

namespace {

bool is_number(const atom& a)
{
    return a.a_type == atomtype_long || a.a_type == atomtype_float;
}

// The first number is the time, each following number one byte at that time; other atoms
// and numbers outside 0 .. 255 are skipped.
void add_message(const std::vector<atom>& message, t_jmidifile* store)
{
    bool timed = false;
    double time = 0;
    for (const atom& a : message) {
        if (!is_number(a))
            continue;
        if (!timed) {
            time = atom_getfloat(&a);
            timed = true;
            continue;
        }
        const t_atom_long v = atom_getlong(&a);
        if (v < 0 || v > 255)
            continue;
        const t_midifile_byte b{time, static_cast<unsigned char>(v)};
        jmidifile_addbyte(store, &b);
    }
}

}  // namespace

bool load_text_messages(binbuf* b, t_jmidifile* store)
{
    jmidifile_clear(store);
    long index = 0;
    long word = 0;
    atom a{};
    std::vector<atom> message;
    while (binbuf_getatom(b, &index, &word, &a) == 0) {
        if (a.a_type == atomtype_semicolon) {
            add_message(message, store);
            message.clear();
        } else {
            message.push_back(a);
        }
    }
    return message.empty();
}

// Appends the events of the store (meta events left out) to the binbuf.
void store_to_text(t_jmidifile* store, binbuf* b)
{
    const t_atom_long n = jmidifile_getnumevents(store);
    std::vector<atom> message;
    for (t_atom_long i = 0; i < n; ++i) {
        t_midifile_event e{};
        if (jmidifile_geteventatindex(store, i, &e) != 0 || e.size <= 0 || e.data[0] == 0xFF)
            continue;
        message.assign(static_cast<size_t>(e.size) + 2, atom{});
        atom_setlong(&message[0], static_cast<t_atom_long>(e.time));
        for (t_atom_long k = 0; k < e.size; ++k)
            atom_setlong(&message[static_cast<size_t>(k) + 1], e.data[k]);
        message.back().a_type = atomtype_semicolon;
        // Appended in parts: a long system-exclusive message may exceed one call's count.
        for (size_t done = 0; done < message.size();) {
            const size_t part = std::min<size_t>(message.size() - done, 4096);
            binbuf_append(b, nullptr, static_cast<short>(part), message.data() + done);
            done += part;
        }
    }
}

}  // namespace kiv::seq
