// Port records: creation (with unique names and the settings of missing ports), the lookups,
// and the removal of ports marked deleted.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "midiports/sysmidi_internal.h"

namespace kiv::midi {
namespace {

// Starts at 1, which leaves 0 free for sysmidi_createport to read as "no id given, take a new
// one".
std::atomic<t_atom_long> g_next_id{1};

using Match = bool (*)(const t_midiportinfo* p, const void* key);

// The first port of the list that matches; with skip_deleted, ports marked deleted never match.
t_midiportinfo* find_in(const PortList& list, Match match, const void* key, bool skip_deleted = false)
{
    // The shared lock covers the search but not the returned pointer, which the caller uses after
    // the lock is gone. Match functions run under this lock, so they must not lock the same list
    // exclusively.
    std::shared_lock hold(list.lock);
    for (t_midiportinfo* p : list.ports)
        if (!(skip_deleted && p->deleted) && match(p, key))
            return p;
    return nullptr;
}

// Runs find_in on the live list of one direction; without a layer the result is the same null as
// for no match.
t_midiportinfo* find(long isinput, Match match, const void* key, bool skip_deleted = false)
{
    Layer* l = layer();
    return l ? find_in(ports(*l, isinput), match, key, skip_deleted) : nullptr;
}

// Compares symbol pointers, not text, which works because gensym gives one symbol per spelling.
bool name_is(const t_midiportinfo* p, const void* key)
{
    return p->name == key;
}

// Applies a missing record of the port's name to the port and drops the record.
void take_missing(Layer& l, t_midiportinfo* p, long isinput)
{
    PortList& m = missing(l, isinput);
    t_midiportinfo* rec = nullptr;
    {
        std::unique_lock hold(m.lock);
        auto it = std::find_if(m.ports.begin(), m.ports.end(), [p](t_midiportinfo* r) { return r->name == p->name; });
        if (it == m.ports.end())
            return;
        // Once erased under the lock, the record can't be reached through the list, so its fields
        // are read below without holding the lock.
        rec = *it;
        m.ports.erase(it);
    }
    p->abbrev = rec->abbrev;
    p->in.channel_offset = rec->in.channel_offset;
    p->enabled = rec->enabled;
    p->mapping = rec->mapping;
    // A new output port starts with mapping 0, so a record that turns it on adds one to the count.
    // sysmidi_deletemarked takes that one off again when the port goes.
    if (!isinput && p->mapping)
        ++l.mapping_out;
    port_free(rec);
}

// The record of a port the preferences name but no driver has made, made when missing.
t_midiportinfo* missing_record(Layer& l, symbol* name, long isinput)
{
    PortList& m = missing(l, isinput);
    if (t_midiportinfo* p = find_in(m, name_is, name))
        return p;
    // prefs_read binds the driver to "#MD" while its file is read, so the record belongs to the
    // driver whose preferences name the port.
    auto* driver = static_cast<object*>(gensym("#MD")->binding);
    t_midiportinfo* p = sysmidi_createport(0, nullptr, name, driver, isinput, SYSMIDI_PORT_SAVED | SYSMIDI_PORT_UNLISTED);
    if (!p)
        return nullptr;
    // sysmidi_createport returns an unlisted port without adding it to a list, so the record has
    // to be added here for take_missing and write_ports to find it.
    std::unique_lock hold(m.lock);
    m.ports.push_back(p);
    return p;
}

}  // namespace

// Compares addresses and does not read through p, so a pointer whose port may have left the list
// can be tested too.
bool is_listed(Layer& l, const t_midiportinfo* p, long isinput)
{
    return find_in(ports(l, isinput), [](const t_midiportinfo* q, const void* key) { return q == key; }, p) != nullptr;
}

t_midiportinfo* listed_port(symbol* name, long isinput)
{
    return find(isinput, name_is, name);
}

void port_free(t_midiportinfo* p)
{
    sysmem_freeptr(p);
}

// Letter 0 means no letter and can be shared by several ports; other values must be unique within
// one direction. A port marked deleted still holds its letter until sysmidi_deletemarked removes
// it. Returns false and leaves the port unchanged when another port has the letter.
bool port_setabbrev(t_midiportinfo* p, long isinput, long letter)
{
    if (letter != 0) {
        struct Key {
            const t_midiportinfo* self;
            long letter;
        } key{p, letter};
        // The lambda captures nothing, as it must convert to the plain function pointer Match; the
        // port and the letter travel through key instead. Skipping the port itself lets it be
        // given its own letter again.
        auto other = [](const t_midiportinfo* q, const void* k) {
            auto* kk = static_cast<const Key*>(k);
            return q != kk->self && q->abbrev == kk->letter;
        };
        if (find(isinput, other, &key))
            return false;
    }
    p->abbrev = static_cast<short>(letter);
    return true;
}

}  // namespace kiv::midi

