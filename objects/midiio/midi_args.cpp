// The creation arguments of the MIDI classes: an optional port (name or letter), up to two
// numbers, then attributes.
#include "midiio/midiio_internal.h"

namespace kiv::midi {

// Fills a local MidiArgs and copies it out only on success, so a bad argument leaves the caller's
// struct untouched. Reading goes from the optional port to at most two numbers; a missing one
// keeps its default.
bool getmidiargs(long isinput, const char* cls, long ac, atom* av, MidiArgs* out)
{
    MidiArgs a;
    const long plain = attr_args_offset(static_cast<short>(ac), av);
    // Read ahead of the normal attribute pass, because binding the port needs the flag before that
    // pass runs.
    for (long i = plain; i + 1 < ac; ++i)
        if (atom_gettype(av + i) == atomtype_symbol && atom_getsym(av + i) == gensym("@matchport"))
            a.match = atom_getlong(av + i + 1) != 0;
    if (ac == 0) {
        *out = a;
        return true;
    }
    a.none = false;
    long first = 0;
    if (plain > 0 && atom_gettype(av) == atomtype_symbol && !ispound(av)) {
        symbol* s = atom_getsym(av);
        a.portid = sysmidi_parseport(s, isinput, &a.abbrev, &a.found);
        if (s->name[0] >= 'a' && s->name[0] <= 'z' && !s->name[1])
            a.savedabbrev = static_cast<short>(s->name[0] - 96);
        a.savedname = s;
        first = 1;
    } else if (plain > 0 && ispound(av)) {
        // With three arguments a leading placeholder stands for the port and the other two are
        // numbers; with two, both are numbers.
        a.portid = plain > 2 ? 1 : 0;
        first = plain > 2 ? 1 : 0;
    }
    const long left = plain - first;
    const long take = left >= 2 ? 2 : left;
    for (long i = 0; i < take; ++i) {
        atom* p = av + first + i;
        t_atom_long v = 0;
        if (ispound(p))
            v = 1;
        else if (atom_gettype(p) == atomtype_long)
            v = atom_getlong(p);
        else {
            error("%s: bad argument", cls);
            return false;
        }
        (i == 0 ? a.n1 : a.n2) = v;
    }
    a.count = take;
    *out = a;
    return true;
}

}  // namespace kiv::midi
