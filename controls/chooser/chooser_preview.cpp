// The chooser's preview player: the link to a media player on the preview outlet, the play
// commands, the player's state followed by notification and polling, and the row's control.
#include <cmath>

#include "chooser/chooser_box.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

namespace kiv::controls::chooser {
namespace {

using kiv::objects::as_method;

// Plays the chooser's items in a separate player object, which it points to but does not own. A
// cord from the preview outlet offers this box to the player, chooser_link stores the player and
// attaches to it, and doplay loads a row's text and toggles playback. The player's state comes
// back through follow_state, called on an update notification or, for the polled classes, by a
// clock that sets a queue element. Cutting the cord, freeing the player and freeing the box all
// end in unlink.
constexpr double kFramePoll = 1000.0 / 30.0;
// Milliseconds between polls while nothing plays; during playback kFramePoll gives about 33.3.
constexpr double kIdlePoll = 200.0;
constexpr int kPreviewOutlet = 4;

bool is_player_class(symbol* name)
{
    for (const char* c : {"sfplay~", "movie", "imovie", "zyt.movie", "zyt.movie~"})
        if (name == gensym(c))
            return true;
    return false;
}

bool is_polled_class(symbol* name)
{
    return name == gensym("zyt.movie") || name == gensym("zyt.movie~");
}

// The clock and the queue element are cancelled before the pointer is dropped, so no poll is left
// pending, and the next player starts with progress and playing at 0.
void unlink(t_chooser* x)
{
    clock_unset(x->pollclock);
    qelem_unset(x->pollqelem);
    if (x->player)
        object_detach_byptr(x, x->player);
    x->player = nullptr;
    x->progress = 0;
    x->playing = 0;
}

// x->player must not be null here; the callers test it first.
void send(t_chooser* x, const char* selector, long ac = 0, atom* av = nullptr)
{
    object_method_typed(x->player, gensym(selector), ac, av, nullptr);
}

void doplay(t_chooser* x, t_atom_long i, bool start)
{
    if (!x->player)
        return;
    if (start)
        x->previewrow = i;
    x->playing = start ? 1 : 0;
    std::string text;
    {
        ItemLock lock(x);
        // A row outside the list sends nothing to the player and leaves no current preview row.
        if (i < 0 || i >= static_cast<t_atom_long>(x->items->size())) {
            text.clear();
            x->previewrow = -1;
            x->playing = 0;
            return;
        }
        // Copied so that the lock is not held while the player is being messaged.
        text = (*x->items)[static_cast<size_t>(i)].text;
    }
    // Only a start loads the file and turns looping off. A stop sends just the toggle below, so it
    // relies on the player being in play.
    if (start) {
        x->progress = 0;
        atom a;
        atom_setsym(&a, gensym(text.c_str()));
        send(x, x->loadmsg->name, 1, &a);
        atom_setlong(&a, 0);
        send(x, "loop", 1, &a);
    }
    send(x, "toggleplay");
    redraw_column(x);
}

// Asks the player for its state; true when something changed that the column shows.
void follow_state(t_chooser* x)
{
    t_atom_long state = 0;
    double position = 0;
    object_method(x->player, gensym("getplaystate"), &state, &position);
    const char s = state != 0 ? 1 : 0;
    // With the play state unchanged only the position can differ, and the column is redrawn only
    // if that moved.
    if (s == x->playing) {
        if (position != x->progress) {
            x->progress = position;
            redraw_column(x);
        }
        return;
    }
    x->playing = s;
    if (!s) {
        if (x->playerkind == 1)
            clock_unset(x->pollclock);
        qelem_unset(x->pollqelem);
    } else if (x->playerkind == 1) {
        clock_fdelay(x->pollclock, kFramePoll);
    }
    if (position != x->progress)
        x->progress = position;
    redraw_column(x);
}

void poll_qelem(t_chooser* x)
{
    if (!x->player)
        return;
    follow_state(x);
    // A playing player whose automatic attribute is 0 is given a bang at each poll.
    if (x->playing && object_attr_getlong(x->player, gensym("automatic")) == 0)
        send(x, "bang");
}

void poll_tick(t_chooser* x)
{
    if (!x->player)
        return;
    // The tick only queues the query and rearms the clock. Without a player it has returned above
    // without rearming, so the polling ends.
    qelem_set(x->pollqelem);
    clock_fdelay(x->pollclock, x->playing ? kFramePoll : kIdlePoll);
}

void chooser_play(t_chooser* x, t_atom_long i)
{
    doplay(x, i, true);
}

void chooser_stop(t_chooser* x)
{
    // The toggle would start a player that is stopped, so it is sent only while one plays.
    if (x->playing && x->previewrow != -1)
        doplay(x, x->previewrow, false);
}

void chooser_progress(t_chooser* x, double f)
{
    x->progress = f;
    redraw_column(x);
}

void chooser_link(t_chooser* x, object* player)
{
    if (!player || player == x->player)
        return;
    if (x->player)
        object_detach_byptr(x, x->player);
    x->player = player;
    symbol* cls = object_classname(player);
    // Kind 1 is polled, 2 is movie or imovie, 3 is the rest: sfplay~ gives 3 and loads with open,
    // movie gives 2 and loads with read.
    x->playerkind = is_polled_class(cls) ? 1 : (cls == gensym("movie") || cls == gensym("imovie")) ? 2 : 3;
    x->loadmsg = gensym(x->playerkind == 3 ? "open" : "read");
    symbol* ns = nullptr;
    symbol* name = nullptr;
    if (object_findregisteredbyptr(&ns, &name, player) != 0)
        object_register(gensym("box"), symbol_unique(), player);
    object_attach_byptr(x, player);
}

void chooser_patchlineupdate(t_chooser* x, object*, t_atom_long kind, object* src, t_atom_long outlet, object* dst,
                             t_atom_long)
{
    if (src != &x->box.b_ob || outlet != kPreviewOutlet || !dst)
        return;
    object* target = dst;
    symbol* cls = object_classname(target);
    if (kind == 1 && is_player_class(cls)) {
        // The binding is set before the message goes out, so that the player's method can find
        // this box through the symbol.
        gensym("__controller__")->binding = &x->box.b_ob;
        object_method_typed(target, gensym("__controller__"), 0, nullptr, nullptr);
        if (is_polled_class(cls)) {
            qelem_set(x->pollqelem);
            clock_fdelay(x->pollclock, kIdlePoll);
        }
    } else if (kind == 0 && target == x->player && is_player_class(cls)) {
        unlink(x);
    }
}

}  // namespace

void preview_init(t_chooser* x)
{
    x->player = nullptr;
    x->playerkind = 0;
    x->loadmsg = gensym("open");
    x->previewrow = 0;
    x->playing = 0;
    x->progress = 0;
    x->pollclock = clock_new(x, as_method(&poll_tick));
    x->pollqelem = qelem_new(x, reinterpret_cast<t_qelem_fn>(&poll_qelem));
}

void preview_free(t_chooser* x)
{
    // Has to run while the clock and the queue element still exist, since it cancels both.
    unlink(x);
    // A player or a "send" that reads the slot later must not find a freed box there.
    symbol* controller = gensym("__controller__");
    if (controller->binding == &x->box.b_ob)
        controller->binding = nullptr;
    if (x->pollclock)
        object_free(x->pollclock);
    x->pollclock = nullptr;
    if (x->pollqelem)
        qelem_free(x->pollqelem);
    x->pollqelem = nullptr;
}

void preview_notify(t_chooser* x, symbol* msg, void* sender)
{
    if (!x->player || sender != x->player)
        return;
    if (msg == gensym("update"))
        follow_state(x);
    else if (msg == gensym("free"))
        unlink(x);
}

void preview_click(t_chooser* x, t_atom_long row, double px, double py)
{
    if (!x->preview || !x->player)
        return;
    const double h = x->rowheight;
    // With a row height of 20 and a margin of 5, the button takes clicks from 9 to 21 across and
    // from 4 to 16 down.
    const double left = x->margin_eff + 0.2 * h;
    const double top = 0.2 * h;
    if (px < left || px > left + 0.6 * h || py < top || py > top + 0.6 * h)
        return;
    const t_atom_long i = row - 1;
    if (x->previewrow != -1) {
        // A click on a row that has already made progress only toggles it; doplay would load the
        // file again and reset the progress.
        if (i == x->previewrow && x->progress != 0) {
            send(x, "toggleplay");
            redraw_column(x);
            return;
        }
        // Stopping the other row sets playing to 0, so the call below starts the clicked one.
        if (i != x->previewrow && x->playing)
            doplay(x, x->previewrow, false);
    }
    doplay(x, i, x->playing == 0);
}

void draw_preview(t_chooser* x, t_jgraphics* g, const t_jrgba& colour, bool current, double xpos, double h)
{
    t_jrgba c = colour;
    if (!x->player)
        c.alpha = 0.5;
    jgraphics_set_source_jrgba(g, &c);
    // At h = 20 the sign is 6 wide and starts 7 in: two bars of 2.4 while this row plays,
    // otherwise a triangle.
    const double e = 0.35 * h;
    const double gx = xpos + e;
    const double gw = h - 2 * e;
    if (current && x->playing) {
        jgraphics_rectangle(g, gx, e, 0.4 * gw, gw);
        jgraphics_rectangle(g, gx + 0.6 * gw, e, 0.4 * gw, gw);
    } else {
        jgraphics_move_to(g, gx + 0.1 * gw, e);
        jgraphics_line_to(g, gx + gw, e + gw / 2);
        jgraphics_line_to(g, gx + 0.1 * gw, e + gw);
        jgraphics_close_path(g);
    }
    jgraphics_fill(g);
    jgraphics_set_line_width(g, 0.12 * h);
    const double m = 0.1 * h;
    const double r = (h - 2 * m) / 2;
    const double cx = xpos + m + r;
    const double cy = m + r;
    if (current && x->player) {
        t_jrgba faint = c;
        faint.alpha = 0.5;
        jgraphics_set_source_jrgba(g, &faint);
        jgraphics_arc(g, cx, cy, r, 0, 2 * M_PI);
        jgraphics_stroke(g);
        // Progress is a fraction held between 0 and 1; 0.25 draws a quarter of the ring over the
        // faint one.
        const double p = x->progress > 0 ? (x->progress >= 1 ? 1 : x->progress) : 0;
        if (p > 0) {
            t_jrgba full = c;
            full.alpha = 1;
            jgraphics_set_source_jrgba(g, &full);
            jgraphics_arc(g, cx, cy, r, 0, 2 * M_PI * p);
            jgraphics_stroke(g);
        }
    } else {
        jgraphics_arc(g, cx, cy, r, 0, 2 * M_PI);
        jgraphics_stroke(g);
    }
}

void add_preview_methods(kivclass* c)
{
    class_addmethod(c, as_method(&chooser_play), "play", atomtype_long, 0);
    class_addmethod(c, as_method(&chooser_stop), "stop", 0);
    class_addmethod(c, as_method(&chooser_progress), "progress", atomtype_float, 0);
    class_addmethod(c, as_method(&chooser_link), "link", atomtype_object, 0);
    class_addmethod(c, as_method(&chooser_patchlineupdate), "patchlineupdate", atomtype_cant, 0);
}

}  // namespace kiv::controls::chooser
