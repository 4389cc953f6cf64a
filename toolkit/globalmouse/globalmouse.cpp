// The one poller behind globalmouse_addlistener: made by the first registration, deleted with
// the last. A small kernel object of its own hears the "free" of every registered object, so a
// listener freed without unregistering is never called again.
#include "kiv/globalmouse.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/jtypes.h"
#include "kiv/juce_bridges.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

namespace kiv::toolkit {
namespace {

using kiv::objects::as_method;
using kiv::objects::method_as;

// Held by unique_ptr, so its address stays the same while the vector grows; the index keeps that
// address. The listener itself is not owned.
struct Record {
    object* listener;
};

// Hears the registered objects' notifications.
struct t_globalmouse_watch {
    object ob;
};

// The object's address serves as the key, so listeners are told apart by identity. The result is
// not a real symbol and must not be read as one.
symbol* key_of(object* x)
{
    return reinterpret_cast<symbol*>(x);
}

// The modifier keys and buttons held now.
struct Modifiers {
    long kernel = 0;
    bool button = false;
    bool operator==(const Modifiers&) const = default;

    static Modifiers now()
    {
        const juce::ModifierKeys mods = current_modifier_flags();
        return {kiv_modifiers_from_juce_modifier_keys(mods, 0), mods.isAnyMouseButtonDown()};
    }
};

class GlobalMouse : private juce::Timer {
public:
    // The records belong to records_, so the table is set to hold references only. Without a watch
    // class watch_ stays null: polling still works, but frees are not heard.
    GlobalMouse()
        : index_(hashtab_new(5))
    {
        hashtab_flags(index_, HASHTAB_FLAG_REFERENCE);
        kivclass* c = watch_class();
        watch_ = c ? static_cast<object*>(object_alloc(c)) : nullptr;
    }

    ~GlobalMouse() override
    {
        stopTimer();
        for (auto& r : records_)
            if (watch_)
                object_detach_byptr(watch_, r->listener);
        if (watch_)
            object_free(watch_);
        object_free(index_);
    }

    // Returns false for an object already registered, which keeps each listener to one record and
    // one call per poll.
    bool add(object* x)
    {
        void* found = nullptr;
        if (hashtab_lookup(index_, key_of(x), &found) == 0)
            return false;
        records_.push_back(std::make_unique<Record>(Record{x}));
        hashtab_store(index_, key_of(x), records_.back().get());
        if (watch_)
            object_attach_byptr_register(watch_, x, gensym("nobox"));
        return true;
    }

    // The record is looked up before its key is removed, as its address is what picks the entry to
    // erase. An unknown object changes nothing.
    void remove(object* x)
    {
        void* found = nullptr;
        if (hashtab_lookup(index_, key_of(x), &found) != 0)
            return;
        hashtab_chuckkey(index_, key_of(x));
        std::erase_if(records_, [&](const auto& r) { return r.get() == found; });
        if (watch_)
            object_detach_byptr(watch_, x);
    }

    bool empty() const { return records_.empty(); }
    int size() const { return static_cast<int>(records_.size()); }
    bool polling() const { return polling_ > 0; }

    // Stores the state it reports before calling anyone, so that the next timer tick compares
    // against it. The timer is started here, which means no tick comes before a first poll.
    // Listeners are called newest first, and those without a method for the selector are passed
    // over.
    void pollMouse()
    {
        if (records_.empty())
            return;
        last_position_ = position();
        last_modifiers_ = Modifiers::now();
        startTimer(20);
        symbol* selector = gensym(last_modifiers_.button ? "mousedrag" : "mousemove");
        const t_pt pt{last_position_.x, last_position_.y};
        const long flags = last_modifiers_.kernel;
        // A listener may unregister itself or others while it is called.
        std::vector<object*> targets;
        for (auto& r : records_)
            targets.push_back(r->listener);
        // This is a count, not a flag, because a listener that registers another one starts a poll
        // inside this one. The inner poll takes it from 2 back to 1, and the poller stays alive
        // for the outer loop.
        ++polling_;
        for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
            // Looked up again for each target, since an earlier call may have unregistered it and
            // its object may be gone.
            void* found = nullptr;
            if (hashtab_lookup(index_, key_of(*it), &found) != 0)
                continue;
            if (method m = zgetfn(*it, selector))
                method_as<void (*)(object*, void*, t_pt, long)>(m)(*it, nullptr, pt, flags);
        }
        --polling_;
    }

private:
    // May delete the poller: the last thing it does.
    void timerCallback() override;

    static juce::Point<float> position()
    {
        return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    }

    static kivclass* watch_class();

    bool changed() const { return position() != last_position_ || !(Modifiers::now() == last_modifiers_); }

    std::vector<std::unique_ptr<Record>> records_;
    juce::Point<float> last_position_{-1.0f, -1.0f};
    Modifiers last_modifiers_;
    t_hashtab* index_;
    object* watch_ = nullptr;
    int polling_ = 0;
};

// Deleted with the last listener, never at exit (after the kernel and the toolkit have gone).
GlobalMouse* s_poller = nullptr;

// Deletes the poller when no listener is left, unless it is calling listeners (it is deleted
// after the call).
void delete_poller_when_idle()
{
    if (s_poller && s_poller->empty() && !s_poller->polling()) {
        delete s_poller;
        s_poller = nullptr;
    }
}

// Listeners that left during the poll could not take the poller with them, so the check is made
// again once the calls are over. s_poller may be null afterwards.
void poll_now()
{
    if (!s_poller)
        return;
    s_poller->pollMouse();
    delete_poller_when_idle();
}

// Listeners hear nothing while position, modifiers and buttons stay the same between ticks.
void GlobalMouse::timerCallback()
{
    if (changed())
        poll_now();
}

void globalmouse_watch_notify(t_globalmouse_watch*, symbol*, symbol* msg, void* sender, void*)
{
    static symbol* const s_free = gensym("free");
    if (msg == s_free && sender)
        globalmouse_removelistener(static_cast<object*>(sender));
}

// Pollers come and go with their listeners, so a class registered by an earlier one is found and
// used again.
kivclass* GlobalMouse::watch_class()
{
    static symbol* const s_name = gensym("globalmouse_watch");
    if (kivclass* c = class_findbyname(gensym("nobox"), s_name))
        return c;
    kivclass* c = class_new(s_name->name, nullptr, nullptr, sizeof(t_globalmouse_watch), nullptr, 0);
    if (!c)
        return nullptr;
    class_addmethod(c, as_method(&globalmouse_watch_notify), "notify", atomtype_cant, 0);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return nullptr;
    }
    return c;
}

}  // namespace

bool globalmouse_exists()
{
    return s_poller != nullptr;
}

int globalmouse_count()
{
    return s_poller ? s_poller->size() : 0;
}

}  // namespace kiv::toolkit

// A new listener causes a poll at once, and that poll reports the current state to all listeners,
// not just the new one. Null and repeated registrations do nothing and also return 0.
extern "C" t_kiv_err globalmouse_addlistener(object* x)
{
    using namespace kiv::toolkit;
    if (!x)
        return 0;
    if (!s_poller)
        s_poller = new GlobalMouse();
    if (s_poller->add(x))
        poll_now();
    return 0;
}

// When called from inside a poll, the listener is dropped at once but the poller is kept until
// poll_now has finished with it.
extern "C" void globalmouse_removelistener(object* x)
{
    using namespace kiv::toolkit;
    if (!s_poller || !x)
        return;
    s_poller->remove(x);
    delete_poller_when_idle();
}
