// A patcher of "+" boxes with its controller, a patcher view that keeps its selection, a
// clipboard that keeps what is copied, and readers of box ids, places and cords.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "controller/edits_internal.h"
#include "editor_layers.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/binbuf.h"
#include "kiv/class.h"
#include "kiv/classfind.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jpatchercontroller_edits.h"
#include "kiv/jpatchline.h"
#include "kiv/symbol.h"

namespace edits_test {

using kiv::objects::as_method;

// A patcher view: its selection, mode switches and visible canvas.
struct View {
    // The object header has to stay first, since the same address is used both as a View and as an
    // object.
    object ob;
    // Tells how many entries of the array below are in use; select() sets the two together, and
    // the attribute declared in Started::SetUp reads both.
    t_atom_long selectedboxcount;
    atom selectedboxes[16];
    t_atom_long selectedlinecount;
    atom selectedlines[16];
    t_atom_long presentation;
    t_atom_long locked;
    t_atom_long gridsnap;
    // Handed out by "getvisiblecanvasrect"; attach_view sets it to the same 640 by 480 area as the
    // patcher's rect.
    t_rect visible;
};

inline void view_getvisiblecanvasrect(View* x, t_rect* out)
{
    *out = x->visible;
}

// Accepts the request to scroll and does nothing, so the visible area stays as the test set it.
inline void view_scrollviewtoshow(View*, t_rect*, t_atom_long) {}

// The clipboard: a stand-in class "clipboard" that keeps what "fromdictionary" puts and answers
// what a paste asks of it.
inline t_dictionary*& clip_content()
{
    // A static inside an inline function is one object for the whole program, so all test sources
    // that include this header share the same clipboard.
    static t_dictionary* d = nullptr;
    return d;
}

// Text the clipboard holds when it holds no dictionary: what "tobinbuf" parses.
inline std::string& clip_text()
{
    static std::string t;
    return t;
}

struct FakeClipboard {
    object ob;
};

inline kivclass*& clip_class()
{
    // Stays null until Started::SetUp has registered the class; clip_new allocates from it.
    static kivclass* c = nullptr;
    return c;
}

inline void* clip_new()
{
    return object_alloc(clip_class());
}

inline void* clip_fromdictionary(object*, t_dictionary* d)
{
    // The previous content is released before it is replaced. The clipboard keeps its own clone,
    // so the caller still owns d, and a null d empties it.
    if (clip_content())
        object_free(clip_content());
    clip_content() = d ? dictionary_clone(d) : nullptr;
    return nullptr;
}

inline t_atom_long clip_hasdatatype(object*, t_atom_long mask)
{
    // A held dictionary hides the text: it answers to bit 4 alone, and text answers to bit 2 only
    // when there is no dictionary. With text alone, mask 6 gives 1 and mask 4 gives 0.
    if (clip_content())
        return (mask & 4) ? 1 : 0;
    return !clip_text().empty() && (mask & 2) ? 1 : 0;
}

inline void* clip_tobinbuf(object*, binbuf* b, short* format)
{
    // binbuf_text takes the address of a character pointer, so it works on a local copy and
    // clip_text() stays as it was for another paste.
    std::string text = clip_text();
    char* chars = text.data();
    binbuf_text(b, &chars, static_cast<long>(text.size()));
    *format = 1;
    return nullptr;
}

inline t_atom_long clip_todictionary(object*, t_dictionary** out)
{
    *out = clip_content() ? dictionary_clone(clip_content()) : nullptr;
    // The caller gets a new clone each time and has to free it, so one copy can be pasted
    // repeatedly. An empty clipboard gives null and -1.
    return *out ? 0 : -1;
}

// A box whose constructor frees the patcher it is made in (the one "#P" is bound to).
inline void* clipboard_freesitspatcher_new(symbol*, t_atom_long, atom*)
{
    object_free(gensym("#P")->binding);
    return nullptr;
}

inline void register_patcher_freeing_box()
{
    // The class stays registered for the rest of the run, so a second call finds it by name and
    // does nothing.
    if (!class_findbyname(gensym("box"), gensym("clipboard_freesitspatcher"))) {
        kivclass* c = class_new("clipboard_freesitspatcher", as_method(&clipboard_freesitspatcher_new), nullptr,
                                sizeof(t_jbox), nullptr, atomtype_gimme, 0);
        jbox_initclass(c, JBOX_DRAWFIRSTIN);
        class_register(gensym("box"), c);
    }
}

inline kivclass*& view_class()
{
    // Set by Started::SetUp, so attach_view works only once that environment has run.
    static kivclass* c = nullptr;
    return c;
}

inline std::map<std::string, t_atom_long>& prefs()
{
    static std::map<std::string, t_atom_long> p;
    return p;
}

inline t_atom_long read_pref(const char* name)
{
    auto it = prefs().find(name);
    // A preference that a test has not set reads as 0; find is used so that reading does not add
    // an entry.
    return it == prefs().end() ? 0 : it->second;
}

inline bool& shift()
{
    static bool held = false;
    return held;
}

inline bool read_shift()
{
    return shift();
}

inline t_pt& mouse()
{
    static t_pt at{};
    return at;
}

inline bool read_mouse(object*, t_pt* out)
{
    *out = mouse();
    return true;
}

// The layers as the program starts them, then the view and clipboard classes.
class Started : public kiv::test::EditorLayers {
public:
    void SetUp() override
    {
        // The layers come first, because the class and symbol calls below need them running.
        kiv::test::EditorLayers::SetUp();
        kivclass* v = class_new("edits_view", nullptr, nullptr, sizeof(View), nullptr, atomtype_cant, 0);
        class_addattr(v, attr_offset_array_new("selectedboxes", gensym("atom"), 16, 0, nullptr, nullptr,
                                               offsetof(View, selectedboxcount), offsetof(View, selectedboxes)));
        class_addattr(v, attr_offset_array_new("selectedlines", gensym("atom"), 16, 0, nullptr, nullptr,
                                               offsetof(View, selectedlinecount), offsetof(View, selectedlines)));
        class_addattr(v, attr_offset_new("presentation", gensym("long"), 0, nullptr, nullptr, offsetof(View, presentation)));
        class_addattr(v, attr_offset_new("locked", gensym("long"), 0, nullptr, nullptr, offsetof(View, locked)));
        class_addattr(v, attr_offset_new("gridsnap", gensym("long"), 0, nullptr, nullptr, offsetof(View, gridsnap)));
        class_addmethod(v, as_method(&view_getvisiblecanvasrect), "getvisiblecanvasrect", atomtype_cant, 0);
        class_addmethod(v, as_method(&view_scrollviewtoshow), "scrollviewtoshow", atomtype_cant, 0);
        class_register(gensym("nobox"), v);
        view_class() = v;

        // Tested so that "clipboard" is registered only once, even if the environment is set up
        // again in the same process.
        if (!clip_class()) {
            kivclass* c = class_new("clipboard", as_method(&clip_new), nullptr, sizeof(FakeClipboard), nullptr,
                                    atomtype_cant, 0);
            class_addmethod(c, as_method(&clip_fromdictionary), "fromdictionary", atomtype_cant, 0);
            class_addmethod(c, as_method(&clip_hasdatatype), "hasdatatype", atomtype_cant, 0);
            class_addmethod(c, as_method(&clip_todictionary), "todictionary", atomtype_cant, 0);
            class_addmethod(c, as_method(&clip_tobinbuf), "tobinbuf", atomtype_cant, 0);
            ASSERT_EQ(class_register(gensym("nobox"), c), 0);
            clip_class() = c;
        }

        // From here on the controller takes preferences, the shift key and the mouse position from
        // the values kept above, so tests do not depend on real input or stored settings.
        kiv::editor::controller::set_preference_reader(&read_pref);
        kiv::editor::controller::set_shift_reader(&read_shift);
        kiv::editor::controller::set_mouse_reader(&read_mouse);
    }
    void TearDown() override
    {
        // The kept dictionary has to go before the base TearDown, which shuts down the core that
        // the object belongs to.
        if (clip_content())
            object_free(clip_content());
        clip_content() = nullptr;
        clip_text().clear();
        kiv::test::EditorLayers::TearDown();
    }
};

inline std::string json_box(const std::string& id, const std::string& text, double x, double y, double w = 60,
                            double h = 22)
{
    // The id and text go in without escaping, so a quote or backslash in them must already be
    // escaped for JSON. std::to_string writes six decimals, so an x of 30 becomes 30.000000.
    return R"({"box": {"id": ")" + id + R"(", "kivclass": "newobj", "text": ")" + text + R"(", "patching_rect": [)" +
           std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " + std::to_string(h) + "]}}";
}

