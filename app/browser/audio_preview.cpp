// The audio owner's preview: the hidden patcher of the engine's player, output and position
// reporter, the "bbbang" box that tells the end of a file, and playing, pausing and progress.
#include <cstdio>
#include <cstring>

#include "appobject/attribute_patcher.h"
#include "browser/audio_owner.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jnewobject.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/sndfile.h"
#include "kiv/symbol.h"

namespace kiv::browser {
namespace {

template <typename F>
method audiopreview_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// Set once registration has succeeded; until then bbbang_new returns null.
kivclass* s_bbbang_class = nullptr;

struct t_bbbang {
    object ob;
};

void* bbbang_new(symbol*, t_atom_long, atom*)
{
    return s_bbbang_class ? object_alloc(s_bbbang_class) : nullptr;
}

// Turns the bang into a notification for whoever is attached. audioowner_notify recognises it by
// its sender, not by the message name.
void bbbang_bang(t_bbbang* x)
{
    object_notify(x, gensym("bbbang"), nullptr);
}

// The duration table: entries 0 to 35 in samples at 44,100 Hz, the rest in milliseconds.
struct DurationTable {
    // The ranges below must fill exactly 128 entries in rising order: 36 from samples, 89 from
    // milliseconds and 3 single ones. The writes are not checked against the bound, and a shift of
    // entries would also put the labels of audioowner_filtertab_layout out of step.
    double ms[128];
    DurationTable()
    {
        long i = 0;
        auto samples = [&](double from, double to, double step) {
            // The small slack keeps the end value in the range should the running sum be rounded.
            // As an example, 600 samples become about 13.6 ms.
            for (double s = from; s <= to + 1e-9; s += step)
                ms[i++] = s * 1000 / 44100;
        };
        auto millis = [&](double from, double to, double step) {
            for (double m = from; m <= to + 1e-9; m += step)
                ms[i++] = m;
        };
        samples(0, 100, 10);
        samples(200, 1000, 100);
        samples(1200, 2000, 200);
        samples(2500, 7000, 500);
        // One entry of about 181.4 ms, which leads up to the 200 ms that starts the next part.
        samples(8000, 8000, 1);
        millis(200, 600, 25);
        millis(650, 1500, 50);
        millis(1600, 3000, 100);
        millis(3250, 6000, 250);
        millis(6500, 10000, 500);
        millis(11000, 20000, 1000);
        millis(25000, 40000, 5000);
        millis(50000, 90000, 10000);
        ms[i++] = 300000;
        ms[i++] = 600000;
        ms[i++] = 1200000;
    }
};

object* audiopreview_box(object* patcher, const char* text)
{
    return static_cast<object*>(newobject_sprintf(patcher, "%s", text));
}

object* audiopreview_object(object* box)
{
    return box ? jbox_get_object(box) : nullptr;
}

}  // namespace

double audioowner_duration(long index)
{
    // Built at the first call and then shared. Indices outside 0 to 127 are clamped, so -5 gives
    // the first entry and 200 the last.
    static const DurationTable table;
    if (index < 0)
        index = 0;
    if (index > 127)
        index = 127;
    return table.ms[index];
}

void bbbang_initclass(void)
{
    if (s_bbbang_class)
        return;
    kivclass* c =
        class_new("bbbang", audiopreview_method(&bbbang_new), nullptr, sizeof(t_bbbang), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    class_addmethod(c, audiopreview_method(&bbbang_bang), "bang", 0);
    if (class_register(gensym("box"), c) == 0)
        s_bbbang_class = c;
}

t_kiv_err audioowner_makepreview(t_audioowner* x)
{
    if (x->preview)
        return 0;
    object* p =
        kiv::app::patcher_from_dictionary(dictionary_sprintf("@defrect 0 0 100 100 @title preview @isolateaudio 1"));
    if (!p)
        return -1;
    // Stored before the boxes are made: if one of them fails, the patcher is still kept and 0
    // returned, the connections to the absent box are left out, and later code tests the pointers
    // it uses.
    x->preview = p;
    object* player = audiopreview_box(p, "@kivclass newobj @patching_rect 0 0 100 15 @text \"sfplay~ 2 120000 1\"");
    object* output = audiopreview_box(p, "@kivclass newobj @patching_rect 0 20 100 15 @text dac~");
    object* snapshot = audiopreview_box(p, "@kivclass newobj @patching_rect 0 40 100 15 @text \"snapshot~ 200\"");
    x->number = audiopreview_box(p, "@kivclass flonum @patching_rect 0 60 100 15");
    object* end = audiopreview_box(p, "@kivclass newobj @patching_rect 0 80 100 15 @text bbbang");
    auto* jp = reinterpret_cast<t_jpatcher*>(p);
    auto connect = [jp](object* from, long outlet, object* to, long inlet) {
        if (from && to)
            jpatcher_connectobj(jp, reinterpret_cast<t_jbox*>(from), outlet, reinterpret_cast<t_jbox*>(to), inlet, 0,
                                0, 0);
    };
    // The player's first two outlets go to the output. The third reaches the number box by way of
    // snapshot~ and becomes x->position, and the fourth bangs "bbbang" when the file ends.
    connect(player, 0, output, 0);
    connect(player, 1, output, 1);
    connect(player, 2, snapshot, 0);
    connect(snapshot, 0, x->number, 0);
    connect(player, 3, end, 0);
    // These are the objects inside the boxes, since they receive messages or send the notification
    // themselves; x->number stays a box because its value is read with ownerbox_value.
    x->sfplay = audiopreview_object(player);
    x->dac = audiopreview_object(output);
    x->bbbang = audiopreview_object(end);
    if (x->number)
        object_attach_byptr_register(x, x->number, gensym("box"));
    if (x->bbbang)
        object_attach_byptr_register(x, x->bbbang, gensym("box"));
    x->current = gensym("");
    x->position = 0;
    return 0;
}

void audioowner_readlength(t_audioowner* x)
{
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", x->current ? x->current->name : "");
    short path = 0;
    t_fourcc type = 0;
    // No current file, or one that cannot be located, leaves the former length in place.
    if (!name[0] || locatefile_extended(name, &path, &type, nullptr, 0) != 0)
        return;
    t_sndfileinfo info{};
    if (sndfile_info(name, path, static_cast<long>(type), &info) != 0)
        return;
    double rate = 0;
    // The engine's object is reached through the symbol's binding and asked for its sample rate if
    // it has such a method. Without a usable rate 44100 applies, so a length of 88200 becomes 2000
    // ms.
    void* dsp = gensym("dsp")->binding;
    if (dsp && !object_isnogood(dsp) && object_getmethod(dsp, gensym("getsr")))
        object_method(dsp, gensym("getsr"), &rate);
    if (rate <= 0)
        rate = 44100;
    x->length = static_cast<double>(info.length) * 1000 / rate;
}

void audioowner_resume(t_audioowner* x, symbol* file, kiv::app::browser::PlayCircleComponent* circle)
{
    x->restarted = 0;
    if (!file || !x->sfplay)
        return;
    // Symbols are unique per name, so comparing pointers compares names. A file paused midway goes
    // on from there, while one still at position 0 is started from the beginning.
    if (file == x->current) {
        if (x->position != 0)
            object_method(x->sfplay, gensym("resume"));
        else
            object_method(x->sfplay, gensym("int"), 1L);
        return;
    }
    if (x->dac)
        object_method(x->dac, gensym("int"), 1L);
    // Marks that a file is being replaced, before "open" is sent: an end bang from the former file
    // must not make audioowner_notify empty the new current name.
    if (x->current && *x->current->name)
        x->restarted = 1;
    x->current = file;
    object_method(x->sfplay, gensym("open"), file);
    object_method(x->sfplay, gensym("int"), 1L);
    x->position = 0;
    audioowner_readlength(x);
    // The player serves one circle at a time, so the former one is put back before the new one
    // takes over. The SafePointer gives null if that component has been deleted meanwhile.
    kiv::app::browser::PlayCircleComponent* old = x->state->circle.getComponent();
    if (old && old != circle)
        old->reset();
    x->state->circle = circle;
}

// Leaves current and position as they are, which is what lets audioowner_resume continue the same
// file.
void audioowner_pause(t_audioowner* x)
{
    if (x->sfplay)
        object_method(x->sfplay, gensym("pause"));
}

void audioowner_update(t_audioowner* x)
{
    // The update runs later from the queue, when the component may already be gone; the
    // SafePointer then yields null.
    kiv::app::browser::PlayCircleComponent* circle = x->state->circle.getComponent();
    if (!circle)
        return;
    // The replacement is over by now, so the next end bang counts as the end of the current file.
    x->restarted = 0;
    // A file whose length is unknown shows no progress rather than dividing by zero.
    circle->setProgress(x->length > 0 ? x->position / x->length : 0);
    // An empty name means the file has ended, and the reset comes after setProgress so that it has
    // the last word.
    if (!x->current || !*x->current->name)
        circle->reset();
}

}  // namespace kiv::browser
