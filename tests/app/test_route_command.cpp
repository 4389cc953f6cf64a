// The view's "route" command in a patcher opened by the program: the selected cord is laid out
// around the box in its way, as one undoable step.
#include <gtest/gtest.h>

#include <fstream>

#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/command.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jloading.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatchline.h"
#include "kiv/linklist.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "program_support.h"
#include "shell/startup.h"
#include "view/patcherview_internal.h"
#include "view_support.h"

namespace {

// The cord runs from the box at y 20 to 42 down to the one at y 200, both at x 100. The third box
// covers x 40 to 240 and y 100 to 130, so a straight cord crosses it. The line has no midpoints,
// so the count starts at 0.
constexpr const char* kCordAcrossABox = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 600.0, 400.0 ],
  "boxes" : [
    { "box" : { "id" : "obj-1", "kivclass" : "newobj", "patching_rect" : [ 100.0, 20.0, 60.0, 22.0 ], "text" : "+ 1" } },
    { "box" : { "id" : "obj-2", "kivclass" : "newobj", "patching_rect" : [ 100.0, 200.0, 60.0, 22.0 ], "text" : "+ 1" } },
    { "box" : { "id" : "obj-3", "kivclass" : "newobj", "patching_rect" : [ 40.0, 100.0, 200.0, 30.0 ], "text" : "+ 1" } } ],
  "lines" : [ { "patchline" : { "source" : [ "obj-1", 0 ], "destination" : [ "obj-2", 0 ] } } ] } })";

// The attribute is a flat list of x and y values, so four atoms are two midpoints. A straight cord
// gives 0, and the atoms are freed only if some were allocated.
t_atom_long midpoint_count(t_jpatchline* l)
{
    t_atom_long n = 0;
    atom* av = nullptr;
    object_attr_getvalueof(l, gensym("midpoints"), &n, &av);
    if (av)
        sysmem_freeptr(av);
    return n / 2;
}

TEST(RouteCommand, RoutesTheSelectedCordAroundTheBoxInItsWay)
{
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    kiv::test::TempFolder folder;
    const std::string file = folder.path() + "/route.kivpat";
    std::ofstream(file) << kCordAcrossABox;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    kiv::test::open_in_view(file, patcher, view);
    // A fatal failure inside open_in_view returns only from that helper; testing for it here skips
    // the steps that need a patcher, yet still reaches stop_layers().
    if (!HasFatalFailure()) {
        object_attr_setlong(view, gensym("locked"), 0);
        auto* l = static_cast<t_jpatchline*>(linklist_getindex(patcher->lines, 0));
        ASSERT_NE(l, nullptr);
        // Asked before and after the selection, in the same unlocked view, so the selected cord
        // alone makes the difference.
        EXPECT_EQ(object_commandenabled(view, gensym("route")), 0) << "no cord selected";
        view->component->setSelectedLines(std::vector<object*>{reinterpret_cast<object*>(l)});
        EXPECT_EQ(object_commandenabled(view, gensym("route")), 1);
        object_handlecommand(view, gensym("route"), nullptr, nullptr, nullptr);
        // Both ends are at the same x, so the cord has to leave that column and come back to it.
        EXPECT_GE(midpoint_count(l), 2) << "the cord goes around the box";
        auto* ctl = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(patcher)));
        // A single undo must bring the count back to 0, which shows that the whole route was
        // recorded as one step.
        jpatchercontroller_undo_or_redo(ctl, 1);
        EXPECT_EQ(midpoint_count(l), 0) << "undo takes the route back";
        // Freed before the layers stop, as the patcher was opened under them.
        object_free(patcher);
    }
    kiv::app::stop_layers();
}

}  // namespace
