// The stacking order kept by the program: on a bare X server (no window manager) bringing a
// window to the front changes nothing that the program could read back.
#include "window/window_order.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace kiv::toolkit::window {
namespace {

using Entry = juce::Component::SafePointer<juce::Component>;

std::vector<Entry>& front_first()
{
    static std::vector<Entry> list;
    return list;
}

std::function<std::vector<void*>()>& replaced()
{
    static std::function<std::vector<void*>()> f;
    return f;
}

bool on_desktop(juce::Component* c)
{
    return c && c->getPeer() != nullptr;
}

// Hears every window of the order come to the front, the program's own or not.
class FrontListener : public juce::ComponentListener {
public:
    void componentBroughtToFront(juce::Component& c) override { note_brought_to_front(&c); }
};

// Never freed: windows may outlive any static object.
FrontListener* const s_listener = new FrontListener;

// Drops windows that left the desktop; windows not seen yet stand in front, in the desktop's
// order (its last component is its front-most).
void sync()
{
    auto& list = front_first();
    list.erase(std::remove_if(list.begin(), list.end(), [](const Entry& e) { return !on_desktop(e.getComponent()); }),
               list.end());
    auto& desktop = juce::Desktop::getInstance();
    std::vector<Entry> unseen;
    for (int i = desktop.getNumComponents(); --i >= 0;) {
        juce::Component* c = desktop.getComponent(i);
        if (on_desktop(c) && std::none_of(list.begin(), list.end(), [c](const Entry& e) { return e == c; })) {
            c->removeComponentListener(s_listener);
            c->addComponentListener(s_listener);
            unseen.emplace_back(c);
        }
    }
    list.insert(list.begin(), unseen.begin(), unseen.end());
}

void remove(juce::Component* c)
{
    auto& list = front_first();
    list.erase(std::remove_if(list.begin(), list.end(), [c](const Entry& e) { return e == c; }), list.end());
}

}  // namespace

std::vector<void*> ordered_views()
{
    if (replaced())
        return replaced()();
    sync();
    std::vector<void*> views;
    for (const Entry& e : front_first())
        if (auto* peer = e != nullptr ? e->getPeer() : nullptr)
            views.push_back(peer->getNativeHandle());
    return views;
}

void set_view_order(std::function<std::vector<void*>()> order)
{
    replaced() = std::move(order);
}

void* top_view()
{
    const auto views = ordered_views();
    return views.empty() ? nullptr : views.front();
}

void* bottom_view()
{
    const auto views = ordered_views();
    return views.empty() ? nullptr : views.back();
}

void* next_view(void* view)
{
    const auto views = ordered_views();
    const auto it = std::find(views.begin(), views.end(), view);
    if (!view || it == views.end() || it + 1 == views.end())
        return nullptr;
    return *(it + 1);
}

void* prev_view(void* view)
{
    const auto views = ordered_views();
    const auto it = std::find(views.begin(), views.end(), view);
    if (!view || it == views.end())
        return nullptr;
    return it == views.begin() ? views.back() : *(it - 1);
}

void note_brought_to_front(juce::Component* c)
{
    if (!on_desktop(c))
        return;
    sync();
    remove(c);
    front_first().insert(front_first().begin(), Entry(c));
}

void note_sent_behind(juce::Component* c, juce::Component* other)
{
    if (!on_desktop(c) || !on_desktop(other) || c == other)
        return;
    sync();
    remove(c);
    auto& list = front_first();
    const auto it = std::find_if(list.begin(), list.end(), [other](const Entry& e) { return e == other; });
    list.insert(it == list.end() ? it : it + 1, Entry(c));
}

}  // namespace kiv::toolkit::window
