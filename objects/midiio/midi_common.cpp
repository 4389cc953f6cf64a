// What every MIDI object shares: binding a port at set-up, the "port" and "name" ways of
// choosing one, "enable", rebinding when ports change, and the relay of the input classes.
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "midiio/midiio_internal.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace kiv::midi {
namespace {

// Binds a MIDI object to a port and keeps that binding as ports come and go. midicommon_setup
// fills port, portkey, abbrev, savedabbrev and mode from the creation arguments; the port message,
// the name attribute and rebind then change the same fields. A bound port takes precedence;
// without one, mode 1 stands for every port, 0 for no port, and -1 leaves an output free to pick a
// port by its channel. midiobj_alloc must come before set-up, since it sets the class info that
// set-up reads.
bool is_raw_class(const t_midiobj* x)
{
    return x->info->kind == Kind::raw_in ? x->raw : x->info->kind == Kind::raw_out;
}

void bind(t_midiobj* x, t_midiportinfo* p)
{
    x->port = p;
    // Stored as id + 1 so that 0 can mean no chosen port: id 0 gives 1.
    x->portkey = p ? p->id + 1 : 0;
    x->abbrev = p ? p->abbrev : 0;
}

// "port" and any other symbol: a port by name or letter, or "none" / "all".
void choose_port(t_midiobj* x, symbol* s)
{
    if (x->device)
        return;
    if (s == gensym("none") || s == gensym("all")) {
        // Forget the letter too, or a later change to its port would bind the box again.
        x->port = nullptr;
        x->portkey = 0;
        x->abbrev = 0;
        x->savedabbrev = 0;
        // For a raw object "all" has the same effect as "none": mode stays 0 and it is left
        // unbound.
        x->mode = s == gensym("all") && !is_raw_class(x) ? 1 : 0;
        return;
    }
    short abbrev = 0, found = 0;
    const t_atom_long id = sysmidi_parseport(s, x->direction, &abbrev, &found);
    if (!found)
        return;
    if (t_midiportinfo* p = sysmidi_idtoport(id, x->direction)) {
        bind(x, p);
        x->mode = 0;
    }
}

void port_message(t_midiobj* x, symbol* s)
{
    choose_port(x, s);
}

void anything(t_midiobj* x, symbol* s, long, atom*)
{
    choose_port(x, s);
}

void enable(t_midiobj* x, t_atom_long on)
{
    x->enabled = on != 0;
}

// A port changed or went: rebind when it concerns the object.
void rebind(t_midiobj* x, t_midiportinfo* p)
{
    // A chosen port without a letter answers to changes of that port alone, so the saved letter
    // counts only while portkey is 0.
    const short letter = x->abbrev ? x->abbrev : (x->portkey ? 0 : x->savedabbrev);
    if (p != x->port && !(letter && p && p->abbrev == letter))
        return;
    x->port = nullptr;
    // Stays 0 even when a port is found below, so an output with mode -1 and matchport off follows
    // its channel again.
    x->portkey = 0;
    if (x->device)
        return;
    const short want = x->abbrev ? x->abbrev : x->savedabbrev;
    if (t_midiportinfo* q = sysmidi_abbrevtoport(want, x->direction)) {
        x->port = q;
        x->abbrev = want;
        return;
    }
    x->port = sysmidi_indextoport(0, x->direction);
}

void portchanged(t_midiobj* x, t_midiportinfo* p)
{
    rebind(x, p);
}

void inletinfo(t_midiobj*, void*, long a, char* t)
{
    *t = a != 0;
}

void assist(t_midiobj* x, void*, long m, long a, char* s)
{
    const char* const* texts = m == kiv::objects::kAssistInlet ? x->info->inlet_assist : x->info->outlet_assist;
    const char* text = "";
    if (texts)
        for (long i = 0; texts[i]; ++i)
            if (i == a)
                text = texts[i];
    // The number outlet of ctlin and polyin is a channel outlet when one number is filtered.
    if (m != kiv::objects::kAssistInlet && a == 1 && x->middle == nullptr && x->chanout && x->info->kind == Kind::in_two)
        text = " MIDI Channel";
    std::snprintf(s, kiv::objects::kAssistSize, "%s", text);
}

t_kiv_err name_get(t_midiobj* x, void*, long* ac, atom** av)
{
    // A bound port's name wins. Otherwise a non-raw object reports "all" for any non-zero mode, -1
    // included.
    symbol* s = x->port ? x->port->name : (is_raw_class(x) ? gensym("none") : x->mode ? gensym("all") : gensym("none"));
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0)
        return -1;
    atom_setsym(*av, s);
    return 0;
}

t_kiv_err name_set(t_midiobj* x, void*, long ac, atom* av)
{
    if (ac < 1 || atom_gettype(av) != atomtype_symbol)
        return 0;
    symbol* s = atom_getsym(av);
    if (s == gensym("none") || s == gensym("all")) {
        choose_port(x, s);
        return 0;
    }
    if (t_midiportinfo* p = sysmidi_nametoport_flags(s, x->direction, 1))
        bind(x, p);
    return 0;
}

}  // namespace

t_through* relay_hub(const char* name)
{
    static std::mutex lock;
    static std::map<std::string, t_through*> hubs;
    std::lock_guard hold(lock);
    // The reference is into the map, so a new hub is kept under its name; if creation fails the
    // entry stays null and the next call tries again.
    t_through*& h = hubs[name];
    if (!h)
        h = through_new(gensym(name));
    return h;
}

