// Each driver's preference file "midi@<driver>.txt" in the Settings folder: message lines to
// "#SM" that set the letter, offset, enable and mapping flags of the driver's ports, kept
// for ports that are absent this run.
#include <mutex>
#include <string>

#include "midiports/sysmidi_internal.h"

namespace kiv::midi {
namespace {

symbol* s_md()
{
    static symbol* const s = gensym("#MD");
    return s;
}

void write_ports(binbuf* b, PortList& list, object* driver, long isinput)
{
    symbol* sm = gensym("#SM");
    symbol* dir = isinput ? sym_innum() : gensym("outnum");
    // The enable and mapping lines carry the direction as this trailing number, 0 for inputs and 1
    // for outputs, instead of the symbol in dir.
    const long last = isinput ? 0 : 1;
    std::shared_lock hold(list.lock);
    for (t_midiportinfo* p : list.ports) {
        if (p->driver != driver || !p->saved)
            continue;
        // Written ahead of the port's other lines, so that a reader working from top to bottom
        // meets the creation before the settings.
        if (p->created)
            textpreferences_addraw(b, "ssss", sm, gensym("createport"), dir, p->name);
        // The casts match the l in the format: a variadic call would otherwise pass a short or
        // char as an int.
        textpreferences_addraw(b, "ssssl", sm, gensym("portabbrev"), dir, p->name, static_cast<long>(p->abbrev));
        textpreferences_addraw(b, "ssssl", sm, gensym("portoffset"), dir, p->name, static_cast<long>(p->in.channel_offset));
        textpreferences_addraw(b, "sssll", sm, gensym("portenable"), p->name, static_cast<long>(p->enabled), last);
        textpreferences_addraw(b, "sssll", sm, gensym("mappingenable"), p->name, static_cast<long>(p->mapping), last);
    }
}

}  // namespace

std::string prefs_file_name(symbol* driver)
{
    std::string name = driver ? driver->name : "";
    // Repeats because an erasure can bring two more dots together: "a....b" becomes "a..b" and
    // then "ab".
    for (std::string::size_type at; (at = name.find("..")) != std::string::npos;)
        name.erase(at, 2);
    std::erase(name, '/');
    return "midi@" + name + ".txt";
}

// True between the two assignments in prefs_read; sysmidi_nametoport_flags uses it to decide
// whether an unknown name gets a record.
bool reading_prefs()
{
    return s_md()->binding != nullptr;
}

void prefs_write(t_sysmididriver* d)
{
    Layer* l = layer();
    short settings = 0;
    if (!l || preferences_path(nullptr, 1, &settings) != 0 || !settings)
        return;
    binbuf* b = textpreferences_open();
    if (!b)
        return;
    textpreferences_add(b, "sss", gensym("midi"), gensym("driverselect"), gensym(""));
    object* owner = &d->ob;
    write_ports(b, l->in, owner, 1);
    write_ports(b, l->out, owner, 0);
    // The records of absent ports are written as well, otherwise their settings would be lost with
    // this rewrite of the file.
    write_ports(b, l->missing_in, owner, 1);
    write_ports(b, l->missing_out, owner, 0);
    // A driver with a saveprefs method can add lines of its own before the file is closed.
    if (object_getmethod(d, gensym("saveprefs")))
        object_method(d, gensym("saveprefs"), s_md(), b);
    textpreferences_close(b, prefs_file_name(d->name).c_str(), settings);
}

void prefs_read(t_sysmididriver* d)
{
    // The binding must be in place before the first line is read, as missing_record takes the
    // driver from it, and cleared afterwards so that ordinary lookups create no records.
    s_md()->binding = d;
    textpreferences_read(prefs_file_name(d->name).c_str(), 0, 0);
    s_md()->binding = nullptr;
}

}  // namespace kiv::midi
