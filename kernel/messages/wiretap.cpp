// Watchpoints on patch cords: ids 1 to 1000, the connection they monitor, what they record.
#include "kiv/wiretap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/errorsub.h"
#include "kiv/outlet.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "messages/msg_debug_hooks.h"
#include "messages/wiretap_history.h"
#include "objects/app_interfaces.h"

namespace kiv::objects {
namespace {

// Puts numbered monitors on connections, keeps what passes through them and can print it.
// wiretap_new builds the object, takes an id and hands the object to outlet_addmonitor;
// wiretap_monitor then counts each message and stores it under recorded_lock while tracing is on.
// The exported readers of that state take the same lock through with_recorded. The table of ids
// has a lock of its own, whereas the list of watchpoints has none and belongs to the main thread.
// Freeing the last watchpoint turns tracing off.
constexpr t_atom_long kMaxIds = 1000;
constexpr long kNotUserSettable = 512;
constexpr t_atom_long kHistoryCapacity = 2048;
constexpr long kWatchpointPostKind = 4;
constexpr long kWatchpointPostFlags = 7;

// ob must stay the first member, because object pointers and t_wiretap pointers are cast into each
// other. No constructor runs on memory from object_alloc, so the mutex, vector and history are
// held by pointer, built in wiretap_new and deleted in wiretap_free_imp.
struct t_wiretap {
    object ob;
    symbol* sourceclass;
    object* patcher;
    object* source;
    object* destination;
    object* cord;
    void* outlet;
    t_atom_long id;
    void* inlet;  // the connection key
    t_atom_long flags;
    symbol* name;
    // Recorded on the sending thread, read on the main thread: guarded by recorded_lock.
    std::mutex* recorded_lock;
    std::vector<atom>* lastmessage;
    t_atom_long count;
    WiretapHistory* history;
    // Governs the history alone; the count and the last message are kept either way.
    t_atom_long recording;
};

std::mutex& ids_lock()
{
    static std::mutex m;
    return m;
}

// Indexed by the id itself. Slot 0 is not handed out, since 0 means that no id was free.
std::array<bool, kMaxIds + 1>& used_ids()
{
    static std::array<bool, kMaxIds + 1> ids{};
    return ids;
}

// Every watchpoint, in id order (main thread).
std::vector<t_wiretap*>& all_taps()
{
    static std::vector<t_wiretap*> taps;
    return taps;
}

void (*s_listchanged)(void) = nullptr;
// Atomic because tap_changed reads it on the sending thread while another thread may be setting
// it.
std::atomic<void (*)(object*)> s_changed{nullptr};

// Grants the wanted id when it is in range and free, else the lowest free one, or 0 when all are
// taken. With 1, 2 and 3 in use, asking for 2 gives 4. The caller holds ids_lock, since the test
// and the marking must not be split.
t_atom_long take_id(t_atom_long wanted)
{
    auto& ids = used_ids();
    if (wanted >= 1 && wanted <= kMaxIds && !ids[static_cast<size_t>(wanted)]) {
        ids[static_cast<size_t>(wanted)] = true;
        return wanted;
    }
    for (t_atom_long i = 1; i <= kMaxIds; ++i)
        if (!ids[static_cast<size_t>(i)]) {
            ids[static_cast<size_t>(i)] = true;
            return i;
        }
    return 0;
}

kivclass* s_wiretap_class = nullptr;

// Returns null for objects of another class and before the class exists. The exported functions
// rely on this to accept any object.
t_wiretap* as_tap(object* x)
{
    return x && s_wiretap_class && object_classname(x) == gensym("wiretap") ? reinterpret_cast<t_wiretap*>(x)
                                                                             : nullptr;
}

symbol* monitor_key()
{
    return gensym("monitor");
}

void list_changed()
{
    if (s_listchanged)
        s_listchanged();
}

void tap_changed(t_wiretap* x)
{
    if (auto fn = s_changed.load())
        fn(&x->ob);
}

void wiretap_free_imp(t_wiretap* x)
{
    {
        std::lock_guard<std::mutex> guard(ids_lock());
        // A watchpoint that got no id carries 0, which has no slot to give back.
        if (x->id >= 1 && x->id <= kMaxIds)
            used_ids()[static_cast<size_t>(x->id)] = false;
    }
    auto& taps = all_taps();
    taps.erase(std::remove(taps.begin(), taps.end(), x), taps.end());
    if (x->name)
        object_unregister(x);
    {
        std::lock_guard<std::mutex> guard(*x->recorded_lock);
        delete x->lastmessage;
        x->lastmessage = nullptr;
        delete x->history;
        x->history = nullptr;
    }
    // The mutex can go only after the block above has ended, because the guard unlocks it there.
    delete x->recorded_lock;
    x->recorded_lock = nullptr;
    list_changed();
    if (taps.empty() && g_msg_debug_tracing.load()) {
        msg_debug_settracing(0);
        kivcore_wiretap_redraw();
    }
}

bool is_numeric(const atom* a)
{
    return atom_gettype(a) == atomtype_long || atom_gettype(a) == atomtype_float;
}

// The argument text of a posted message: a registered dictionary's text for "dictionary name".
std::string argument_text(symbol* s, t_atom_long ac, atom* av)
{
    if (ac <= 0 || !av)
        return {};
    if (s == gensym("dictionary") && ac == 1 && atom_gettype(av) == atomtype_symbol) {
        // The retain holds the dictionary while its text is copied, and the release follows
        // whether or not that worked. A name that is not registered falls through to the plain
        // text of the atom.
        if (t_dictionary* d = dictobj_findregistered_retain(atom_getsym(av))) {
            char* text = nullptr;
            std::string out;
            if (dictionary_stringify(d, &text) == 0 && text)
                out = text;
            sysmem_freeptr(text);
            dictobj_release(d);
            return out;
        }
    }
    return wiretap_atoms_text(std::vector<atom>(av, av + ac));
}

void wiretap_post(t_wiretap* x, const char* selector, symbol* s, t_atom_long ac, atom* av)
{
    const std::string args = argument_text(s, ac, av);
    symbol* destclass = x->destination ? object_classname(x->destination) : gensym("");
    const char* to = str_tr("to");
    // For an int 5 sent to an object of class dial the line reads "(to dial)  5". The two spaces
    // are there because wiretap_monitor passes an empty selector for bare numbers.
    std::string line = std::string("(") + to + " " + (destclass ? destclass->name : "") + ") " + selector + " " + args;
    object_poststring(&x->ob, kWatchpointPostKind, kWatchpointPostFlags, line.c_str());
}

// One message through the connection; recorded only while messages are traced.
void wiretap_monitor(t_wiretap* x, symbol* s, t_atom_long ac, atom* av)
{
    if (!g_msg_debug_tracing.load())
        return;
    if (ac < 0 || !av)
        ac = 0;
    std::vector<atom> message;
    const char* selector = s ? s->name : "";
    // Chooses what is stored. A bang becomes its own symbol without arguments; an int, a float or
    // a list that starts with a number is stored as bare values; other messages start with their
    // selector. So int 5 is kept as 5, and set 5 as set followed by 5.
    if (s == gensym("bang")) {
        message.resize(1);
        atom_setsym(message.data(), s);
        ac = 0;
    } else if (s == gensym("int") || s == gensym("float")) {
        selector = "";
    } else if ((s == gensym("list") || !s || s == gensym("")) && ac > 0 && is_numeric(av)) {
        selector = "";
    } else {
        message.resize(1);
        atom_setsym(message.data(), s ? s : gensym(""));
    }
    if (ac > 0)
        message.insert(message.end(), av, av + ac);
    t_atom_long flags = 0;
    {
        std::lock_guard<std::mutex> guard(*x->recorded_lock);
        ++x->count;
        if (x->recording && x->history)
            for (const atom& a : message)
                x->history->add(a);
        // The move comes after the history loop, which still reads the message.
        if (x->lastmessage)
            *x->lastmessage = std::move(message);
        // Copied under the lock because set_flags may change the flags on another thread.
        flags = x->flags;
    }
    // These calls stay outside the lock. A listener that reads lastmessage in response takes the
    // same mutex, which is not recursive.
    object_attr_touch(x, gensym("lastmessage"));
    tap_changed(x);
    if (flags & WIRETAP_PRINT)
        wiretap_post(x, selector, s, ac, av);
}

// The source object and the id: the console shows the posts of a watchpoint with its source
// object as referent and the id as the row's badge.
void wiretap_info(t_wiretap* x, object** source, t_ptr_int* number)
{
    if (source)
        *source = x->source;
    if (number)
        *number = x->id;
}

t_kiv_err get_lastmessage(t_wiretap* x, void*, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    std::lock_guard<std::mutex> guard(*x->recorded_lock);
    const t_atom_long n = x->lastmessage ? static_cast<t_atom_long>(x->lastmessage->size()) : 0;
    // With no buffer given, memory is allocated and passes to the caller; with one given, at most
    // *ac atoms are filled in. Three stored atoms and room for two give two. An empty message or a
    // failed allocation yields a count of 0, which also skips the copy below.
    if (!*ac || !*av) {
        *av = n ? reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(atom))) : nullptr;
        *ac = *av ? n : 0;
    } else {
        *ac = std::min(*ac, n);
    }
    if (*ac)
        std::memcpy(*av, x->lastmessage->data(), static_cast<size_t>(*ac) * sizeof(atom));
    return 0;
}

