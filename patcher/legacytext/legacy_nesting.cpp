// How deep the patchers of a text nest: the text's own stack of open patchers, a limit on it,
// and "pop" lines that have no patcher of the text to finish.
#include <atomic>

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

void bind_open_patcher(void* p)
{
    std::atomic_ref<void*>(gensym("#P")->binding).store(p, std::memory_order_release);
}

// The "pop" of a refused patcher: once the last of them is finished, the lines go to the
// innermost patcher the text has open again.
void* skipper_pop(object*, t_atom_long)
{
    ReadingText* r = reading_text();
    if (r && r->m_refused > 0 && --r->m_refused == 0)
        bind_open_patcher(r->m_open.empty() ? nullptr : r->m_open.back());
    return nullptr;
}

void* skipper_anything(object*, symbol*, t_atom_long, atom*)
{
    return nullptr;
}

// Bound to "#P" while the lines of refused patchers go by: every message is taken and does nothing.
kivclass* skipper_class()
{
    static kivclass* const c = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new("legacyskipper", nullptr, nullptr, sizeof(object), nullptr, 0);
        if (!k)
            return k;
        class_addmethod(k, as_method(&skipper_pop), "pop", atomtype_long_or_zero, 0);
        class_addmethod(k, as_method(&skipper_anything), "anything", atomtype_gimme, 0);
        if (class_register(gensym("nobox"), k) != 0) {
            class_free(k);
            k = nullptr;
        }
        return k;
    }();
    return c;
}

}  // namespace

bool may_open_patcher()
{
    ReadingText* r = reading_text();
    if (!r || (r->m_refused == 0 && r->m_open.size() < kMaxOpenPatchers))
        return true;
    if (r->m_refused++ > 0)
        return false;
    if (!r->m_skipper) {
        kivclass* c = skipper_class();
        r->m_skipper = c ? static_cast<object*>(object_alloc(c)) : nullptr;
        error("%s: patchers nested too deeply (more than %d levels): the deeper ones are left out", text_name(*r),
              static_cast<int>(kMaxOpenPatchers));
    }
    bind_open_patcher(r->m_skipper);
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
    std::vector<t_jpatcher*> left(r->m_open.rbegin(), r->m_open.rend());
    r->m_open.clear();
    r->m_refused = 0;
    return left;
}

}  // namespace kiv::patcher::legacy
