// What the browser boxes share: the component made for each view of the box, and plain
// attributes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::app::browser {

// The components a box made for its views, owned: a view holds its box's component only
// weakly. The last one made is the current one, which the box's messages act on.
template <class C>
class ViewComponents {
public:
    ViewComponents() = default;
    ViewComponents(const ViewComponents&) = delete;
    ViewComponents& operator=(const ViewComponents&) = delete;
    ~ViewComponents()
    {
        for (auto& [view, c] : byView_)
            delete c;
    }

    C* current() const { return current_; }

    // The view's component from now on (one it had before is deleted), and the current one.
    void add(object* view, C* c)
    {
        C*& slot = byView_[view];
        if (slot != c)
            delete slot;
        slot = c;
        current_ = c;
    }

    // Deletes the view's component, forgetting it when it is the current one; `leaving` sees
    // the current one before it goes.
    template <class F>
    void remove(object* view, F leaving)
    {
        const auto found = byView_.find(view);
        if (found == byView_.end())
            return;
        C* c = found->second;
        byView_.erase(found);
        if (c == current_) {
            leaving(*c);
            current_ = nullptr;
        }
        delete c;
    }
    void remove(object* view)
    {
        remove(view, [](C&) {});
    }

private:
    std::map<object*, C*> byView_;
    C* current_ = nullptr;
};

// "newpatcherview": the view is asked for its component (as views expect), then gets the box's
// new component, which becomes the box's current one.
template <class C>
void view_components_show(ViewComponents<C>& components, object* box, object* view, C* c)
{
    juce::Component* viewcomponent = nullptr;
    object_method(view, gensym("getcomponent"), &viewcomponent);
    c->setVisible(true);
    components.add(view, c);
    object_method(view, gensym("setcontainedcomponent"), box, static_cast<juce::Component*>(c));
}

inline void browser_attr(kivclass* c, const char* name, const char* type, long offset)
{
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, offset));
}

}  // namespace kiv::app::browser
