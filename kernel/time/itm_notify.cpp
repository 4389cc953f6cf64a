// Notifications from the clock source a timebase listens to.
#include "kiv/attr.h"
#include "kiv/symbol.h"
#include "time/itm_internal.h"

namespace kiv::time {

namespace {

void apply_timesig(t_itm* x, const t_itm_timesig* sig)
{
    if (sig)
        set_timesignature(x, sig->numerator, sig->denominator, sig->origin_ticks, sig->origin_bar);
}

void apply_seek(t_itm* x, const double* range)
{
    if (range)
        itm_seek(x, range[0], range[1]);
}

void apply_tempo(t_itm* x, const double* tempo)
{
    if (tempo)
        object_attr_setfloat(x, gensym("tempo"), *tempo);
}

void apply_mult(t_itm* x, const t_itm_notifymult* m)
{
    if (!m)
        return;
    if (m->mask & ITM_NOTIFYMULT_STATE)
        update_state(x, m->state);
    if (m->mask & ITM_NOTIFYMULT_TEMPO)
        apply_tempo(x, &m->tempo);
    if (m->mask & ITM_NOTIFYMULT_SEEK)
        itm_seek(x, m->seek_old, m->seek_new);
    if (m->mask & ITM_NOTIFYMULT_TIMESIG)
        apply_timesig(x, m->timesig);
}

}  // namespace

void itm_notify(t_itm* x, symbol*, symbol* msg, void* sender, void* data)
{
    // A source going away is let go on any thread: the timebase must never keep it.
    static symbol* s_willfree = gensym("willfree");
    static symbol* s_free = gensym("free");
    if (sender && sender == x->source && (msg == s_willfree || msg == s_free)) {
        clocksource_assign(x, nullptr);
        return;
    }
    // Sources may notify from any scheduler's thread; only this timebase's is heard.
    if (scheduler_get() != x->scheduler || !msg)
        return;
    static symbol* s_updatestate = gensym("updatestate");
    static symbol* s_tempo = gensym("tempo");
    static symbol* s_seek = gensym("seek");
    static symbol* s_timesig = gensym("timesigchanged");
    static symbol* s_mult = gensym("notifymult");
    if (msg == s_updatestate)
        update_state(x, data);
    else if (msg == s_tempo)
        apply_tempo(x, static_cast<const double*>(data));
    else if (msg == s_seek)
        apply_seek(x, static_cast<const double*>(data));
    else if (msg == s_timesig)
        apply_timesig(x, static_cast<const t_itm_timesig*>(data));
    else if (msg == s_mult)
        apply_mult(x, static_cast<const t_itm_notifymult*>(data));
}

}  // namespace kiv::time
