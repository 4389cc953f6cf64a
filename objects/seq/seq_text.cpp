// The text form of a sequence: one message per event, "time byte byte ... ;".
#include <algorithm>
#include <cmath>
#include <vector>

#include "seq/seq.h"

namespace kiv::seq {

namespace {

bool is_number(const atom& a)
{
    return a.a_type == atomtype_long || a.a_type == atomtype_float;
}

// One message of the text form: its time and its bytes (numbers outside 0 .. 255 and other
// atoms are skipped).
struct Message {
    double time = 0;
    std::vector<unsigned char> bytes;
};

// The message of one line, or false when the line's first word is not a finite time.
bool to_message(const std::vector<atom>& atoms, Message& m)
{
    m = Message{};
    if (atoms.empty())
        return true;
    if (!is_number(atoms[0]) || !std::isfinite(atom_getfloat(&atoms[0])))
        return false;
    m.time = atom_getfloat(&atoms[0]);
    for (size_t i = 1; i < atoms.size(); ++i) {
        if (!is_number(atoms[i]))
            continue;
        const t_atom_long v = atom_getlong(&atoms[i]);
        if (v >= 0 && v <= 255)
            m.bytes.push_back(static_cast<unsigned char>(v));
    }
    return true;
}

void report_skipped(object* owner, long line, std::vector<atom>& atoms)
{
    long size = 0;
    char* text = nullptr;
    atom_gettext(static_cast<long>(atoms.size()), atoms.data(), &size, &text, 0);
    object_error(owner, "line %ld: the time is not a number, line skipped: %s", line, text ? text : "");
    sysmem_freeptr(text);
}

void add_bytes(t_jmidifile* store, double time, const unsigned char* bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const t_midifile_byte b{time, bytes[i]};
        jmidifile_addbyte(store, &b);
    }
}

// The bytes of the messages in file order (running status and system-exclusive messages may
// go on across lines); each message completed takes the time of the line that completed it.
// The store keeps its events in time order, which costs a search per event that is not the
// latest: lines out of time order are assembled first with their line numbers as times, and
// the complete events are then added in time order (equal times in the order completed).
void add_messages(const std::vector<Message>& messages, t_jmidifile* store)
{
    bool ordered = true;
    for (size_t i = 1; i < messages.size() && ordered; ++i)
        ordered = !(messages[i].time < messages[i - 1].time);
    if (ordered) {
        for (const Message& m : messages)
            add_bytes(store, m.time, m.bytes.data(), m.bytes.size());
        return;
    }
    auto* lines = static_cast<t_jmidifile*>(object_new(gensym("nobox"), gensym("jmidifile")));
    if (!lines)
        return;
    for (size_t i = 0; i < messages.size(); ++i)
        add_bytes(lines, static_cast<double>(i), messages[i].bytes.data(), messages[i].bytes.size());
    struct Event {
        double time;
        std::vector<unsigned char> bytes;
    };
    std::vector<Event> events;
    t_midifile_event e{};
    for (t_atom_long i = 0; jmidifile_geteventatindex(lines, i, &e) == 0; ++i) {
        const auto line = static_cast<size_t>(std::llround(std::max(0.0, e.time)));
        events.push_back(Event{messages[std::min(line, messages.size() - 1)].time,
                               std::vector<unsigned char>(e.data, e.data + e.size)});
    }
    object_free(lines);
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
    for (const Event& ev : events)
        add_bytes(store, ev.time, ev.bytes.data(), ev.bytes.size());
}

}  // namespace

bool load_text_messages(binbuf* b, t_jmidifile* store, object* owner)
{
    jmidifile_clear(store);
    long index = 0;
    long word = 0;
    long line = 0;
    atom a{};
    std::vector<atom> atoms;
    std::vector<Message> messages;
    while (binbuf_getatom(b, &index, &word, &a) == 0) {
        if (a.a_type == atomtype_semicolon) {
            ++line;
            Message m;
            if (to_message(atoms, m))
                messages.push_back(std::move(m));
            else
                report_skipped(owner, line, atoms);
            atoms.clear();
        } else {
            atoms.push_back(a);
        }
    }
    add_messages(messages, store);
    return atoms.empty();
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
        atom_setlong(&message[0], static_cast<t_atom_long>(std::clamp(e.time, -1e15, 1e15)));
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
