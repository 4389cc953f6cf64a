// The events of the MIDI file object: counting, reading one, and moving and scaling their times.
#include <cmath>

#include "midifile/midifile_internal.h"

// Answers queries about the merged events and shifts or scales them in place. Callers give and get
// milliseconds, while the sequence holds seconds, hence the factors of 1000. The sequence is null
// until a read or a completed byte message makes it, so each function checks for that first.
// Moving and scaling leave the recorded events and the kept file as they were; clearing empties
// all three.
t_kiv_err jmidifile_getfirsttempoevent(t_jmidifile* x, double* tempo)
{
    if (!x || !tempo)
        return -1;
    *tempo = x->first_tempo;
    return x->first_tempo != 0 ? 0 : -1;
}

t_atom_long jmidifile_getnumevents(t_jmidifile* x)
{
    return x && x->events ? x->events->getNumEvents() : 0;
}

t_kiv_err jmidifile_geteventatindex(t_jmidifile* x, t_atom_long index, t_midifile_event* e)
{
    if (!x || !e || !x->events || index < 0 || index >= x->events->getNumEvents())
        return -1;
    juce::MidiMessage& m = x->events->getEventPointer(static_cast<int>(index))->message;
    e->time = m.getTimeStamp() * 1000.0;
    e->size = m.getRawDataSize();
    // The bytes stay the message's own; callers read them until the events change.
    e->data = const_cast<unsigned char*>(m.getRawData());
    return 0;
}

t_kiv_err jmidifile_delayevents(t_jmidifile* x, double ms)
{
    if (!x || ms == 0 || !std::isfinite(ms) || !x->events)
        return -1;
    const double seconds = ms / 1000.0;
    if (x->events->getNumEvents() > 0) {
        // The start time is that of the earliest event, so this one test keeps every time at 0 or
        // later: with a first event at 0.5 s, -500 ms passes and -600 ms is refused.
        if (x->events->getStartTime() + seconds < 0)
            return -1;
        x->events->addTimeToMessages(seconds);
    }
    return 0;
}

void jmidifile_scaleevents(t_jmidifile* x, double factor)
{
    // Times stay in order, and finite.
    if (!x || !x->events || !(factor >= 0) || !std::isfinite(factor))
        return;
    for (juce::MidiMessageSequence::MidiEventHolder* e : *x->events)
        e->message.setTimeStamp(e->message.getTimeStamp() * factor);
}

t_kiv_err jmidifile_setinitialdelay(t_jmidifile* x, double ms)
{
    if (!x || !(ms >= 0) || !std::isfinite(ms) || !x->events)
        return -1;
    // The shift is relative to the first event: if that is at 2 s, 500 ms gives 0.5 - 2 = -1.5 s,
    // and all gaps stay the same.
    if (x->events->getNumEvents() > 0)
        x->events->addTimeToMessages(ms / 1000.0 - x->events->getStartTime());
    return 0;
}

void jmidifile_clear(t_jmidifile* x)
{
    if (!x)
        return;
    if (x->events)
        x->events->clear();
    if (x->recorded)
        x->recorded->clear();
    // The sequences are emptied for reuse, but the file is deleted, so its pointer must be nulled
    // or jmidifile_free would delete it again.
    delete x->kept;
    x->kept = nullptr;
}

void jmidifile_includemeta(t_jmidifile* x, t_atom_long flag)
{
    // Takes effect at the next read; events already merged stay.
    if (x)
        x->include_meta = flag != 0;
}
