// How deep the patchers of a text nest: the text's own stack of open patchers, a limit on it
// (the lines of the patchers past it are skipped), and "pop" lines that have no patcher of the
// text to finish.
#include <atomic>
#include <string_view>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "legacytext/legacytext_internal.h"

namespace kiv::patcher::legacy {
namespace {

const char* text_name(const ReadingText& r)
{
    return r.m_name && *r.m_name ? r.m_name : "older text";
}

// The receivers of a text's lines, in the order of ReadingText::m_skippers.
enum Receiver : std::size_t { kMaker, kPatcher, kScript, kThisPatcher };

symbol* receiver_symbol(std::size_t role)
{
    static symbol* const names[ReadingText::kSkippedReceivers] = {gensym("#N"), gensym("#P"), gensym("#X"),
                                                                  gensym("#Q")};
    return names[role];
}

std::atomic_ref<void*> binding_of(std::size_t role)
{
    return std::atomic_ref<void*>(receiver_symbol(role)->binding);
}

// Takes the lines sent to one receiver while refused patchers go by. The maker's skipper counts
// the patchers they open ("#N vpatcher"), the patcher's skipper their "#P pop"s; every other
// line does nothing.
struct Skipper {
    object ob;
    ReadingText* reading;
    std::size_t role;
};

// Once the last refused patcher is finished, the lines go to the innermost patcher the text has
// open again, and the other receivers get back what they were bound to.
void stop_skipping(ReadingText& r)
{
    r.m_refused = 0;
    for (std::size_t role = 0; role < ReadingText::kSkippedReceivers; ++role) {
        if (!r.m_skippers[role] || binding_of(role).load(std::memory_order_acquire) != r.m_skippers[role])
            continue;
        void* const back = role == kPatcher ? (r.m_open.empty() ? nullptr : r.m_open.back()) : r.m_bound_before[role];
        binding_of(role).store(back, std::memory_order_release);
    }
}

void* skipper_pop(Skipper* x, t_atom_long)
{
    ReadingText& r = *x->reading;
    if (x->role == kPatcher && r.m_refused > 0 && --r.m_refused == 0)
        stop_skipping(r);
    return nullptr;
}

void* skipper_anything(Skipper*, symbol*, t_atom_long, atom*)
{
    return nullptr;
}

// The kernel calls the methods of whatever "#N" names as constructors, without the object: the
// maker's skipper is found through its binding.
void* maker_skipper_vpatcher(symbol*, t_atom_long, atom*)
{
    auto* x = static_cast<Skipper*>(binding_of(kMaker).load(std::memory_order_acquire));
    if (x && x->reading->m_refused > 0)
        ++x->reading->m_refused;
    return nullptr;
}

void* maker_skipper_anything(symbol*, t_atom_long, atom*)
{
    return nullptr;
}

kivclass* make_skipper_class(const char* name, method pop_or_vpatcher, const char* selector, method anything)
{
    kivclass* k = class_new(name, nullptr, nullptr, sizeof(Skipper), nullptr, 0);
    if (!k)
        return k;
    const short types = selector == std::string_view("pop") ? atomtype_long_or_zero : atomtype_gimme;
    class_addmethod(k, pop_or_vpatcher, selector, types, 0);
    class_addmethod(k, anything, "anything", atomtype_gimme, 0);
    if (class_register(gensym("nobox"), k) != 0) {
        class_free(k);
        k = nullptr;
    }
    return k;
}

kivclass* skipper_class(std::size_t role)
{
    using kiv::objects::as_method;
    static kivclass* const lines =
        make_skipper_class("legacyskipper", as_method(&skipper_pop), "pop", as_method(&skipper_anything));
    static kivclass* const maker = make_skipper_class("legacymakerskipper", as_method(&maker_skipper_vpatcher),
                                                      "vpatcher", as_method(&maker_skipper_anything));
    return role == kMaker ? maker : lines;
}

// The first refused patcher of the text: one error, and its skippers made.
void make_skippers(ReadingText& r)
{
    error("%s: patchers nested too deeply (more than %d levels): the deeper ones are left out", text_name(r),
          static_cast<int>(kMaxOpenPatchers));
    for (std::size_t role = 0; role < ReadingText::kSkippedReceivers; ++role) {
        kivclass* c = skipper_class(role);
        auto* x = c ? static_cast<Skipper*>(object_alloc(c)) : nullptr;
        if (!x)
            continue;
        x->reading = &r;
        x->role = role;
        r.m_skippers[role] = &x->ob;
    }
}

void start_skipping(ReadingText& r)
{
    if (!r.m_skippers[kPatcher])
        make_skippers(r);
    r.m_refused = 1;
    for (std::size_t role = 0; role < ReadingText::kSkippedReceivers; ++role) {
        if (!r.m_skippers[role])
            continue;
        r.m_bound_before[role] = binding_of(role).load(std::memory_order_acquire);
        binding_of(role).store(r.m_skippers[role], std::memory_order_release);
    }
}

}  // namespace

bool may_open_patcher()
{
    ReadingText* r = reading_text();
    if (!r || (r->m_refused == 0 && r->m_open.size() < kMaxOpenPatchers))
        return true;
    if (r->m_refused > 0)
        ++r->m_refused;
    else
        start_skipping(*r);
    return false;
}

void opened_patcher(t_jpatcher* p)
{
    if (ReadingText* r = reading_text(); r && p)
        r->m_open.push_back(p);
}

bool may_pop_patcher(t_jpatcher* p)
{
    ReadingText* r = reading_text();
    if (!r || r->m_closing)
        return true;
    if (!r->m_open.empty() && r->m_open.back() == p) {
        r->m_open.pop_back();
        return true;
    }
    error("%s: \"pop\" with no patcher of the text open is ignored", text_name(*r));
    return false;
}

std::vector<t_jpatcher*> patchers_left_open()
{
    ReadingText* r = reading_text();
    if (!r)
        return {};
    stop_skipping(*r);
    std::vector<t_jpatcher*> left(r->m_open.rbegin(), r->m_open.rend());
    r->m_open.clear();
    return left;
}

void release_skippers(ReadingText& r)
{
    stop_skipping(r);
    for (object*& x : r.m_skippers) {
        if (x)
            object_free(x);
        x = nullptr;
    }
}

}  // namespace kiv::patcher::legacy