// Leaves the old port in place when none sits at the offset, so a caller that must not keep it
// clears it first, as rebind_by_channel does.
void bind_by_block(t_midiobj* x, long isinput, long offset)
{
    if (t_midiportinfo* p = sysmidi_offsettoport(offset, isinput))
        x->port = p;
}

void midicommon_setup(t_midiobj* x, const MidiArgs& a, t_atom_long channel, long isinput)
{
    x->device = nullptr;
    x->port = nullptr;
    x->direction = static_cast<char>(isinput);
    x->matchport = a.match;
    x->savedabbrev = a.savedabbrev;
    sysmidi_openports(nullptr);
    const Kind k = x->info->kind;
    x->raw = k == Kind::raw_out || (k == Kind::raw_in && x->info->relay == std::string("##midiin_midiin##"));
    x->mode = x->raw ? 0 : (x->matchport ? 0 : -1);
    symbol* saved = a.savedname;
    const bool none_all = saved == gensym("none") || saved == gensym("all");
    if (none_all)
        x->mode = saved == gensym("all") ? 1 : 0;
    t_midiportinfo* p = a.found ? sysmidi_idtoport(a.portid, isinput) : nullptr;
    if (p) {
        x->port = p;
        x->portkey = p->id + 1;
        // Keeps the place within 16 channels and moves it to the port's block: channel 3 on a port
        // with offset 16 gives 2 + 16 + 1 = 19. A channel out of range gives 0.
        x->channel = channel >= 1 && channel <= sysmidi_inchans()
                         ? static_cast<short>(((channel - 1) % 16) + p->in.channel_offset + 1)
                         : 0;
    } else {
        x->channel = static_cast<short>(channel);
    }
    x->abbrev = a.abbrev;
    if (isinput) {
        // The object's own hold on its class's hub.
        x->relay = through_new(gensym(x->info->relay));
        if (x->relay)
            through_add(x->relay, scheduler_fromobject(x), x);
    }
    x->enabled = 1;
    // Nothing was named or found: an input then listens to every port, while a raw or output
    // object looks for one by channel. With matchport set the object stays unbound instead.
    if (!x->port && !x->matchport && !none_all) {
        if (x->raw || !isinput)
            bind_by_block(x, isinput, static_cast<long>(16 * channel));
        else
            x->mode = 1;
    }
    // Comes last so that a port notification cannot find the object half set up.
    live_add(x);
}

void midiobj_free(t_midiobj* x)
{
    // Taken out of the live set before its relay goes, so that no new round of notifications picks
    // up an object being torn down.
    live_remove(x);
    if (x->relay) {
        through_rm(x->relay, scheduler_fromobject(x), x);
        through_detach(x->relay);
    }
}

// Arguments are parsed before allocation, so a bad one leaves no object to free. table and classes
// run in parallel, and info points into table, which must therefore outlive the object and keep
// its addresses.
t_midiobj* midiobj_alloc(symbol* s, const ClassInfo* table, kivclass* const* classes, int count, long isinput,
                         long ac, atom* av, MidiArgs* a)
{
    for (int i = 0; i < count; ++i) {
        if (s != gensym(table[i].name))
            continue;
        if (!getmidiargs(isinput, table[i].name, ac, av, a))
            return nullptr;
        auto* x = static_cast<t_midiobj*>(object_alloc(classes[i]));
        if (x)
            x->info = &table[i];
        return x;
    }
    return nullptr;
}

kivclass* midiobj_class_new(const ClassInfo& info, method make)
{
    return class_new(info.name, make, as_method(&midiobj_free), sizeof(t_midiobj), nullptr, atomtype_gimme, 0);
}

void add_zerobased_attr(kivclass* c)
{
    kiv::objects::add_offset_attr(c, "zerobased", "char", 0, nullptr, nullptr, offsetof(t_midiobj, zerobased),
                                  {{"label", "Zero-Based"}, {"style", "onoff"}, {"default", "0"}});
}

void midiobj_class_register(kivclass* c, bool channelclass)
{
    add_common_methods(c, channelclass);
    class_register(gensym("box"), c);
}

void add_common_methods(kivclass* c, bool channelclass)
{
    add_method(c, &enable, "enable", atomtype_long);
    add_method(c, &port_message, "port", atomtype_symbol);
    add_method(c, &anything, "anything", atomtype_gimme);
    for (const char* s : {"inportupdate", "inportdeleted", "outportupdate", "outportdeleted"})
        class_addmethod(c, as_method(&portchanged), s, atomtype_cant, 0);
    if (channelclass)
        class_addmethod(c, as_method(&inletinfo), "inletinfo", atomtype_cant, 0);
    class_addmethod(c, as_method(&assist), "assist", atomtype_cant, 0);
    kiv::objects::add_offset_attr(c, "name", "symbol", 0, as_method(&name_get), as_method(&name_set), 0,
                                  {{"style", "text_onesymbol"}, {"label", "Port Name"}, {"basic", "1"}, {"category", "Behavior"}});
    // Has no setter, so a later change does not rebind; outputs read the field when they next look
    // for a port.
    kiv::objects::add_offset_attr(c, "matchport", "char", 0, nullptr, nullptr, offsetof(t_midiobj, matchport),
                                  {{"style", "onoff"},
                                   {"label", "Enable MIDI for exact port match only"},
                                   {"default", "0"},
                                   {"category", "Behavior"}});
}

}  // namespace kiv::midi
