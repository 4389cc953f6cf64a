// Patcher files holding "bpatcher" boxes, opened in views of the program.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "boxview/view_holder_component.h"
#include "kiv/fileref.h"
#include "kiv/jboxview.h"
#include "kiv/jbpatcher.h"
#include "kiv/jtree.h"
#include "kiv/sysmem.h"
#include "view_support.h"

namespace kiv::test {

// A patcher whose loadbang prints through "print <tag>"; the rectangle is its window's.
inline std::string printing_patcher(const std::string& tag, const std::string& extraBoxes = "")
{
    return R"({ "patcher" : { "fileversion" : 1, "rect" : [ 0.0, 0.0, 300.0, 200.0 ], "boxes" : [
        { "box" : { "id" : "obj-1", "kivclass" : "newobj", "text" : "loadbang", "patching_rect" : [ 10.0, 10.0, 60.0, 22.0 ] } },
        { "box" : { "id" : "obj-2", "kivclass" : "newobj", "text" : "print )" +
           tag + R"(", "patching_rect" : [ 10.0, 60.0, 90.0, 22.0 ] } } )" +
           extraBoxes + R"(],
      "lines" : [ { "patchline" : { "source" : [ "obj-1", 0 ], "destination" : [ "obj-2", 0 ] } } ] } })";
}

// The box entry of a bpatcher at (x, y, w, h) with the extra entries (each ending in a comma).
inline std::string bpatcher_box(const std::string& id, double x, double y, double w, double h,
                                const std::string& entries)
{
    return R"({ "box" : { "id" : ")" + id + R"(", "kivclass" : "bpatcher", )" + entries +
           R"( "patching_rect" : [ )" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) +
           ", " + std::to_string(h) + " ] } }";
}

// A top patcher holding the boxes.
inline std::string patcher_of_boxes(const std::string& boxes)
{
    return R"({ "patcher" : { "fileversion" : 1, "rect" : [ 40.0, 40.0, 600.0, 400.0 ], "boxes" : [ )" + boxes +
           R"( ], "lines" : [ ] } })";
}

inline std::vector<object*> boxes_in(object* patcher)
{
    std::vector<object*> out;
    for (object* b = patcher ? jpatcher_get_firstobject(patcher) : nullptr; b; b = jbox_get_nextobject(b))
        out.push_back(b);
    return out;
}

class BpatcherView : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0); }
    void TearDown() override
    {
        if (patcher)
            object_free(patcher);
        kiv::app::stop_layers();
    }

    std::string write(const std::string& name, const std::string& text)
    {
        const std::string file = folder.path() + "/" + name;
        std::ofstream(file) << text;
        return file;
    }
    void open(const std::string& name)
    {
        open_in_view(folder.path() + "/" + name, patcher, view);
        if (!::testing::Test::HasFatalFailure()) {
            ASSERT_TRUE(kiv::toolkit::test::run_until([&] { return view->component->isShowing(); }));
        }
    }
    // The bpatcher whose patching x is the one given.
    t_jbpatcher* at(double x)
    {
        object* b = box_where(patcher, [x](const t_rect& r) { return r.x == x; });
        return b && object_classname(b) == gensym("bpatcher") ? reinterpret_cast<t_jbpatcher*>(b) : nullptr;
    }
    object* v() { return reinterpret_cast<object*>(view); }
    kiv::patcherview::ViewHolderBoxComponent* holder(t_jbpatcher* b)
    {
        return dynamic_cast<kiv::patcherview::ViewHolderBoxComponent*>(
            view->component->getBoxComponent(reinterpret_cast<object*>(b)));
    }
    // The patcher component shown inside the box in this view, or null.
    kiv::patcherview::PatcherComponent* shown(t_jbpatcher* b)
    {
        auto* h = holder(b);
        auto* c = h ? h->getContainedComponent() : nullptr;
        return dynamic_cast<kiv::patcherview::PatcherComponent*>(c);
    }

    TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
};

}  // namespace kiv::test
