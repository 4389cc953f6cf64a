// What the toolkit's jmouse_getobject names for the component under the pointer: a box's
// object over its box view (or a child of it), the patcher over a view's editor, else nothing.
#include "boxview_fixture.h"
#include "juceinit/toolkit_setup.h"
#include "kiv/jbridges.h"

namespace kiv::test {
namespace {

using MouseObject = BoxViewTest;

TEST_F(MouseObject, BoxViewsNameTheirObjectAndTheCanvasItsPatcher)
{
    kiv::patcherview::install_mouse_object_resolver(true);
    const t_jmouse_objectresolver resolver = jmouse_setobjectresolver(nullptr);
    ASSERT_NE(resolver, nullptr);
    EXPECT_EQ(jmouse_getobject(), nullptr);

    tbox* b = &paintBox(40, 30, 60, 20)->t;
    juce::Component child;
    viewOf(b)->addAndMakeVisible(child);
    juce::Component outside;
    EXPECT_EQ(resolver(viewOf(b)), reinterpret_cast<object*>(b));
    EXPECT_EQ(resolver(&child), reinterpret_cast<object*>(b));
    EXPECT_EQ(resolver(&c->getCanvas()), reinterpret_cast<object*>(p));
    EXPECT_EQ(resolver(&outside), nullptr);
    viewOf(b)->removeChildComponent(&child);
    kiv::patcherview::install_mouse_object_resolver(false);
}

}  // namespace
}  // namespace kiv::test