// Accepts a write and discards it, so that lastmessage changes only through monitored messages.
t_kiv_err ignore_set(t_wiretap*, void*, t_atom_long, atom*)
{
    return 0;
}

t_kiv_err set_flags(t_wiretap* x, void*, t_atom_long ac, atom* av)
{
    if (ac <= 0 || !av)
        return 0;
    const t_atom_long flags = atom_getlong(av);
    // Uses the same connection and key as wiretap_new, so the outlet is told of the new flags
    // before they are stored here. wiretap_remove later passes the stored value.
    outlet_addmonitor(x->outlet, x, x->inlet, monitor_key(), static_cast<t_atom_ulong>(flags));
    {
        std::lock_guard<std::mutex> guard(*x->recorded_lock);
        x->flags = flags;
    }
    tap_changed(x);
    return 0;
}

void make_class()
{
    // The pointer is set only after registration, so a failed class_new is tried again at the next
    // call.
    if (s_wiretap_class)
        return;
    kivclass* c = class_new("wiretap", nullptr, as_method(&wiretap_free_imp), sizeof(t_wiretap), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&wiretap_monitor), "monitor", atomtype_cant, 0);
    class_addmethod(c, as_method(&wiretap_remove), "remove", atomtype_cant, 0);
    class_addmethod(c, as_method(&wiretap_info), "info", atomtype_cant, 0);
    class_addattr(c, attribute_new("lastmessage", gensym("atom"), kNotUserSettable, as_method(&get_lastmessage),
                                   as_method(&ignore_set)));
    class_addattr(c, attr_offset_new("id", gensym("long"), kNotUserSettable, nullptr, nullptr,
                                     offsetof(t_wiretap, id)));
    class_addattr(c, attr_offset_new("flags", gensym("long"), kNotUserSettable, nullptr, as_method(&set_flags),
                                     offsetof(t_wiretap, flags)));
    class_register(gensym("nobox"), c);
    s_wiretap_class = c;
}

