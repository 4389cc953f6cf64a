// The editor layers started once per program, a patcher with a view that records what the
// patcher announces, and a class of animated objects.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/method_call.h"
#include "editor_layers.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jpatcher.h"
#include "kiv/linklist.h"

namespace services_test {

using kiv::objects::as_method;

inline symbol* sym(const char* s)
{
    return gensym(s);
}

// The text of a key as a file holds it, symbol or string ("-" when absent).
inline std::string text(t_dictionary* d, const char* key)
{
    symbol* s = nullptr;
    const char* str = nullptr;
    if (dictionary_getsym(d, sym(key), &s) == 0 && s)
        return s->name;
    if (dictionary_getstring(d, sym(key), &str) == 0 && str)
        return str;
    return "-";
}

// The editor layers in the editor's target, which writes patcher files.
class EditorStarted : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(kiv_core_init(KIV_TARGET_EDITOR), 0);
        ASSERT_EQ(kiv_patcher_init(), 0);
        ASSERT_EQ(kiv_objects_init(), 0);
        ASSERT_EQ(kiv_editor_init(), 0);
        kiv::set_core_interface(&kiv::test::console_lines());
    }
    void TearDown() override
    {
        kiv::set_core_interface(nullptr);
        kiv_core_deinit();
    }
};

// A patcher view: the announcements it hears.
struct View {
    object ob;
    std::vector<std::string>* heard;
};

inline void view_patchernotify(View* x, symbol*, t_atom_long ac, atom* av)
{
    if (ac > 0 && x->heard)
        x->heard->push_back(atom_getsym(av)->name);
}

inline kivclass* view_class()
{
    if (kivclass* c = class_findbyname(sym("nobox"), sym("services_view")))
        return c;
    kivclass* c = class_new("services_view", nullptr, nullptr, sizeof(View), nullptr, 0);
    class_addmethod(c, as_method(&view_patchernotify), "patchernotify", atomtype_gimme, 0);
    class_register(sym("nobox"), c);
    return c;
}

// A patcher with one recording view.
class PatcherWithView : public ::testing::Test {
protected:
    void SetUp() override
    {
        p = kiv::test::load_patch(R"({"patcher": {"boxes": [], "lines": []}})");
        ASSERT_NE(p, nullptr);
        view = static_cast<View*>(object_alloc(view_class()));
        view->heard = &heard;
        linklist_append(p->views, view);
    }
    void TearDown() override
    {
        linklist_chuckobject(p->views, view);
        object_free(p);
        object_free(view);
    }
    object* patcher() { return reinterpret_cast<object*>(p); }

    t_jpatcher* p = nullptr;
    View* view = nullptr;
    std::vector<std::string> heard;
};

}  // namespace services_test
