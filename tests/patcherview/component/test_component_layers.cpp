/*
 * Checks how the patcher component stacks the layers of its canvas, which listeners it starts with
 * and in what order they hear an event, and how the snap margin preference gets defined. The layer
 * and listener tests run on the fixture's component. The preference test makes its own views and
 * catches the definition through a hook, which has to be in place before the first view is made;
 * it then calls the caught setter and getter directly.
 */
#include "component/component_listeners.h"
#include "component_fixture.h"

#include <algorithm>

namespace kiv::test {
namespace {

using namespace kiv::patcherview;
using Layers = ComponentTest;

TEST_F(Layers, SixLayersStackBottomToTopAndTheLockMovesTheCords)
{
    // JUCE keeps children from back to front, so the first entry is the bottom layer. The list is
    // read afresh at each call, because a lock change reorders it.
    auto order = [this] {
        std::vector<juce::Component*> children;
        for (auto* child : c->getCanvas().getChildren())
            children.push_back(child);
        return children;
    };
    juce::Component* bg = &c->getBackgroundBoxesLayer();
    juce::Component* boxes = &c->getBoxesLayer();
    juce::Component* cords = &c->getCordsLayer();
    juce::Component* tools = c->getToolsLayer();
    juce::Component* hide = c->getHideWhenDraggingLayer();
    juce::Component* patching = c->getPatchingToolsLayer();
    const std::vector<juce::Component*> unlocked{bg, boxes, cords, tools, hide, patching};
    const std::vector<juce::Component*> locked{bg, cords, boxes, tools, hide, patching};

    // The repeated 1 locks a view that is already locked: code that swapped the two layers on each
    // call, instead of setting their order, would fail there.
    for (t_atom_long lock : {0, 1, 1, 0, 1, 0}) {
        SCOPED_TRACE(lock);
        ASSERT_EQ(set(view, "locked", {num(lock)}), 0);
        EXPECT_EQ(order(), lock ? locked : unlocked);
        EXPECT_TRUE(cords->isVisible());
    }
    // Every layer is as large as the canvas; only the cords layer takes no clicks at all.
    for (auto* layer : unlocked) {
        EXPECT_EQ(layer->getBounds(), c->getCanvas().getLocalBounds());
        bool self = true, children = true;
        layer->getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self);
        if (layer != bg) {
            EXPECT_EQ(children, layer != cords);
        }
    }
}

TEST_F(Layers, PresentationHidesThePatchingTools)
{
    for (t_atom_long presentation : {1, 0}) {
        // The field is written directly, so the update below is what brings the tools in line with
        // it.
        view->presentation = static_cast<char>(presentation);
        c->updateVisibilityOfContent(false);
        EXPECT_EQ(c->getPatchingToolsLayer()->isVisible(), presentation == 0);
    }
}

TEST_F(Layers, SixListenersInTheirOrderHearEventsFromTheLastToTheFirst)
{
    const auto& ls = c->getListeners();
    ASSERT_EQ(ls.size(), 6u);
    EXPECT_NE(dynamic_cast<AssistancePatcherComponentListener*>(ls[0].get()), nullptr);
    auto* sizing = dynamic_cast<SizingPatcherComponentListener*>(ls[1].get());
    ASSERT_NE(sizing, nullptr);
    EXPECT_EQ(sizing->owner(), c);
    EXPECT_EQ(sizing->hideDelay(), 950);
    auto* signal = dynamic_cast<SignalProbePatcherComponentListener*>(ls[2].get());
    ASSERT_NE(signal, nullptr);
    EXPECT_EQ(signal->getOwner(), c);
    auto* cords = dynamic_cast<PatchlinePatcherComponentListener*>(ls[3].get());
    ASSERT_NE(cords, nullptr);
    EXPECT_EQ(cords->getOwner(), c);
    EXPECT_NE(dynamic_cast<BoxIOComponentListener*>(ls[4].get()), nullptr);
    auto* events = dynamic_cast<EventProbePatcherComponentListener*>(ls[5].get());
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->getOwner(), c);
    EXPECT_EQ(events->getClassNamespace(), object_attr_getsym(p, sym("classnamespace")));
    for (size_t i = 0; i < ls.size(); ++i)
        EXPECT_EQ(dynamic_cast<juce::Timer*>(ls[i].get()) != nullptr, i != 4) << i;

