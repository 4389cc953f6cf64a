// The wrapper's attributes read from the instance when asked: MIDI input, latency, user preset
// count and the channel counts of its buses; setting "numinputs" or "numoutputs" changes the
// main bus's layout.
#include <juce_audio_processors/juce_audio_processors.h>

#include "classes/method_call.h"
#include "kiv/kernel.h"
#include "kiv/pluginwrapper_juce.h"
#include "plugins/wrapper_methods.h"

namespace kiv::audio {
namespace {

// The kernel's attribute flags for a value the user may not set.
constexpr long kAttrNotUserSettable = 514;

// Stores the one value a getter answers with. atom_alloc has to succeed before *av is written, so
// a failure returns -1 with no value stored.
t_kiv_err plugin_answer_long(long* ac, atom** av, t_atom_long value)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0)
        return -1;
    atom_setlong(*av, value);
    return 0;
}

t_kiv_err acceptsmidi_get(t_jpluginwrapper* x, void*, long* ac, atom** av)
{
    // Groups as (instance && acceptsMidi()) ? 1 : 0, so a wrapper without an instance answers 0.
    return plugin_answer_long(ac, av, x->processor && x->processor->acceptsMidi() ? 1 : 0);
}

t_kiv_err initialdelay_get(t_jpluginwrapper* x, void*, long* ac, atom** av)
{
    return plugin_answer_long(ac, av, x->processor ? x->processor->getLatencySamples() : 0);
}

t_kiv_err presetcount_get(t_jpluginwrapper*, void*, long* ac, atom** av)
{
    return plugin_answer_long(ac, av, 0);  // no instance here keeps user presets of its own
}

// Setter of the five read-only attributes: it returns 0, so setting one of them changes nothing
// and reports no error.
t_kiv_err not_settable(t_jpluginwrapper*, void*, long, atom*)
{
    return 0;
}

// Counts the channels of all buses, while the matching setter changes the first bus alone. With a
// stereo second input bus enabled, setting "numinputs" to 2 reads back as 4.
t_kiv_err total_channels(t_jpluginwrapper* x, bool input, long* ac, atom** av)
{
    if (!x->processor)
        return plugin_answer_long(ac, av, 0);
    return plugin_answer_long(ac, av,
                       input ? x->processor->getTotalNumInputChannels() : x->processor->getTotalNumOutputChannels());
}

t_kiv_err main_channels(t_jpluginwrapper* x, bool input, long* ac, atom** av)
{
    // getBus gives null when there is no bus in that direction, as with the inputs of many synths;
    // the answer is then 0.
    auto* bus = x->processor ? x->processor->getBus(input, 0) : nullptr;
    return plugin_answer_long(ac, av, bus ? bus->getNumberOfChannels() : 0);
}

// Sets the first bus to k channels, or to the nearest count below that it accepts.
t_kiv_err set_main_bus(t_jpluginwrapper* x, bool input, long ac, atom* av)
{
    // A missing argument is an error, but a missing instance or bus below returns 0 and leaves
    // everything as it was.
    if (ac < 1 || !av)
        return -1;
    const t_atom_long k = atom_getlong(av);
    if (!x->processor || x->processor->getBusCount(input) < 1)
        return 0;
    auto* bus = x->processor->getBus(input, 0);
    // Nothing is tried on a bus that takes no channels, or while the layout now in use is itself
    // one the plug-in does not support.
    if (!bus || bus->getMaxSupportedChannels() < 1 ||
        !x->processor->checkBusesLayoutSupported(x->processor->getBusesLayout()))
        return 0;
    if (k >= 1) {
        // A disabled set means that the bus has no layout of k channels.
        const juce::AudioChannelSet wanted = bus->supportedLayoutWithChannels(int(k));
        if (!wanted.isDisabled() && bus->setCurrentLayout(wanted))
            return 0;
        // Counts down from k and stops at the first layout the plug-in takes. On a bus that takes
        // 1 or 2 channels, k = 6 fails at 6, 5, 4 and 3 and sets 2. That returns 0 and posts
        // nothing, so a caller learns the real count only by reading it back.
        for (t_atom_long n = k; n >= 1; --n)
            if (bus->isNumberOfChannelsSupported(int(n)) &&
                bus->setCurrentLayout(bus->supportedLayoutWithChannels(int(n))))
                return 0;
    }
    // Reached when k is below 1, or when no count from k down to 1 was accepted.
    cpost(input ? "could not set %ld inputs\n" : "could not set %ld outputs\n", long(k));
    return -1;
}

t_kiv_err numinputs_get(t_jpluginwrapper* x, void*, long* ac, atom** av)
{
    return total_channels(x, true, ac, av);
}
t_kiv_err numoutputs_get(t_jpluginwrapper* x, void*, long* ac, atom** av)
{
    return total_channels(x, false, ac, av);
}
t_kiv_err numinputs_set(t_jpluginwrapper* x, void*, long ac, atom* av)
{
    return set_main_bus(x, true, ac, av);
}
t_kiv_err numoutputs_set(t_jpluginwrapper* x, void*, long ac, atom* av)
{
    return set_main_bus(x, false, ac, av);
}
t_kiv_err nummaininputs_get(t_jpluginwrapper* x, void*, long* ac, atom** av)
{
    return main_channels(x, true, ac, av);
}
t_kiv_err nummainoutputs_get(t_jpluginwrapper* x, void*, long* ac, atom** av)
{
    return main_channels(x, false, ac, av);
}

}  // namespace

void add_bus_attributes(kivclass* c)
{
    using kiv::objects::as_method;
    const method none = as_method(&not_settable);
    const struct {
        const char* name;
        const char* type;
        method get;
        method set;
    } attrs[] = {
        {"acceptsmidi", "char", as_method(&acceptsmidi_get), none},
        {"initialdelay", "int32", as_method(&initialdelay_get), none},
        {"presetcount", "int32", as_method(&presetcount_get), none},
        {"numinputs", "int32", as_method(&numinputs_get), as_method(&numinputs_set)},
        {"numoutputs", "int32", as_method(&numoutputs_get), as_method(&numoutputs_set)},
        {"nummaininputs", "int32", as_method(&nummaininputs_get), none},
        {"nummainoutputs", "int32", as_method(&nummainoutputs_get), none},
    };
    // The flags are the same for all seven rows; what a set does depends on the setter in the row.
    for (const auto& a : attrs)
        class_addattr(c, attribute_new(a.name, gensym(a.type), kAttrNotUserSettable, a.get, a.set));
}

}  // namespace kiv::audio
