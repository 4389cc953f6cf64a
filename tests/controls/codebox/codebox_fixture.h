// Code boxes made from box dictionaries in a loaded patcher, shown in view doubles: a view takes
// the box's component ("setcontainedcomponent"), answers it back and has a "locked" attribute.
// A compile-target double counts the "compile" messages it gets.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "codebox/codebox.h"
#include "codebox/codebox_component.h"
#include "editor/editor_layers.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/clipboard_backend.h"
#include "kiv/codebox.h"
#include "kiv/jaccess.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/systemclip.h"

namespace kiv::test::codebox {

using kiv::controls::codebox::CodeBoxComponent;
using kiv::controls::codebox::t_codebox;
using kiv::objects::as_method;

// The kiv object header comes first, so a pointer to the struct and a pointer to ob are the same
// address. The box fills box and component through the "setcontainedcomponent" message, and
// open_view reads the component from here.
struct ViewDouble {
    object ob;
    char locked;
    object* box;
    void* component;
};

inline void view_setcontainedcomponent(ViewDouble* x, object* box, void* component)
{
    x->box = box;
    x->component = component;
}

// Answers through out, and gives null when asked about a box other than the one stored last.
inline void view_getcontainedcomponent(ViewDouble* x, object* box, void** out)
{
    *out = box == x->box ? x->component : nullptr;
}

struct TargetDouble {
    object ob;
    long compiled;
};

inline void target_compile(TargetDouble* x)
{
    ++x->compiled;
}

// Registers the classes once for the whole test program, as a global test environment. The two
// doubles' classes stay in static members, so that the fixture can allocate from them without
// holding this object.
class CodeBoxLayers : public EditorLayers {
public:
    void SetUp() override
    {
        EditorLayers::SetUp();
        clipboard_initclass();
        codebox_initclass();
        kivclass* v = class_new("tcodeboxview", nullptr, nullptr, sizeof(ViewDouble), nullptr, 0);
        // atomtype_cant marks a method that takes raw C pointers. It is reached through
        // object_method, not through a typed call with atoms.
        class_addmethod(v, as_method(&view_setcontainedcomponent), "setcontainedcomponent", atomtype_cant, 0);
        class_addmethod(v, as_method(&view_getcontainedcomponent), "getcontainedcomponent", atomtype_cant, 0);
        // The attribute is tied to the field by its offset, so object_attr_setchar on a view
        // changes ViewDouble::locked itself.
        class_addattr(v, attr_offset_new("locked", gensym("char"), 0, nullptr, nullptr, offsetof(ViewDouble, locked)));
        class_register(gensym("nobox"), v);
        view_class = v;
        kivclass* t = class_new("tcodeboxtarget", nullptr, nullptr, sizeof(TargetDouble), nullptr, 0);
        class_addmethod(t, as_method(&target_compile), "compile", 0, 0);
        class_register(gensym("nobox"), t);
        target_class = t;
    }

    static inline kivclass* view_class = nullptr;
    static inline kivclass* target_class = nullptr;
};

// The clipboard holds what the case puts on it, in this process only.
class LocalClipboard {
public:
    // Keep the object in scope for as long as the case uses the clipboard. Copying is deleted
    // because a copy's destructor would replace the backend while the first object still needs it.
    LocalClipboard() { kiv::toolkit::set_clipboard_backend(kiv::toolkit::make_local_clipboard_backend()); }
    ~LocalClipboard() { kiv::toolkit::set_clipboard_backend(nullptr); }
    LocalClipboard(const LocalClipboard&) = delete;
    LocalClipboard& operator=(const LocalClipboard&) = delete;
    void put(const std::string& text) { kiv::toolkit::clipboard_backend().putText(text); }
};

// A patcher of one box of the class with the saved entries (JSON members after the rectangle).
inline std::string patch_with(const char* kivclass, const std::string& entries)
{
    // The entries go in directly after the rectangle, so a text that is not empty has to start
    // with a comma, as in , "code": "abc". Nothing is escaped here: the caller passes valid JSON.
    return std::string(R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 400.0, 300.0], "boxes": [{"box": {"id":
        "obj-1", "kivclass": ")") +
           kivclass + R"(", "patching_rect": [10.0, 10.0, 200.0, 120.0])" + entries + "}}], \"lines\": []}}";
}

class CodeBoxTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (patcher_)
            object_free(patcher_);
        for (object* o : objects_)
            object_free(o);
    }

    // Loads the patcher; the box and its saved entry.
    void load(const std::string& entries = "", const char* kivclass = "codebox")
    {
        // A failed ASSERT returns from load alone and not from the calling case, which then goes
        // on with whatever box held before.
        patcher_ = load_patch(patch_with(kivclass, entries));
        ASSERT_NE(patcher_, nullptr);
        t_jbox* b = box_with_id(patcher_, "obj-1");
        ASSERT_NE(b, nullptr);
        box = reinterpret_cast<t_codebox*>(jbox_get_object(reinterpret_cast<object*>(b)));
        ASSERT_NE(box, nullptr);
    }

    // A new view double (freed after the patcher) and the component the box gave it.
    CodeBoxComponent* open_view(bool locked = false)
    {
        auto* v = static_cast<ViewDouble*>(object_alloc(CodeBoxLayers::view_class));
        // Set before "newpatcherview", since the box decides there whether the new editor is
        // read-only.
        v->locked = locked ? 1 : 0;
        objects_.push_back(&v->ob);
        // views lists the open views in the order they were opened, so views[0] is what the cases
        // call the first view. objects_ keeps the pointer for freeing, even after the view is
        // closed.
        views.push_back(&v->ob);
        // The box makes the component during this call and hands it over with
        // "setcontainedcomponent", so v->component can be read once it returns.
        object_method(box, gensym("newpatcherview"), &v->ob);
        return static_cast<CodeBoxComponent*>(v->component);
    }
    void close_view(object* view)
    {
        // Closing tells the box and takes the view off the open list, but does not free it. The
        // pointer is passed by value, so close_view(views.at(0)) still works while the vector
        // shifts.
        object_method(box, gensym("freepatcherview"), view);
        std::erase(views, view);
    }

    TargetDouble* make_target()
    {
        auto* t = static_cast<TargetDouble*>(object_alloc(CodeBoxLayers::target_class));
        t->compiled = 0;
        objects_.push_back(&t->ob);
        return t;
    }

    // Sends a message with atoms and returns its error code. What the method answers in rv is
    // dropped.
    t_kiv_err typed(const char* selector, std::vector<atom> args = {})
    {
        atom rv;
        return object_method_typed(box, gensym(selector), static_cast<t_atom_long>(args.size()),
                                   args.empty() ? nullptr : args.data(), &rv);
    }

    std::string code() const { return box->code ? box->code : "<none>"; }
    static std::string text_of(CodeBoxComponent* c)
    {
        return c->text_editor().document().getAllContent().toStdString();
    }

    t_codebox* box = nullptr;
    std::vector<object*> views;

private:
    t_jpatcher* patcher_ = nullptr;
    std::vector<object*> objects_;
};

}  // namespace kiv::test::codebox