    std::vector<std::string> log;
    c->addListener(std::make_unique<RecordingListener>("first", log));
    c->addListener(std::make_unique<RecordingListener>("second", log));
    // The listeners installed at the start write nothing to this log, so it holds just the two
    // added here, the later one first.
    c->notifyListeners(&PatcherComponentListener::movedBox);
    EXPECT_EQ(log, (std::vector<std::string>{"second movedBox", "first movedBox"}));
}

// One recorded call of the hook. The strings are copies, so they don't depend on how long the
// caller's pointers last.
struct Definition {
    std::string name, type, label, category;
    method getter, setter;
};

// The hook below is a lambda without captures, so the list it fills needs static storage.
std::vector<Definition>& definitions()
{
    static std::vector<Definition> d;
    return d;
}

// Runs in a process of its own (fresh_process.txt): the first editor of the process defines the
// preference.
using FirstEditor = ViewTest;

TEST_F(FirstEditor, OnlyTheFirstEditorDefinesTheSnapMarginPreference)
{
    definitions().clear();
    patcherview::neighbours().define_preference = [](const char* name, const char* type, const char* label,
                                                     const char* category, method getter, method setter) {
        definitions().push_back({name, type, label, category, getter, setter});
    };
    t_patcherview* a = box_view();
    t_patcherview* b = box_view();
    ASSERT_TRUE(a && b);
    patcherview::neighbours().define_preference = nullptr;
    // Other features define their own preferences with the first editor too.
    const auto named = std::count_if(definitions().begin(), definitions().end(),
                                     [](const Definition& x) { return x.name == "patcher_boxsnapmargin"; });
    // Two views were made, so 2 here would mean that the second defined the preference again.
    ASSERT_EQ(named, 1);
    const Definition d = *std::find_if(definitions().begin(), definitions().end(),
                                       [](const Definition& x) { return x.name == "patcher_boxsnapmargin"; });
    EXPECT_EQ(d.type, "long");
    EXPECT_EQ(d.label, "Box Snap Margin");
    EXPECT_EQ(d.category, "Patching");
    EXPECT_EQ(PatcherComponent::s_boxsnapmargin, 2);

    atom value;
    atom_setlong(&value, 5);
    // The hook receives untyped methods, which must be cast back to their real signatures before
    // the call. The 1 is the number of atoms passed.
    reinterpret_cast<void* (*)(void*, void*, t_atom_long, atom*)>(d.setter)(nullptr, nullptr, 1, &value);
    EXPECT_EQ(PatcherComponent::s_boxsnapmargin, 5);
    t_atom_long ac = 0;
    atom* av = nullptr;
    // Given a null array, the getter allocates the atoms itself and sets the count; the caller
    // then owns them and frees them.
    reinterpret_cast<void* (*)(void*, void*, t_atom_long*, atom**)>(d.getter)(nullptr, nullptr, &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getlong(av), 5);
    sysmem_freeptr(av);
    // A negative margin is stored as 0.
    atom_setlong(&value, -5);
    reinterpret_cast<void* (*)(void*, void*, t_atom_long, atom*)>(d.setter)(nullptr, nullptr, 1, &value);
    EXPECT_EQ(PatcherComponent::s_boxsnapmargin, 0);
    // The margin is static and outlives these views, so the value from before the test goes back.
    PatcherComponent::s_boxsnapmargin = 2;
    object_free(a);
    object_free(b);
}

}  // namespace
}  // namespace kiv::test