inline std::string json_cord(const std::string& from, int outlet, const std::string& to, int inlet)
{
    // From "a", outlet 0, to "b", inlet 1, gives the source ["a", 0] and the destination ["b", 1].
    return R"({"patchline": {"source": [")" + from + R"(", )" + std::to_string(outlet) + R"(], "destination": [")" +
           to + R"(", )" + std::to_string(inlet) + "]}}";
}

class Edits : public ::testing::Test {
protected:
    // A patcher of the boxes and cords (JSON entries joined by commas).
    void open(const std::string& boxes, const std::string& cords = "")
    {
        p = kiv::test::load_patch(R"({"patcher": {"rect": [0, 0, 640, 480], "boxes": [)" + boxes +
                                  R"(], "lines": [)" + cords + "]}}");
        // A failed ASSERT returns from open() only and the test body goes on, so p or ctl may be
        // null there; TearDown checks for that.
        ASSERT_NE(p, nullptr);
        // The controller comes from the patcher and is not freed separately in TearDown.
        ctl = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(p)));
        ASSERT_NE(ctl, nullptr);
    }
    void TearDown() override
    {
        // The order matters: the controller lets go of the view first, then the patcher is freed,
        // and the view last, so that nothing still points at a view that is gone.
        if (ctl)
            jpatchercontroller_setpatcherview(ctl, nullptr);
        if (p)
            object_free(p);
        if (view)
            object_free(view);
        p = nullptr;
        ctl = nullptr;
        view = nullptr;
        prefs().clear();
        shift() = false;
    }

    View* attach_view()
    {
        // Needs open() to have run, since the view is handed to its controller. The fixture keeps
        // ownership and frees the view in TearDown.
        view = static_cast<View*>(object_alloc(view_class()));
        view->visible = t_rect{0, 0, 640, 480};
        jpatchercontroller_setpatcherview(ctl, &view->ob);
        return view;
    }

    void select(std::vector<object*> boxes, std::vector<object*> lines = {})
    {
        // Replaces the whole selection, so an empty list clears it. attach_view must come first,
        // and each list may hold at most 16 entries, the size of the arrays in View.
        view->selectedboxcount = static_cast<t_atom_long>(boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i)
            atom_setobj(view->selectedboxes + i, boxes[i]);
        view->selectedlinecount = static_cast<t_atom_long>(lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            atom_setobj(view->selectedlines + i, lines[i]);
    }

    // Sends the controller a recorded edit with the atoms.
    t_kiv_err send(const char* selector, std::vector<atom> av)
    {
        // Preset to 0 so that a method that returns no value reads as success.
        atom rv;
        atom_setlong(&rv, 0);
        const t_kiv_err err =
            object_method_typed(ctl, gensym(selector), static_cast<t_atom_long>(av.size()), av.data(), &rv);
        // Two results are folded into one: an error from the call itself wins, otherwise the
        // number that the method returned is passed on. A call that succeeds but returns -1
        // therefore gives -1.
        return err ? err : static_cast<t_kiv_err>(atom_getlong(&rv));
    }

    // "newobjects" with the flags and one box given as JSON.
    t_kiv_err insert(t_atom_long flags, const std::string& box)
    {
        t_dictionary* d = dictionary_fromjson(box.c_str());
        EXPECT_NE(d, nullptr);
        std::vector<atom> av(2);
        atom_setlong(&av[0], flags);
        atom_setobj(&av[1], d);
        const t_kiv_err err = send("newobjects", av);
        // The dictionary is still owned here after the edit has been sent, whether or not it
        // succeeded.
        object_free(d);
        return err;
    }

    // Gives null when no box has the id, which lets a test check that a box is gone.
    object* box(const char* id) const { return reinterpret_cast<object*>(kiv::test::box_with_id(p, id)); }
    atom box_atom(const char* id) const
    {
        atom a;
        atom_setobj(&a, box(id));
        return a;
    }

    // Box ids from the back-most to the front-most.
    std::vector<std::string> ids() const
    {
        std::vector<std::string> out;
        for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(p)); b; b = jbox_get_nextobject(b))
            out.push_back(jbox_get_id(b)->name);
        return out;
    }

    // Cords as "from:outlet>to:inlet".
    std::set<std::string> cords() const
    {
        // A set makes the comparison independent of the order of the cords, but two cords between
        // the same outlet and inlet count as one. An entry looks like "a:0>b:1".
        std::set<std::string> out;
        for (t_atom_long i = 0, n = linklist_getsize(p->lines); i < n; ++i) {
            auto* l = static_cast<object*>(linklist_getindex(p->lines, i));
            out.insert(std::string(jbox_get_id(jpatchline_get_box1(l))->name) + ":" +
                       std::to_string(jpatchline_get_outletnum(l)) + ">" + jbox_get_id(jpatchline_get_box2(l))->name +
                       ":" + std::to_string(jpatchline_get_inletnum(l)));
        }
        return out;
    }

    object* cord(const char* from, const char* to) const
    {
        // Outlet and inlet are not compared, so with several cords between the same two boxes the
        // first in the patcher's list is returned.
        for (t_atom_long i = 0, n = linklist_getsize(p->lines); i < n; ++i) {
            auto* l = static_cast<object*>(linklist_getindex(p->lines, i));
            if (jpatchline_get_box1(l) == box(from) && jpatchline_get_box2(l) == box(to))
                return l;
        }
        return nullptr;
    }

    t_rect rect(const char* id) const
    {
        t_rect r{};
        jbox_get_patching_rect(box(id), &r);
        return r;
    }

    t_rect rect(object* b) const
    {
        t_rect r{};
        jbox_get_patching_rect(b, &r);
        return r;
    }

    // The boxes that are not among the ids.
    std::vector<object*> boxes_besides(std::set<std::string> known) const
    {
        // Used to find what an edit has added: pass the ids from before it, and the new boxes come
        // back in the patcher's order.
        std::vector<object*> out;
        for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(p)); b; b = jbox_get_nextobject(b))
            if (!known.count(jbox_get_id(b)->name))
                out.push_back(b);
        return out;
    }

    // The last argument picks the direction: 1 undoes and 0 redoes.
    void undo() { jpatchercontroller_undo_or_redo(ctl, 1); }
    void redo() { jpatchercontroller_undo_or_redo(ctl, 0); }

    t_jpatcher* p = nullptr;
    t_jpatchercontroller* ctl = nullptr;
    // Null until attach_view is called; select() writes through it without a check.
    View* view = nullptr;
};

}  // namespace edits_test
