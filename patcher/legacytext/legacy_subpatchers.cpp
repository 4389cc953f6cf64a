// Subpatchers of the older text form: "#N vpatcher ... #P pop" inside a patcher, followed by
// the "#P newex ... p NAME" line of the box that holds it.
#include "kiv/jaccess.h"
#include "kiv/jlegacysubpatcher.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "legacytext/legacytext_internal.h"
#include "objects/object_live.h"

namespace kiv::patcher::legacy {

// Texts are read on the main thread; a thread of its own sees no offers.
struct Offers {
    static ReadingText*& current()
    {
        thread_local ReadingText* reading = nullptr;
        return reading;
    }

    // Withdraws the open offer; a subpatcher that no box took is reported and freed.
    static void drop(ReadingText& r)
    {
        t_jpatcher* sub = r.m_sub;
        r.m_parent = nullptr;
        r.m_sub = nullptr;
        if (!sub || !kiv::objects::live_object_usable(sub) || object_classname(sub) != gensym("jpatcher") ||
            jpatcher_get_box(reinterpret_cast<object*>(sub)))
            return;
        error("older text: a subpatcher not followed by its \"p\" box is dropped");
        r.m_made.erase(sub);
        object_free(sub);
    }

    static t_jpatcher* take(t_jpatcher* parent)
    {
        ReadingText* r = current();
        if (!r || !parent || !r->m_box_line || r->m_parent != parent)
            return nullptr;
        t_jpatcher* sub = r->m_sub;
        r->m_parent = nullptr;
        r->m_sub = nullptr;
        if (!sub || !kiv::objects::live_object_usable(sub) || jpatcher_get_box(reinterpret_cast<object*>(sub)))
            return nullptr;
        return sub;
    }

    static void pop(t_jpatcher* p, void* parent)
    {
        ReadingText* r = current();
        if (!r || !p)
            return;
        if (r->m_parent == p)
            drop(*r);
        if (r->m_closing || !parent || !r->m_made.count(parent) || !r->m_made.count(p) || jpatcher_get_box(reinterpret_cast<object*>(p)))
            return;
        drop(*r);
        r->m_parent = static_cast<t_jpatcher*>(parent);
        r->m_sub = p;
    }
};

ReadingText::ReadingText(const char* name) : m_enclosing(Offers::current()), m_name(name)
{
    Offers::current() = this;
}

ReadingText::~ReadingText()
{
    Offers::drop(*this);
    Offers::current() = m_enclosing;
    release_skippers(*this);
}

BoxLine::BoxLine(t_jpatcher* p, symbol* kind) : m_patcher(p)
{
    ReadingText* r = Offers::current();
    if (!r || !p || r->m_parent != p)
        return;
    m_reading = r;
    r->m_box_line = kind == gensym("newex") || kind == gensym("newobj");
}

BoxLine::~BoxLine()
{
    if (!m_reading)
        return;
    m_reading->m_box_line = false;
    if (m_reading->m_parent == m_patcher)
        Offers::drop(*m_reading);
}

void closing_text()
{
    if (ReadingText* r = Offers::current())
        r->m_closing = true;
}

void note_made(void* patcher)
{
    if (ReadingText* r = Offers::current(); r && patcher)
        r->m_made.insert(patcher);
}

void offer_popped(t_jpatcher* p, void* parent)
{
    Offers::pop(p, parent);
}

ReadingText* reading_text()
{
    return Offers::current();
}

}  // namespace kiv::patcher::legacy

extern "C" t_jpatcher* jpatcher_takelegacysubpatcher(t_jpatcher* parent)
{
    return kiv::patcher::legacy::Offers::take(parent);
}