// Runs fn on the watchpoint's recorded state under its lock.
template <class R, class F>
R with_recorded(object* o, R none, F fn)
{
    // Anything that is not a watchpoint yields the fallback value. fn runs with the lock held, so
    // it must not call code that takes recorded_lock again.
    t_wiretap* x = as_tap(o);
    if (!x || !x->recorded_lock)
        return none;
    std::lock_guard<std::mutex> guard(*x->recorded_lock);
    return fn(x);
}

// The size includes the closing zero. The caller owns the result, which is null when the
// allocation fails.
char* text_copy(const std::string& text)
{
    auto* out = static_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(text.size() + 1)));
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

}  // namespace
}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT object* wiretap_new(void* outlet, object* source, object* destination, void* inlet, object* patcher,
                               object* cord, t_atom_long id, t_atom_long flags)
{
    make_class();
    auto* x = s_wiretap_class ? static_cast<t_wiretap*>(object_alloc(s_wiretap_class)) : nullptr;
    if (!x)
        return nullptr;
    x->sourceclass = source ? object_classname(source) : gensym("");
    x->outlet = outlet;
    x->source = source;
    x->destination = destination;
    x->inlet = inlet;
    x->patcher = patcher;
    x->cord = cord;
    // The recorded state has to be complete before outlet_addmonitor below, because messages may
    // arrive on another thread from then on.
    x->recorded_lock = new std::mutex;
    x->lastmessage = new std::vector<atom>;
    x->history = new WiretapHistory(kHistoryCapacity);
    x->recording = 1;
    {
        std::lock_guard<std::mutex> guard(ids_lock());
        x->id = take_id(id);
    }
    x->flags = flags;
    outlet_addmonitor(outlet, x, inlet, monitor_key(), static_cast<t_atom_ulong>(flags));
    x->name = object_register_unique(gensym("nobox"), symbol_unique(), x);
    auto& taps = all_taps();
    // Keeps the list sorted by id, as wiretap_nth expects: a new 2 lands between 1 and 4.
    taps.insert(std::upper_bound(taps.begin(), taps.end(), x,
                                 [](const t_wiretap* a, const t_wiretap* b) { return a->id < b->id; }),
                x);
    list_changed();
    return &x->ob;
}

// Takes the monitor off the connection, using the keys it was added with. The id is given back
// later, in wiretap_free_imp.
KIV_EXPORT void wiretap_remove(object* o)
{
    if (t_wiretap* x = as_tap(o))
        outlet_removemonitor(x->outlet, x->inlet, monitor_key(), static_cast<t_atom_ulong>(x->flags));
}

