// A patcher of "+" boxes joined by cords, shown in a real patcher view whose component drives
// the editing gestures, with the patcher's real controller; the patcher's saved form as text.
#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "editor_layers.h"
#include "gestures/editing_gestures.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jboxlayer.h"
#include "kiv/jfileformat.h"
#include "kiv/jpatchercontroller_edits.h"
#include "kiv/jpatchercontroller_geometry.h"
#include "kiv/jpatcherview.h"
#include "kiv/jpatchline.h"
#include "kiv/json.h"
#include "kiv/objectnew.h"
#include "kiv/sysmem.h"
#include "kiv/systemclip.h"
#include "kiv/x11_process.h"
#include "view/patcherview_internal.h"

namespace history_test {

// The layers as the program starts them, with the toolkit, the view classes and the clipboard.
class Started : public kiv::test::EditorLayers {
public:
    // JUCE must be running before the classes behind the view are set up, since the view's
    // component is a JUCE component; the view, box layer and clipboard classes come after the
    // layers they build on.
    void SetUp() override
    {
        kiv_x11_prepare_process();
        juce::initialiseJuce_GUI();
        kiv::test::EditorLayers::SetUp();
        patcherview_initclass();
        boxlayer_initclass();
        clipboard_initclass();
    }
    // Runs backwards: the layers go first, then JUCE's shutdown objects, and the toolkit itself
    // last, so that nothing is destroyed after the toolkit it needs.
    void TearDown() override
    {
        kiv::test::EditorLayers::TearDown();
        juce::DeletedAtShutdown::deleteAll();
        juce::shutdownJuce_GUI();
    }
};

// The id and text go in unescaped, so they must not hold quotes or backslashes. Positions are
// written with six decimals and the size is fixed: (20, 80) gives [20.000000, 80.000000, 60, 24].
inline std::string json_box(const std::string& id, const std::string& text, double x, double y)
{
    return R"({"box": {"id": ")" + id + R"(", "kivclass": "newobj", "text": ")" + text + R"(", "patching_rect": [)" +
           std::to_string(x) + ", " + std::to_string(y) + ", 60, 24]}}";
}

// Outlets and inlets count from zero: ("obj-1", 0, "obj-3", 1) joins the first outlet to the
// second inlet.
inline std::string json_cord(const std::string& from, int outlet, const std::string& to, int inlet)
{
    return R"({"patchline": {"source": [")" + from + R"(", )" + std::to_string(outlet) + R"(], "destination": [")" +
           to + R"(", )" + std::to_string(inlet) + "]}}";
}

// Four boxes in a column, a fan of cords out of obj-1 and a chain below it: the cord list
// holds cords of one outlet apart from each other.
inline std::string column_boxes()
{
    // A bare list separated by commas; open adds the surrounding brackets.
    return json_box("obj-1", "+ 1", 20, 20) + "," + json_box("obj-2", "+ 2", 20, 80) + "," +
           json_box("obj-3", "+ 3", 120, 80) + "," + json_box("obj-4", "+ 4", 20, 140);
}

inline std::string column_cords()
{
    // The cords out of obj-1 stand first, third and fifth, with the chain's cords between them.
    // Removing obj-2 takes the first two, so putting them back anywhere but in their old places
    // changes the saved text.
    return json_cord("obj-1", 0, "obj-2", 0) + "," + json_cord("obj-2", 0, "obj-4", 0) + "," +
           json_cord("obj-1", 0, "obj-3", 1) + "," + json_cord("obj-3", 0, "obj-4", 1) + "," +
           json_cord("obj-1", 0, "obj-4", 1);
}

