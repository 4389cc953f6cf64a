// "print" (the first sixteen events on the console) and "dump" (a MIDI file's raw bytes as
// text in a new text window).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "seq/seq.h"

namespace kiv::seq {

namespace {

constexpr t_atom_long kPrinted = 16;

// The format must take a long first and then up to three ints; arguments it does not use are
// ignored. Output longer than the buffer is cut.
std::string format(const char* fmt, long a, int b = 0, int c = 0, int d = 0)
{
    char line[96];
    std::snprintf(line, sizeof line, fmt, a, b, c, d);
    return line;
}

// Up to sixteen bytes as "%d ", "... " when there are more, and the end byte when it lies
// past them.
std::string sysex_bytes(const t_midifile_event& e)
{
    std::string out;
    for (t_atom_long i = 0; i < e.size && i < kPrinted; ++i)
        out += std::to_string(e.data[i]) + " ";
    // A message of 20 bytes ending in 247 shows its first sixteen, then "... " and "247".
    if (e.size > kPrinted) {
        out += "... ";
        if (e.data[e.size - 1] == 0xF7)
            out += "247";
    }
    return out;
}

}  // namespace

// The flag carries state from one event to the next, so events must be described in order,
// starting with it false.
std::string describe_event(const t_midifile_event& e, bool& sysex_open)
{
    const long t = std::isfinite(e.time) ? static_cast<long>(std::clamp(e.time, -1e15, 1e15)) : 0;
    if (e.size <= 0)
        return format("(%ld)-> empty", t);
    const int first = e.data[0];
    if (first == 0xFF)
        return format("(%ld) -> meta event", t);
    if (first == 0xF0 || (first == 0xF7 && sysex_open)) {
        // The message stays open until an event ends in 0xF7. After 240 1 2, the event 247 3 247
        // is shown as continued and closes it; the same event with nothing open is reported as an
        // erroneous end marker.
        sysex_open = e.data[e.size - 1] != 0xF7;
        return format(first == 0xF0 ? "(%ld) -> sysex start" : "(%ld) -> sysex continued", t) + " -> " +
               sysex_bytes(e);
    }
    if (first == 0xF7)
        return format("(%ld) -> erroneous sysex end marker", t);
    if (e.size == 2)
        return format("(%ld) %d %d", t, first, e.data[1]);
    if (e.size == 3)
        return format("(%ld) %d %d %d", t, first, e.data[1], e.data[2]);
    // Reached by events of one byte or of more than three that are neither meta nor
    // system-exclusive.
    return format("(%ld) -> unknown event %02x", t, first);
}

void seq_print(t_seq* x)
{
    const t_atom_long n = x->store ? jmidifile_getnumevents(x->store) : 0;
    if (n <= 0) {
        object_post(&x->ob, "no sequence");
        return;
    }
    object_post(&x->ob, "midiseq:");
    // Lives outside the loop so that a system-exclusive message split over several events is
    // recognised.
    bool sysex_open = false;
    for (t_atom_long i = 0; i < n && i < kPrinted; ++i) {
        t_midifile_event e{};
        if (jmidifile_geteventatindex(x->store, i, &e) == 0)
            object_post(&x->ob, "%s", describe_event(e, sysex_open).c_str());
    }
    if (n > kPrinted)
        object_post(&x->ob, "...");
}

// Shows a file chosen in the dialog, byte by byte, and does not touch the sequence in the box.
void seq_dump(t_seq* x)
{
    const t_fourcc types[1] = {kMidiType};
    char chosen[MAX_PATH_CHARS] = "";
    t_fourcc type = 0;
    if (ui_hooks().open_dialog(types, 1, x->file ? x->file->name : nullptr, chosen, &type) != 0)
        return;
    t_filehandle fh = nullptr;
    char* bytes = nullptr;
    t_ptr_uint size = 0;
    if (path_opensysfile(chosen, 0, &fh, PATH_READ_PERM) != 0 || sysfile_geteof(fh, &size) != 0 ||
        sysfile_readtoptr(fh, &bytes) != 0) {
        // A failure after opening still leaves a handle to close; a failed open leaves it null.
        if (fh)
            sysfile_close(fh);
        object_error(&x->ob, "%s: can't open", chosen);
        return;
    }
    sysfile_close(fh);
    std::string text;
    text.reserve(4096);
    for (t_ptr_uint i = 0; i < size; ++i) {
        // The cast to unsigned char makes a byte such as 0xFF appear as 255 instead of -1 where
        // char is signed. A line break follows every eighth byte.
        text += std::to_string(static_cast<unsigned char>(bytes[i])) + " ";
        if (i % 8 == 7)
            text += "\n";
    }
    sysmem_freeptr(bytes);
    // The text belongs to this function's string, so the pointer is valid only during the call.
    ui_hooks().show_text(text.c_str(), static_cast<long>(text.size()));
}

}  // namespace kiv::seq
