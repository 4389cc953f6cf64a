// Error bar records: adding, reading, counting and clearing.
#include <cstring>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/jerrorbar.h"
#include "kiv/jnotify.h"
#include "kiv/jviews.h"
#include "kiv/linklist.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "kiv/systhread.h"
#include "classes/method_call.h"
#include "jpatcher/jpatcher_internal.h"
#include "objects/object_live.h"

namespace kiv::patcher {
namespace {

symbol* key(const char* name)
{
    return gensym(name);
}

// Gives null for a missing patcher, a missing list or an index out of range, so callers need to
// test only the result.
t_dictionary* record_at(t_jpatcher* p, t_atom_long index)
{
    if (!p || !p->obtrusive || index < 0 || index >= linklist_getsize(p->obtrusive))
        return nullptr;
    return static_cast<t_dictionary*>(linklist_getindex(p->obtrusive, index));
}

bool view_of(t_jpatcher* p, object* view)
{
    return p->views && linklist_objptr2index(p->views, view) >= 0;
}

// The patcher that owns the view: p or one above it.
t_jpatcher* owner_of_view(t_jpatcher* p, object* view)
{
    // The depth limit ends the climb even if the parent chain were to loop.
    for (int depth = 0; p && depth < 4096; ++depth, p = jpatcher_get_parentpatcher(p))
        if (view_of(p, view))
            return p;
    return nullptr;
}

// Where the error is listed, and the window view to raise (null: none).
struct Destination {
    t_jpatcher* patcher;
    object* raise;
};

// Chooses the list from the view found for p. With no view, or one whose owner is not found, the
// error stays with p and nothing is raised. With p's own view, the quiet flag decides whether it
// is raised.
Destination destination(t_jpatcher* p, char quiet)
{
    constexpr t_atom_long kWindowed = JPATCHER_GETVIEW_VISIBLE | JPATCHER_GETVIEW_FRAME | JPATCHER_GETVIEW_PARENT;
    object* view = jpatcher_getview(p, kWindowed);
    if (!view)
        return {p, nullptr};
    t_jpatcher* shown = owner_of_view(p, view);
    if (!shown)
        return {p, nullptr};
    if (shown == p)
        return {p, quiet ? nullptr : view};
    // Shown inside another patcher's window: listed there, raised whatever the quiet flag.
    return {shown, view};
}

// Tells the patcher's clients and its views, whose window frames show the bar.
void announce(t_jpatcher* p)
{
    notify(p, "obtrusiveerror");
    jpatcher_patchernotify(p, gensym("obtrusiveerror"));
}

// Compares the message text alone: the same text from another object or with another link still
// counts as listed.
bool listed(t_jpatcher* p, const char* message)
{
    for (t_atom_long i = 0, n = p->obtrusive ? linklist_getsize(p->obtrusive) : 0; i < n; ++i)
        if (jpatcher_match_msg_obstrusive_cb(record_at(p, i), message))
            return true;
    return false;
}

// The record holds its object and owner as references, so freeing the record leaves both alone and
// either may vanish first; live_entry does the check on reading. Optional entries are left out
// when null, and readers treat an absent key as no value.
t_dictionary* new_record(object* o, const char* message, object* owner, t_atom_long param, const char* linktext,
                         const char* hyperlink, symbol* dontshowid)
{
    t_dictionary* d = dictionary_new();
    if (!d)
        return nullptr;
    dictionary_appendobject_flags(d, key("object"), o, DICTIONARY_FLAG_REFERENCE);
    if (owner)
        dictionary_appendobject_flags(d, key("owner"), owner, DICTIONARY_FLAG_REFERENCE);
    dictionary_appendlong(d, key("param"), param);
    dictionary_appendstring(d, key("message"), message);
    if (linktext)
        dictionary_appendstring(d, key("linktext"), linktext);
    if (hyperlink)
        dictionary_appendstring(d, key("hyperlink"), hyperlink);
    if (dontshowid)
        dictionary_appendsym(d, key("dontshowid"), dontshowid);
    return d;
}

// Null stands alike for an absent entry, one that holds no object and an object that is no longer
// usable.
object* live_entry(t_dictionary* d, const char* name)
{
    // Read unconverted: the object may be gone, and nothing may look inside it before the
    // live check.
    atom a;
    if (dictionary_getatom_ext(d, key(name), 0, &a) != 0 || atom_gettype(&a) != atomtype_object)
        return nullptr;
    auto o = static_cast<object*>(atom_getobj(&a));
    return o && kiv::objects::live_object_usable(o) ? o : nullptr;
}

// Away from the main thread a report is queued for it: the list, the notification and the
// window are main-thread business. Texts travel as symbols, a missing one as 0.
enum { kObject, kMessage, kOwner, kParam, kLinktext, kHyperlink, kDontshowid, kQuiet, kArgs };

// Interning the text means the queued atom does not depend on the caller's buffer, which may be
// gone by the time the report runs.
void set_text(atom* a, const char* text)
{
    if (text)
        atom_setsym(a, gensym(text));
    else
        atom_setlong(a, 0);
}

// The reverse of set_text: the 0 written for a missing text is not a symbol and comes back as
// null.
const char* get_text(const atom* a)
{
    return atom_gettype(a) == atomtype_symbol ? atom_getsym(a)->name : nullptr;
}

// Unpacks the atoms in the order of the enum and calls the public function again, which this time
// runs on the main thread and does the listing. A new argument needs a slot in the enum, a write
// in queue_report and a read here.
void report_later(t_jpatcher* p, symbol*, short ac, atom* av)
{
    if (ac != kArgs)
        return;
    symbol* dontshowid = atom_gettype(av + kDontshowid) == atomtype_symbol ? atom_getsym(av + kDontshowid) : nullptr;
    jpatcher_error_obtrusive_owner_options(p, static_cast<object*>(atom_getobj(av + kObject)), get_text(av + kMessage),
                                           static_cast<object*>(atom_getobj(av + kOwner)), atom_getlong(av + kParam),
                                           get_text(av + kLinktext), get_text(av + kHyperlink), dontshowid,
                                           static_cast<char>(atom_getlong(av + kQuiet)));
}

void queue_report(t_jpatcher* p, object* o, const char* message, object* owner, t_atom_long param,
                  const char* linktext, const char* hyperlink, symbol* dontshowid, char quiet)
{
    atom av[kArgs];
    atom_setobj(av + kObject, o);
    set_text(av + kMessage, message);
    atom_setobj(av + kOwner, owner);
    atom_setlong(av + kParam, param);
    set_text(av + kLinktext, linktext);
    set_text(av + kHyperlink, hyperlink);
    if (dontshowid)
        atom_setsym(av + kDontshowid, dontshowid);
    else
        atom_setlong(av + kDontshowid, 0);
    atom_setlong(av + kQuiet, quiet);
    defer_low(p, kiv::objects::as_method(&report_later), nullptr, kArgs, av);
}

// Leaves *out as it was when the key is absent, so a default set by the caller survives.
void read_string(t_dictionary* d, const char* name, const char** out)
{
    const char* text = nullptr;
    if (out && dictionary_getstring(d, key(name), &text) == 0)
        *out = text;
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

using namespace kiv::patcher;

// Adds one record to the list of the patcher whose window shows p, then notifies and possibly
// raises that window. A call without a patcher or message does nothing, and one off the main
// thread is only queued, so its record is not yet listed on return.
void jpatcher_error_obtrusive_owner_options(t_jpatcher* p, object* o, const char* message, object* owner,
                                            t_atom_long param, const char* linktext, const char* hyperlink,
                                            symbol* dontshowid, char quiet)
{
    if (!p || !message)
        return;
    if (!systhread_ismainthread()) {
        queue_report(p, o, message, owner, param, linktext, hyperlink, dontshowid, quiet);
        return;
    }
    // The destination comes before the duplicate check, because the list to search is that of the
    // patcher which will show the error, not necessarily p's.
    const Destination to = destination(p, quiet);
    t_jpatcher* at = to.patcher;
    // A repeat ends here: no second record, no notification and no window raised.
    if (listed(at, message))
        return;
    // The list is made with the first error, which is why other functions here accept a null one.
    if (!at->obtrusive && !(at->obtrusive = linklist_new()))
        return;
    t_dictionary* d = new_record(o, message, owner, param, linktext, hyperlink, dontshowid);
    if (!d)
        return;
    linklist_append(at->obtrusive, d);
    announce(at);
    // Raised last, when the record is already listed and announced.
    if (to.raise)
        object_method(to.raise, gensym("vis"));
}

void jpatcher_error_obtrusive_owner(t_jpatcher* p, object* o, const char* message, object* owner, t_atom_long param,
                                    const char* linktext, const char* hyperlink, symbol* dontshowid)
{
    jpatcher_error_obtrusive_owner_options(p, o, message, owner, param, linktext, hyperlink, dontshowid, 0);
}

t_atom_long jpatcher_obtrusiveerror_count(t_jpatcher* p)
{
    return p && p->obtrusive ? linklist_getsize(p->obtrusive) : 0;
}

// Returns -1 and touches no output when there is no such record. Otherwise o and message are reset
// first, while the other outputs keep their old values where the record has no entry, so callers
// should preset them. Owner and param are filled only when o is asked for too.
t_kiv_err jpatcher_get_obtrusiveerror(t_jpatcher* p, t_atom_long index, object** o, const char** message,
                                      object** owner, t_atom_long* param, const char** linktext,
                                      const char** hyperlink, symbol** dontshowid)
{
    t_dictionary* d = record_at(p, index);
    if (!d)
        return -1;
    if (o)
        *o = nullptr;
    if (message)
        *message = nullptr;
    if (o) {
        *o = live_entry(d, "object");
        if (owner)
            if (object* who = live_entry(d, "owner"))
                *owner = who;
        if (param)
            dictionary_getlong(d, key("param"), param);
    }
    read_string(d, "message", message);
    read_string(d, "linktext", linktext);
    read_string(d, "hyperlink", hyperlink);
    if (dontshowid)
        dictionary_getsym(d, key("dontshowid"), dontshowid);
    return 0;
}

// Removes one record and tells its owner, passing the param given when the error was reported. An
// index out of range removes nothing, but the change is announced all the same.
void* jpatcher_clear_obtrusiveerror(t_jpatcher* p, t_atom_long index)
{
    if (!p)
        return nullptr;
    if (t_dictionary* d = record_at(p, index)) {
        // Out of the list before the owner hears of it: the owner may report again.
        linklist_chuckindex(p->obtrusive, index);
        if (object* owner = live_entry(d, "owner")) {
            t_atom_long param = 0;
            dictionary_getlong(d, key("param"), &param);
            object_method(owner, gensym("errordismissed"), reinterpret_cast<void*>(param));
        }
        // Freed only after the owner and param have been read from it.
        object_free(d);
    }
    announce(p);
    return nullptr;
}

// Clears the first match only and returns 0, or -1 when none matches. Returning at once also keeps
// the loop from going on with a count that the removal has made stale.
t_kiv_err jpatcher_clear_obtrusiveerror_matching_dontshowid(t_jpatcher* p, symbol* dontshowid)
{
    for (t_atom_long i = 0, n = jpatcher_obtrusiveerror_count(p); i < n; ++i) {
        if (jpatcher_match_dontshowid_obstrusive_cb(record_at(p, i), dontshowid)) {
            jpatcher_clear_obtrusiveerror(p, i);
            return 0;
        }
    }
    return -1;
}

t_atom_long jpatcher_match_msg_obstrusive_cb(t_dictionary* record, const char* text)
{
    const char* message = nullptr;
    return record && text && dictionary_getstring(record, key("message"), &message) == 0 && message &&
                   std::strcmp(message, text) == 0
               ? 1
               : 0;
}

t_atom_long jpatcher_match_dontshowid_obstrusive_cb(t_dictionary* record, symbol* id)
{
    symbol* held = nullptr;
    // Symbols are interned, so comparing pointers is enough here, whereas messages are compared as
    // text. A null id matches nothing, not even a record without an id.
    return record && id && dictionary_getsym(record, key("dontshowid"), &held) == 0 && held == id ? 1 : 0;
}

}
