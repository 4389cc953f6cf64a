// The box text into the text field, and the text field's justification.
#include <string>

#include "box/jbox_internal.h"
#include "boxgeometry/boxgeometry_internal.h"
#include "kiv/atombuf.h"
#include "kiv/attr.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systhread.h"

namespace kiv::patcher {
namespace {

// Turns a box's atom buffer into characters and puts them in its text field. The three update
// calls differ only in the lock they ask for; each converts into a fresh handle, copies the
// characters out and ends in jbox_settext. Justification is kept on the box and also written to
// the field when there is one.
constexpr long kObjectBoxText = 3;

// The text buffer as text, converted as its box kind asks; empty on failure.
void buffer_text(t_jbox* b, t_handle handle, long* size)
{
    const short failed = atombuf_totext_flags(static_cast<atombuf*>(b->b_binbuf), handle, size,
                                              b->b_newobj ? kObjectBoxText : 0);
    if (failed)
        *size = 0;
}

// lock 0: no lock; with a mutex: under it; else inside the timer critical region of the box's
// scheduler.
void update_textfield(t_jbox* b, t_atom_long lock, t_systhread_mutex mutex)
{
    if (!b || !b->b_binbuf)
        return;
    t_handle handle = sysmem_newhandle(0);
    if (!handle)
        return;
    long size = 0;
    if (!lock) {
        buffer_text(b, handle, &size);
    } else if (mutex) {
        // The lock covers only the reading of the buffer; the field is set after it is released,
        // so no redraw runs under it.
        systhread_mutex_lock(mutex);
        buffer_text(b, handle, &size);
        systhread_mutex_unlock(mutex);
    } else {
        t_critical region = scheduler_get_timer_critical(scheduler_fromobject(b));
        critical_enter(region);
        buffer_text(b, handle, &size);
        critical_exit(region);
    }
    // Exactly size bytes are copied, and c_str supplies the ending zero; with size 0 the handle is
    // not read.
    std::string text(size > 0 ? *handle : "", static_cast<size_t>(size));
    sysmem_freehandle(handle);
    jbox_settext(b, text.c_str());
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

void jbox_settext(t_jbox* b, const char* text)
{
    if (!b || !b->b_textfield)
        return;
    if (auto set = jbox_textlayout()->settext)
        set(b->b_textfield, text ? text : "");
    if (b->b_useimagebuffer)
        jbox_redraw(b);
}

void jbox_updatetextfield(t_jbox* b)
{
    kiv::patcher::update_textfield(b, 0, nullptr);
}

void jbox_updatetextfield_lockmutex(t_jbox* b, void* mutex)
{
    // A null mutex does not mean no lock: it falls through to the scheduler's critical region.
    kiv::patcher::update_textfield(b, 1, static_cast<t_systhread_mutex>(mutex));
}

void jbox_updatetextfield_safe(t_jbox* b, t_atom_long lock)
{
    kiv::patcher::update_textfield(b, lock, nullptr);
}

void jbox_settextjustification(t_jbox* b, t_atom_long justification)
{
    if (!b)
        return;
    // Values other than 1 and 2 become 0, which keeps the stored value a valid index into
    // kLowBits.
    b->b_textjustification = static_cast<char>(justification == 2 ? 2 : justification == 1 ? 1 : 0);
    if (!b->b_textfield)
        return;
    // The field keeps its choice in the low three bits, and the higher bits must survive: a field
    // value of 9 with justification 2 becomes 8 | 2 = 10.
    static const t_atom_long kLowBits[3] = {1, 4, 2};
    const t_atom_long bits = object_attr_getlong(b->b_textfield, gensym("justification"));
    object_attr_setlong(b->b_textfield, gensym("justification"),
                        (bits & ~static_cast<t_atom_long>(7)) | kLowBits[static_cast<int>(b->b_textjustification)]);
    if (b->b_editactive)
        object_method(b->b_textfield, gensym("textchanged"));
}

}
