// The follow box: compares played pitches with a stored score (a sequence of notes, recorded
// or read from a file) and reports how far the performer has got, tolerating skipped and
// extra notes. Built on the sequencer record; playback and "next" send the score's pitches
// out of the right outlet.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "follow/follow.h"
#include "seq/seq.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace kiv::seq {

namespace {

// Follows a performer through a score by keeping the index of the next expected note and its
// number. A played pitch is first compared with recently skipped notes, then searched for from the
// expected note onward; a match moves the position past it and reports the new number, and a miss
// leaves the position alone. The follow message must come first, since it sets the start and turns
// following on. While recording, pitches go into the sequencer instead.
constexpr size_t kPending = 16;

struct Pending {
    t_atom_long time;  // score time, whole ms
    short pitch;       // 0: empty
};

struct t_follow {
    // Must stay the first member: as_follow turns a t_seq pointer into a t_follow pointer, and the
    // sequencer's sink receives only the former.
    t_seq seq;
    short lookahead;
    short window;
    t_atom_long expected;
    double score_time;
    double last_matched;
    void* note_outlet;
    void* pitch_outlet;
    std::array<Pending, kPending> pending;
    t_atom_long stored_pitch;
    char state;  // 0 idle, 1 after a note-on status, 2 after its pitch
    char octave;
};

t_follow* as_follow(t_seq* x)
{
    return reinterpret_cast<t_follow*>(x);
}

// Playback and "next" bytes: the pitch of each note-on goes out the right outlet.
void follow_in1(t_follow* x, t_atom_long b)
{
    if (b >= 0x80) {
        x->state = (b & 0xF0) == 0x90 ? 1 : 0;
        return;
    }
    if (x->state == 1) {
        x->stored_pitch = b;
        x->state = 2;
    } else if (x->state == 2) {
        // Returns to 1, not 0, so further pairs need no new status byte: 144 60 100 64 90 sends
        // 60, then 64.
        x->state = 1;
        outlet_int(x->pitch_outlet, x->stored_pitch);
    }
}

void to_parser(t_seq* x, t_atom_long b)
{
    follow_in1(as_follow(x), b);
}

bool is_note(const t_midifile_event& e)
{
    // A note-on with velocity 0 is a note-off in MIDI, so it is not a score note.
    return e.size >= 3 && (e.data[0] & 0xF0) == 0x90 && e.data[2] > 0;
}

t_atom_long event_count(t_follow* x)
{
    return x->seq.store ? jmidifile_getnumevents(x->seq.store) : 0;
}

// Moves to the next score note; false (nothing changed) at the end of the score.
bool advance(t_follow* x)
{
    const t_atom_long n = event_count(x);
    if (x->seq.index >= n) {
        object_post(&x->seq.ob, "still end of score");
        return false;
    }
    // Counts up even when no note is left. For the events tempo, note, note-off, note, calls from
    // index -1 give index 1, 3, 4 and expected 0, 1, 2; the next call returns false.
    ++x->expected;
    while (++x->seq.index < n) {
        t_midifile_event e{};
        if (jmidifile_geteventatindex(x->seq.store, x->seq.index, &e) != 0)
            break;
        x->score_time = e.time;
        if (is_note(e))
            break;
    }
    return true;
}

bool matches(t_follow* x, t_atom_long played, t_atom_long pitch)
{
    // Score pitches are 0 .. 127: a played pitch far outside has no octave there (nor overflows).
    constexpr t_atom_long kNear = 1024;
    return played == pitch ||
           (x->octave && played > -kNear && played < kNear && (played + 12 == pitch || played - 12 == pitch));
}

void clear_pending(t_follow* x)
{
    x->pending.fill(Pending{0, 0});
}

void follow_follow(t_follow* x, t_atom_long n)
{
    seq_stop(&x->seq);
    clear_pending(x);
    // One before the first event, because advance steps before it looks. An argument of 0 then
    // expects note 0, and 3 expects note 3 if the score is long enough.
    x->seq.index = -1;
    x->seq.following = 1;
    x->expected = -1;
    x->score_time = 0;
    x->last_matched = 0;
    advance(x);
    for (t_atom_long i = 0; i < n; ++i)
        if (!advance(x))
            break;
    outlet_int(x->note_outlet, x->expected);
}

// A late note that was passed over: consumed without moving. Old entries are forgotten.
bool take_pending(t_follow* x, t_atom_long p)
{
    for (Pending& e : x->pending) {
        if (e.pitch == 0)
            continue;
        // Age is counted in score time from the last match, not in played time: with window 150
        // and a last match at 1000, a note at 850 is dropped and one at 851 can still be taken.
        if (x->last_matched - static_cast<double>(e.time) >= x->window) {
            e = Pending{0, 0};
            continue;
        }
        if (matches(x, p, e.pitch)) {
            e = Pending{0, 0};
            return true;
        }
    }
    return false;
}

void search(t_follow* x, t_atom_long p)
{
    const t_atom_long saved_index = x->seq.index;
    const t_atom_long saved_expected = x->expected;
    const double saved_time = x->score_time;
    const t_atom_long n = event_count(x);
    std::vector<Pending> passed;
    long examined = 0;
    double limit = 0;
    while (x->seq.index >= 0 && x->seq.index < n) {
        t_midifile_event e{};
        if (jmidifile_geteventatindex(x->seq.store, x->seq.index, &e) != 0 || !is_note(e))
            break;
        // With look-ahead 2, three notes are tried whatever their times. If the third is at 1000
        // and the window is 150, a note at 1100 is still tried, but one at 1200 ends the search.
        if (examined > x->lookahead && x->score_time > limit)
            break;
        if (matches(x, p, e.data[1])) {
            x->last_matched = x->score_time;
            // Older entries go behind the notes skipped just now, so they are the ones lost when
            // more than 16 remain.
            for (const Pending& old : x->pending)
                if (old.pitch != 0)
                    passed.push_back(old);
            clear_pending(x);
            std::copy_n(passed.begin(), std::min(passed.size(), kPending), x->pending.begin());
            advance(x);
            // Skipped numbers are reported too: with note 4 expected, a match on note 6 sends 5, 6
            // and 7, where 7 is the next one expected.
            for (t_atom_long k = saved_expected + 1; k <= x->expected; ++k)
                outlet_int(x->note_outlet, k);
            return;
        }
        if (passed.size() < kPending)
            passed.push_back(Pending{static_cast<t_atom_long>(std::clamp(x->score_time, -1e15, 1e15)),
                                         static_cast<short>(e.data[1])});
        if (++examined == x->lookahead + 1)
            limit = x->score_time + x->window;
        advance(x);
    }
    // Without a match the pitch counts as an extra note, so the steps made by advance are undone.
    x->seq.index = saved_index;
    x->expected = saved_expected;
    x->score_time = saved_time;
}

void follow_int(t_follow* x, t_atom_long p)
{
    if (x->seq.recording) {
        // A note-on with fixed velocity 60, above 0 so that is_note accepts it. The mask keeps the
        // pitch a data byte: 200 becomes 72.
        for (t_atom_long b : {t_atom_long{144}, p & 0x7F, t_atom_long{60}})
            seq_record_byte(&x->seq, b);
        return;
    }
    // Skipped notes are tried before the search, or a late note could match the same pitch further
    // on and move the position ahead.
    if (!x->seq.following || take_pending(x, p))
        return;
    search(x, p);
}

void follow_float(t_follow* x, double f)
{
    if (std::isfinite(f))
        follow_int(x, static_cast<t_atom_long>(std::clamp(f, -1e15, 1e15)));
}

void follow_next(t_follow* x)
{
    clear_pending(x);
    if (!x->seq.following) {
        object_error(&x->seq.ob, "next: need to turn on follow");
        return;
    }
    t_midifile_event e{};
    if (x->seq.index >= 0 && jmidifile_geteventatindex(x->seq.store, x->seq.index, &e) == 0) {
        const std::vector<unsigned char> bytes(e.data, e.data + std::min<t_atom_long>(e.size, 3));
        for (unsigned char b : bytes)
            follow_in1(x, b);
        // The parser has sent the current pitch by now, so the number sent below is that of the
        // note after it.
        advance(x);
    } else {
        object_post(&x->seq.ob, "end of score");
    }
    x->last_matched = 0;
    outlet_int(x->note_outlet, x->expected);
}

void follow_assist(t_follow*, void*, long m, long a, char* s)
{
    const char* text = m == kiv::objects::kAssistInlet ? " MIDI Pitch Input, Many Other Messages"
                       : a == 0                        ? " Number of Note In Score"
                                                       : " MIDI Pitch Output";
    std::snprintf(s, kiv::objects::kAssistSize, "%s", text);
}

void follow_free(t_follow* x)
{
    seq_teardown(&x->seq);
}

kivclass* make_follow_class();

// Creation arguments: ["-o"] [file name] [look-ahead count] [window].
void follow_arguments(t_follow* x, long argc, atom* argv)
{
    long i = 0;
    if (argc > 0 && argv[0].a_type == atomtype_symbol && argv[0].a_w.w_sym == gensym("-o")) {
        x->octave = 1;
        ++i;
    }
    // The first place after -o is always the file name: the arguments 4 200 report a bad filename
    // for 4 and make 200 the look-ahead.
    if (i < argc) {
        if (argv[i].a_type != atomtype_symbol) {
            object_error(&x->seq.ob, "bad filename");
        } else {
            x->seq.file = argv[i].a_w.w_sym;
            if (!seq_locate_and_read(&x->seq, x->seq.file->name))
                object_error(&x->seq.ob, "couldn't read %s", x->seq.file->name);
        }
    }
    const struct {
        short* field;
        const char* error;
    } numbers[] = {{&x->lookahead, "third arg needs an integer"}, {&x->window, "fourth arg needs an integer"}};
    for (const auto& number : numbers) {
        if (++i >= argc)
            break;
        if (argv[i].a_type != atomtype_long)
            object_error(&x->seq.ob, "%s", number.error);
        else
            *number.field = static_cast<short>(std::clamp<t_atom_long>(argv[i].a_w.w_long, -32768, 32767));
    }
    // With a negative look-ahead, examined would never equal lookahead + 1 in search, and limit
    // would stay 0.
    x->lookahead = std::max<short>(x->lookahead, 0);
}

void* follow_new(symbol*, long argc, atom* argv)
{
    auto* x = static_cast<t_follow*>(object_alloc(kiv::objects::box_class<make_follow_class>()));
    if (!x)
        return nullptr;
    // Outlets are made from right to left, so the note number, made second, is outlet 0 in
    // follow_assist.
    x->pitch_outlet = outlet_new(x, nullptr);
    x->note_outlet = outlet_new(x, nullptr);
    x->seq.sink = &to_parser;
    if (!seq_setup(&x->seq, false)) {
        object_free(x);
        return nullptr;
    }
    // Set before the arguments are read, so a missing or wrongly typed number leaves the default.
    x->lookahead = 2;
    x->window = 150;
    follow_arguments(x, argc, argv);
    return x;
}

kivclass* make_follow_class()
{
    kivclass* c = class_new("follow", as_method(&follow_new), as_method(&follow_free), sizeof(t_follow), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return nullptr;
    seq_add_shared_methods(c);
    add_method(c, &follow_int, "int", atomtype_long);
    add_method(c, &follow_float, "float", atomtype_float);
    add_method(c, &follow_follow, "follow", atomtype_long_or_zero);
    add_method(c, &follow_next, "next");
    add_method(c, &follow_in1, "in1", atomtype_long);
    add_method(c, &follow_assist, "assist", atomtype_cant);
    return c;
}

}  // namespace

void follow_initclass()
{
    kiv::objects::box_class<make_follow_class>();
}

}  // namespace kiv::seq