KIV_EXPORT t_atom_long wiretap_tracing(void)
{
    return g_msg_debug_tracing.load() ? 1 : 0;
}

KIV_EXPORT t_atom_long wiretap_count(void)
{
    return static_cast<t_atom_long>(all_taps().size());
}

// The index is a position in id order and not an id. With watchpoints 2 and 5, index 1 gives
// number 5, and an index out of range gives null.
KIV_EXPORT object* wiretap_nth(t_atom_long index)
{
    const auto& taps = all_taps();
    return index >= 0 && index < static_cast<t_atom_long>(taps.size()) ? &taps[static_cast<size_t>(index)]->ob
                                                                         : nullptr;
}

KIV_EXPORT void wiretap_setlistchanged(void (*fn)(void))
{
    s_listchanged = fn;
}

KIV_EXPORT void wiretap_setchanged(void (*fn)(object*))
{
    s_changed.store(fn);
}

KIV_EXPORT symbol* wiretap_sourceclass(object* o)
{
    t_wiretap* x = as_tap(o);
    return x ? x->sourceclass : gensym("");
}

KIV_EXPORT object* wiretap_patcher(object* o)
{
    t_wiretap* x = as_tap(o);
    return x ? x->patcher : nullptr;
}

KIV_EXPORT object* wiretap_cord(object* o)
{
    t_wiretap* x = as_tap(o);
    return x ? x->cord : nullptr;
}

KIV_EXPORT t_atom_long wiretap_messagecount(object* o)
{
    return with_recorded(o, t_atom_long(0), [](t_wiretap* x) { return x->count; });
}

KIV_EXPORT void wiretap_resetcount(object* o)
{
    // Only the counter restarts; the history and the last message stay. The cast matches the type
    // of the fallback 0.
    with_recorded(o, 0, [](t_wiretap* x) { return static_cast<int>(x->count = 0); });
}

KIV_EXPORT t_atom_long wiretap_historyrecording(object* o)
{
    return with_recorded(o, t_atom_long(0), [](t_wiretap* x) { return x->recording; });
}

KIV_EXPORT void wiretap_sethistoryrecording(object* o, t_atom_long on)
{
    // Any nonzero value is stored as 1. Switching off stops new entries but keeps those already
    // recorded.
    with_recorded(o, 0, [on](t_wiretap* x) { return static_cast<int>(x->recording = on ? 1 : 0); });
}

KIV_EXPORT t_atom_long wiretap_historycount(object* o)
{
    return with_recorded(o, t_atom_long(0), [](t_wiretap* x) { return x->history ? x->history->count() : 0; });
}

KIV_EXPORT void wiretap_clearhistory(object* o)
{
    with_recorded(o, 0, [](t_wiretap* x) {
        if (x->history)
            x->history->clear();
        return 0;
    });
}

KIV_EXPORT char* wiretap_historytext(object* o)
{
    // The atoms are copied out under the lock and turned into text after it is released, so a
    // sending thread does not wait for the formatting.
    const auto atoms = with_recorded(o, std::vector<atom>{}, [](t_wiretap* x) {
        return x->history ? x->history->oldest_first() : std::vector<atom>{};
    });
    return text_copy(wiretap_atoms_text(atoms));
}

KIV_EXPORT char* wiretap_recenttext(object* o)
{
    constexpr size_t kMaxRecentText = 256;
    const auto atoms = with_recorded(o, std::vector<atom>{}, [](t_wiretap* x) {
        return x->history ? x->history->before_newest(3) : std::vector<atom>{};
    });
    std::string text = wiretap_atoms_text(atoms);
    // Limits the text to 256 bytes, to which text_copy adds the closing zero.
    if (text.size() > kMaxRecentText)
        text.resize(kMaxRecentText);
    return text_copy(text);
}

// Turns flags into a position in the list of actions. wiretap_action_flags goes the other way, so
// flags 5 give index 4 and index 4 gives 5 again.
KIV_EXPORT t_atom_long wiretap_action_index(t_atom_long flags)
{
    switch (flags) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 3;
    case 5:
        return 4;
    default:
        return 0;  // 0, 4 (print without watch records nothing) and above 5 show "none"
    }
}

// An index outside 0 to 4 gives 0, the same as "none". The table must stay in step with the switch
// in wiretap_action_index.
KIV_EXPORT t_atom_long wiretap_action_flags(t_atom_long index)
{
    static constexpr t_atom_long kFlags[] = {0, 1, 2, 3, 5};
    return index >= 0 && index < 5 ? kFlags[index] : 0;
}

}  // extern "C"
