// The tour file: the window's title, size, lock state and colours, and the list of stops.
#include <cstring>
#include <vector>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/jconvert.h"
#include "kiv/json.h"
#include "kiv/locatefile.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "tours/tour_names.h"
#include "tours/tourguide.h"

namespace {

symbol* tfsym(const char* s)
{
    return gensym(s);
}

long tour_long(t_dictionary* d, const char* key, long def)
{
    t_atom_long v = def;
    dictionary_getdeflong(d, tfsym(key), &v, def);
    return static_cast<long>(v);
}

// Also falls back to def when the lookup leaves a null symbol.
symbol* tour_sym(t_dictionary* d, const char* key, symbol* def)
{
    symbol* s = def;
    dictionary_getdefsym(d, tfsym(key), &s, def);
    return s ? s : def;
}

bool tour_number(const atom* a)
{
    return atom_gettype(a) == atomtype_long || atom_gettype(a) == atomtype_float;
}

// A stop that omits these keys is locked, not lockedit, and transparent; the last is stored as the
// inverse of the file's "opaque".
void read_stop(t_tourstop& s, t_dictionary* e)
{
    symbol* empty = tfsym("");
    s.id = tour_sym(e, "id", empty);
    s.patcher = tour_sym(e, "patcher", empty);
    s.subpatcher = tour_sym(e, "subpatcher", empty);
    s.locked = tour_long(e, "locked", 1);
    s.lockedit = tour_long(e, "lockedit", 0);
    s.transparent = tour_long(e, "opaque", 0) == 0;
}

}  // namespace

// Returns null for an unknown id or a missing table. The result points into x->stops, so it must
// not outlive that array.
t_tourstop* tourguide_stop(t_tourguide* x, symbol* id)
{
    void* v = nullptr;
    if (!x || !x->stopsbyid || !id || hashtab_lookup(x->stopsbyid, id, &v) != 0)
        return nullptr;
    return static_cast<t_tourstop*>(v);
}

// Missing keys leave the values already in x, so defaults must be set before this runs.
void tourguide_fromdictionary(t_tourguide* x, t_dictionary* d)
{
    x->title = tour_sym(d, "title", x->title);
    x->locked = tour_long(d, "locked", x->locked);
    // The old colours are copied so that the default passed in does not share an address with the
    // destination being written.
    const t_jrgba overlay = x->overlaycolor, bg = x->bgcolor;
    dictionary_getdefjrgba(d, tfsym("overlaycolor"), &x->overlaycolor, &overlay);
    dictionary_getdefjrgba(d, tfsym("bgcolor"), &x->bgcolor, &bg);
    long ac = 0;
    atom* av = nullptr;
    // Anything but exactly two numbers leaves both width and height as they were.
    if (dictionary_getatoms(d, tfsym("size"), &ac, &av) == 0 && ac == 2 && tour_number(av) && tour_number(av + 1)) {
        x->width = static_cast<long>(atom_getlong(av));
        x->height = static_cast<long>(atom_getlong(av + 1));
    }
    ac = 0;
    av = nullptr;
    if (dictionary_getatoms(d, tfsym("stops"), &ac, &av) != 0 || ac <= 0)
        return;
    std::vector<t_dictionary*> entries;
    // Elements that are not dictionaries are skipped and leave no gap: three elements with one bad
    // one give a stopcount of 2.
    for (long i = 0; i < ac; ++i)
        if (atomisdictionary(av + i))
            entries.push_back(static_cast<t_dictionary*>(atom_getobj(av + i)));
    if (entries.empty())
        return;
    // Allocated once at full size, because the table below keeps pointers into this array; moving
    // or growing it later would leave them dangling.
    x->stops = reinterpret_cast<t_tourstop*>(
        sysmem_newptrclear(static_cast<t_atom_long>(entries.size() * sizeof(t_tourstop))));
    if (!x->stops)
        return;
    // Set only once the array exists, so a failed allocation does not leave a count without stops.
    x->stopcount = static_cast<long>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        read_stop(x->stops[i], entries[i]);
        hashtab_store(x->stopsbyid, x->stops[i].id, x->stops + i);
    }
}

// If the name, the file or its contents can't be had, the guide keeps its present settings.
void tourguide_read(t_tourguide* x)
{
    char name[kiv::app::tours::kTourNameChars] = "";
    if (!kiv::app::tours::copy_tour_name(x->tourname, name))
        return;
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0)
        return;
    t_dictionary* d = nullptr;
    if (dictionary_read(name, path, &d) != 0 || !d)
        return;
    tourguide_fromdictionary(x, d);
    // The dictionary goes away here, so the guide must keep symbols and numbers from it, not
    // pointers to its entries.
    object_free(d);
}