using namespace kiv::midi;

extern "C" {

KIV_EXPORT t_atom_long sysmidi_uniqueid(void)
{
    // Relaxed order is enough, since callers need distinct numbers and no ordering of other
    // memory.
    return g_next_id.fetch_add(1, std::memory_order_relaxed);
}

KIV_EXPORT t_midiportinfo* sysmidi_createport(t_atom_long id, void* driverdata, symbol* name, object* driver,
                                              long isinput, long flags)
{
    Layer* l = layer();
    if (!l || !name)
        return nullptr;
    auto* p = reinterpret_cast<t_midiportinfo*>(sysmem_newptrclear(sizeof(t_midiportinfo)));
    if (!p)
        return nullptr;
    const bool unlisted = flags & SYSMIDI_PORT_UNLISTED;
    PortList& list = unlisted ? missing(*l, isinput) : ports(*l, isinput);
    // The suffix is always added to the requested name, not to the last try: with "Synth" and
    // "Synth #2" taken, the loop tries n = 2, then settles on "Synth #3". Ports marked deleted
    // still count, so a port made again before sysmidi_deletemarked runs gets a suffix. Inputs and
    // outputs are checked separately and may share a name.
    symbol* unique = name;
    for (long n = 2; find_in(list, name_is, unique); ++n)
        unique = gensym((std::string(name->name) + " #" + std::to_string(n)).c_str());
    p->name = unique;
    p->id = id ? id : sysmidi_uniqueid();
    p->driver = driver;
    p->driverdata = driverdata;
    p->enabled = (flags & SYSMIDI_PORT_ENABLED) ? 1 : 0;
    p->created = (flags & SYSMIDI_PORT_CREATED) ? 1 : 0;
    p->saved = (flags & SYSMIDI_PORT_SAVED) ? 1 : 0;
    // Inputs start mapped and outputs unmapped, which is why mapping_out needs no change at this
    // point.
    p->mapping = isinput ? 1 : 0;
    if (unlisted)
        return p;
    {
        std::unique_lock hold(list.lock);
        list.ports.push_back(p);
    }
    // Runs after the port has its final name, because the saved settings are looked up by that
    // name and replace the defaults set above.
    take_missing(*l, p, isinput);
    return p;
}

// Tries an exact name, then with partial the first live port whose name contains the text. While
// preferences are being read, a name that matches nothing yields a missing record instead of null,
// so that settings for an absent port have somewhere to go.
KIV_EXPORT t_midiportinfo* sysmidi_nametoport_flags(symbol* name, long isinput, long partial)
{
    if (!name)
        return nullptr;
    if (t_midiportinfo* p = find(isinput, name_is, name))
        return p;
    // An empty name is kept out, because strstr finds an empty string in every name and the first
    // live port would match.
    if (partial && *name->name) {
        auto contains = [](const t_midiportinfo* p, const void* key) {
            return std::strstr(p->name->name, static_cast<const symbol*>(key)->name) != nullptr;
        };
        if (t_midiportinfo* p = find(isinput, contains, name, true))
            return p;
    }
    Layer* l = layer();
    if (l && reading_prefs())
        return missing_record(*l, name, isinput);
    return nullptr;
}

KIV_EXPORT t_midiportinfo* sysmidi_nametoport(symbol* name, long isinput)
{
    return sysmidi_nametoport_flags(name, isinput, 0);
}

KIV_EXPORT t_midiportinfo* sysmidi_abbrevtoport(long abbrev, long isinput)
{
    return find(isinput, [](const t_midiportinfo* p, const void* k) { return p->abbrev == *static_cast<const long*>(k); },
                &abbrev);
}

KIV_EXPORT t_midiportinfo* sysmidi_idtoport(t_atom_long id, long isinput)
{
    return find(isinput, [](const t_midiportinfo* p, const void* k) { return p->id == *static_cast<const t_atom_long*>(k); },
                &id);
}

KIV_EXPORT t_midiportinfo* sysmidi_offsettoport(long offset, long isinput)
{
    return find(isinput,
                [](const t_midiportinfo* p, const void* k) { return p->in.channel_offset == *static_cast<const long*>(k); },
                &offset);
}

// Matches on the pointer value itself; data1 is not read through.
KIV_EXPORT t_midiportinfo* sysmidi_data1toport(void* data1, long isinput)
{
    return find(isinput, [](const t_midiportinfo* p, const void* k) { return p->data1 == k; }, data1);
}

// Counts down over the live ports: with A, B marked deleted, and C, index 1 drops to 0 at A, skips
// B and matches at C. The skip happens before the match function is called, so deleted ports use
// up no index. A negative index matches nothing.
KIV_EXPORT t_midiportinfo* sysmidi_indextoport(long index, long isinput)
{
    struct Count {
        long left;
    } c{index};
    return find(
        isinput, [](const t_midiportinfo*, const void* k) { return const_cast<Count*>(static_cast<const Count*>(k))->left-- == 0; },
        &c, true);
}

// The inverse of sysmidi_indextoport: counts live ports before this one, and returns -1 for a port
// that is null, unlisted or marked deleted.
KIV_EXPORT long sysmidi_porttoindex(t_midiportinfo* port, long isinput)
{
    Layer* l = layer();
    if (!l || !port)
        return -1;
    PortList& list = ports(*l, isinput);
    std::shared_lock hold(list.lock);
    long n = 0;
    for (t_midiportinfo* p : list.ports) {
        if (p->deleted)
            continue;
        if (p == port)
            return n;
        ++n;
    }
    return -1;
}

KIV_EXPORT symbol* sysmidi_indextoname(long index, long isinput)
{
    Layer* l = layer();
    if (!l || index < 0)
        return nullptr;
    PortList& list = ports(*l, isinput);
    std::shared_lock hold(list.lock);
    return static_cast<size_t>(index) < list.ports.size() ? list.ports[static_cast<size_t>(index)]->name : nullptr;
}

// An unknown id gives 0, which can't be told from a port whose offset is 0.
KIV_EXPORT long sysmidi_idtooffset(t_atom_long id, long isinput)
{
    t_midiportinfo* p = sysmidi_idtoport(id, isinput);
    return p ? static_cast<long>(p->in.channel_offset) : 0;
}

// Hands the caller a new sysmem array of live ports and returns their count; the ports themselves
// stay with the layer. If the allocation fails, *out is null and the count is 0.
KIV_EXPORT long sysmidi_getindexedports(long isinput, t_midiportinfo*** out)
{
    if (!out)
        return 0;
    *out = nullptr;
    Layer* l = layer();
    std::vector<t_midiportinfo*> live;
    if (l) {
        PortList& list = ports(*l, isinput);
        std::shared_lock hold(list.lock);
        for (t_midiportinfo* p : list.ports)
            if (!p->deleted)
                live.push_back(p);
    }
    // The extra cleared slot ends the array with a null pointer and keeps the request above zero
    // bytes when there are no ports.
    auto* arr = reinterpret_cast<t_midiportinfo**>(sysmem_newptrclear((live.size() + 1) * sizeof(t_midiportinfo*)));
    if (!arr)
        return 0;
    std::copy(live.begin(), live.end(), arr);
    *out = arr;
    return static_cast<long>(live.size());
}

KIV_EXPORT void sysmidi_iterate(void (*fn)(t_midiportinfo* port, void* arg), void* arg, long isinput)
{
    Layer* l = layer();
    if (!l || !fn)
        return;
    // Works on a copy so that fn runs without the lock and may itself create or remove ports.
    // Ports marked deleted are passed to fn too.
    std::vector<t_midiportinfo*> copy;
    {
        PortList& list = ports(*l, isinput);
        std::shared_lock hold(list.lock);
        copy = list.ports;
    }
    for (t_midiportinfo* p : copy)
        fn(p, arg);
}

static long list_size(long isinput)
{
    Layer* l = layer();
    if (!l)
        return 0;
    PortList& list = ports(*l, isinput);
    std::shared_lock hold(list.lock);
    return static_cast<long>(list.ports.size());
}

// Reports at least one port, so the channel counts below don't fall under 16: no ports gives 16
// channels, three give 48.
KIV_EXPORT long sysmidi_numinports(void)
{
    return std::max(1L, list_size(1));
}

KIV_EXPORT long sysmidi_numoutports(void)
{
    return std::max(1L, list_size(0));
}

KIV_EXPORT long sysmidi_inchans(void)
{
    return 16 * sysmidi_numinports();
}

KIV_EXPORT long sysmidi_outchans(void)
{
    return 16 * sysmidi_numoutports();
}

KIV_EXPORT void sysmidi_deletemarked(long isinput)
{
    Layer* l = layer();
    if (!l)
        return;
    PortList& list = ports(*l, isinput);
    std::vector<t_midiportinfo*> gone;
    {
        std::unique_lock hold(list.lock);
        // Keeps the order of the remaining ports, on which their indexes depend. A partition also
        // leaves the deleted pointers intact at the end, where remove_if would leave unspecified
        // values.
        auto keep = std::stable_partition(list.ports.begin(), list.ports.end(), [](t_midiportinfo* p) { return !p->deleted; });
        gone.assign(keep, list.ports.end());
        list.ports.erase(keep, list.ports.end());
    }
    // Runs after the list lock is released, so the calls made here can use the lookups, which by
    // now no longer find these ports.
    for (t_midiportinfo* p : gone) {
        notify_objects("reassignobjects", p, isinput);
        if (!isinput && p->mapping)
            --l->mapping_out;
        sysmidi_forgetport(p);
        __atomic_store_n(&p->enabled, static_cast<char>(0), __ATOMIC_RELAXED);
        // The port is put aside rather than freed, as pointers to it may have been handed out by
        // the lookups.
        l->retired.push_back(p);
    }
}

// Frees the records outright, so a pointer to a missing record must not be used after this call.
KIV_EXPORT void sysmidi_purge_missing(void)
{
    Layer* l = layer();
    if (!l)
        return;
    for (PortList* m : {&l->missing_in, &l->missing_out}) {
        std::unique_lock hold(m->lock);
        for (t_midiportinfo* p : m->ports)
            port_free(p);
        m->ports.clear();
    }
}

// Turns a port argument into an id. "none", "all", null or no layer gives 0; an unmatched name
// gives the id of the first port, or -1 with no ports, and found stays 0. Both out pointers may be
// null.
KIV_EXPORT t_atom_long sysmidi_parseport(symbol* s, long isinput, short* abbrev, short* found)
{
    short a = 0, f = 0;
    t_atom_long result = 0;
    if (layer() && s && s != gensym("none") && s != gensym("all")) {
        t_midiportinfo* p = sysmidi_nametoport(s, isinput);
        // A single lowercase letter counts as an abbreviation if no port has it as its name: 'c'
        // is 99, so it looks up letter 3.
        if (!p && s->name[0] >= 'a' && s->name[0] <= 'z' && !s->name[1])
            p = sysmidi_abbrevtoport(s->name[0] - 96, isinput);
        if (p) {
            a = p->abbrev;
            f = 1;
            result = p->id;
        } else {
            PortList& list = ports(*layer(), isinput);
            std::shared_lock hold(list.lock);
            result = list.ports.empty() ? -1 : list.ports.front()->id;
        }
    }
    if (abbrev)
        *abbrev = a;
    if (found)
        *found = f;
    return result;
}

}  // extern "C"