class History : public ::testing::Test {
public:
    // A failed ASSERT here ends only this function, not the test that called it. Calling open
    // again needs a TearDown in between, because it overwrites the three pointers without freeing
    // what they held.
    void open(const std::string& boxes, const std::string& cords)
    {
        p = kiv::test::load_patch(R"({"patcher": {"rect": [0, 0, 640, 480], "boxes": [)" + boxes +
                                  R"(], "lines": [)" + cords + "]}}");
        ASSERT_NE(p, nullptr);
        ctl = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(p)));
        ASSERT_NE(ctl, nullptr);
        atom av[2];
        atom_setobj(av, p);
        atom_setsym(av + 1, gensym(""));
        view = static_cast<t_patcherview*>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av));
        ASSERT_NE(view, nullptr);
        // Unlocked, because the gestures under test edit the patcher.
        ASSERT_EQ(object_attr_setlong(view, gensym("locked"), 0), 0);
        jpatchercontroller_setpatcherview(ctl, reinterpret_cast<object*>(view));
    }
    // The controller lets go of the view before the view is freed, and the patcher goes last.
    // Since the pointers end up null, a test may call this itself and the framework's own call
    // afterwards does nothing.
    void TearDown() override
    {
        if (ctl)
            jpatchercontroller_setpatcherview(ctl, nullptr);
        if (view)
            object_free(view);
        if (p)
            object_free(p);
        view = nullptr;
        p = nullptr;
        ctl = nullptr;
    }

    // The patcher as its file would hold it.
    std::string saved() const
    {
        // Gives text so that two states can be compared as strings, covering the order of boxes
        // and cords as well as their values. The text is copied out before its handle is freed; a
        // failed serialisation gives an empty string.
        t_dictionary* d = dictionary_new();
        jpatcher_appendtodictionary(p, d);
        t_handle text = nullptr;
        std::string out;
        if (dictionary_serializeblob(d, &text) == 0 && text && *text)
            out = *text;
        if (text)
            sysmem_freehandle(text);
        object_free(d);
        return out;
    }

    // Null when no box has the id, which tests use to check that a box is gone.
    object* box(const char* id) const { return reinterpret_cast<object*>(kiv::test::box_with_id(p, id)); }
    // Holds the box's pointer as it is now, so take a new atom after an edit that removes or
    // recreates the box.
    atom box_atom(const char* id) const
    {
        atom a;
        atom_setobj(&a, box(id));
        return a;
    }
    // Compares only the two boxes, not outlet or inlet, so of several cords between the same pair
    // it returns the first in the list, and null if there is none.
    object* cord(const char* from, const char* to) const
    {
        for (t_atom_long i = 0, n = linklist_getsize(p->lines); i < n; ++i) {
            auto* l = static_cast<object*>(linklist_getindex(p->lines, i));
            if (jpatchline_get_box1(l) == box(from) && jpatchline_get_box2(l) == box(to))
                return l;
        }
        return nullptr;
    }
    t_atom_long boxes() const { return linklist_getsize(p->boxes); }

    // Sends the controller a recorded edit with the atoms.
    t_kiv_err send(const char* selector, std::vector<atom> av)
    {
        atom rv;
        // Preset to 0, so a method that leaves its return value alone counts as successful.
        atom_setlong(&rv, 0);
        const t_kiv_err err =
            object_method_typed(ctl, gensym(selector), static_cast<t_atom_long>(av.size()), av.data(), &rv);
        // Two kinds of failure become one result: the call itself failing comes first, otherwise
        // the error that the method returned in its atom.
        return err ? err : static_cast<t_kiv_err>(atom_getlong(&rv));
    }
    t_kiv_err insert(const std::string& box)
    {
        t_dictionary* d = dictionary_fromjson(box.c_str());
        std::vector<atom> av(2);
        atom_setlong(&av[0], 0x010);
        atom_setobj(&av[1], d);
        const t_kiv_err err = send("newobjects", av);
        // The controller only borrows the dictionary for the call; it is freed here whether or not
        // the edit succeeded.
        object_free(d);
        return err;
    }

    kiv::patcherview::PatcherComponent& component() const { return *view->component; }
    kiv::patcherview::EditingGestures& gestures() const
    {
        // The cast is to a reference, so a component with other gestures throws std::bad_cast
        // instead of giving null.
        return dynamic_cast<kiv::patcherview::EditingGestures&>(component().gestures());
    }

    // The last argument picks the direction: 1 undoes, 0 redoes.
    void undo() { jpatchercontroller_undo_or_redo(ctl, 1); }
    void redo() { jpatchercontroller_undo_or_redo(ctl, 0); }

    // All three are null while no patcher is open, and TearDown relies on that.
    t_jpatcher* p = nullptr;
    t_jpatchercontroller* ctl = nullptr;
    t_patcherview* view = nullptr;
};

}  // namespace history_test
