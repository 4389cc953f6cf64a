// The layers the program starts below the shell with the small interface boxes set up, and one
// recorder object that serves as patcher view (answering "getjgraphics" with the context a case
// paints into), box client (logging notifications) and state supplier of a segment bar.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "editor/editor_layers.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/caption.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jgraphics.h"
#include "kiv/jstyle.h"
#include "kiv/jweb.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/small_boxes.h"
#include "kiv/symbol.h"
#include "support/atoms.h"

namespace kiv::test::smallboxes {

using kiv::objects::as_method;

struct t_recorder {
    object ob;
};

inline std::vector<std::string>& heard()
{
    static std::vector<std::string> log;
    return log;
}

// What the recorder answers to "getjgraphics" and to a supplier's "getstate".
inline t_jgraphics*& current_graphics()
{
    static t_jgraphics* g = nullptr;
    return g;
}
inline t_atom_long& supplied_state()
{
    static t_atom_long s = 0;
    return s;
}

inline void* recorder_getjgraphics(t_recorder*)
{
    return current_graphics();
}

inline void* recorder_getstate(t_recorder*, t_atom_long, t_atom_long)
{
    return reinterpret_cast<void*>(supplied_state());
}

inline t_kiv_err recorder_notify(t_recorder*, symbol*, symbol* msg, void*, void* data)
{
    if (msg == gensym("rectbar_modified"))
        heard().push_back(std::string("rectbar_modified ") + static_cast<symbol*>(data)->name);
    else if (msg != gensym("attr_modified"))
        heard().push_back(msg->name);
    return 0;
}

inline kivclass*& recorder_class()
{
    static kivclass* c = nullptr;
    return c;
}

class SmallBoxLayers : public EditorLayers {
public:
    void SetUp() override
    {
        EditorLayers::SetUp();
        // Fills live in the style state of their objects.
        style_initclass();
        caption_initclass();
        rectbar_initclass();
        filldemo_initclass();
        cweb_initclass();
        kivclass* c = class_new("smallboxrecorder", nullptr, nullptr, sizeof(t_recorder), nullptr, 0);
        class_addmethod(c, as_method(&recorder_getjgraphics), "getjgraphics", atomtype_cant, 0);
        class_addmethod(c, as_method(&recorder_getstate), "getstate", atomtype_cant, 0);
        class_addmethod(c, as_method(&recorder_notify), "notify", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
        recorder_class() = c;
    }
};

inline ::testing::Environment* const smallbox_layers = ::testing::AddGlobalTestEnvironment(new SmallBoxLayers);

// One recorder, freed with this.
class Recorder {
public:
    Recorder() : x_(static_cast<t_recorder*>(object_alloc(recorder_class()))) {}
    ~Recorder() { object_free(x_); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    object* get() const { return &x_->ob; }

private:
    t_recorder* x_;
};

inline std::string box_json(const char* id, const char* cls, const std::string& rect, const std::string& extra = "")
{
    return std::string(R"({"box": {"id": ")") + id + R"(", "kivclass": ")" + cls + R"(", "patching_rect": [)" + rect +
           "]" + extra + "}}";
}

inline std::string patch_json(const std::vector<std::string>& boxes, const std::vector<std::string>& lines = {})
{
    auto join = [](const std::vector<std::string>& parts) {
        std::string out;
        for (const std::string& p : parts)
            out += (out.empty() ? "" : ", ") + p;
        return out;
    };
    return R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 400.0, 300.0], "boxes": [)" + join(boxes) +
           R"(], "lines": [)" + join(lines) + "]}}";
}

// A loaded patcher, freed with this; a recorder attached as client of every box asked for.
class Patch {
public:
    explicit Patch(const std::string& text) : p_(load_patch(text)) { heard().clear(); }
    ~Patch()
    {
        for (object* b : watched_)
            object_detach_byptr(client_.get(), b);
        if (p_)
            object_free(p_);
    }
    Patch(const Patch&) = delete;
    Patch& operator=(const Patch&) = delete;

    t_jpatcher* patcher() const { return p_; }
    t_jbox* jbox(const char* id) const { return p_ ? box_with_id(p_, id) : nullptr; }
    object* box(const char* id) const
    {
        t_jbox* b = jbox(id);
        return b ? jbox_get_object(reinterpret_cast<object*>(b)) : nullptr;
    }
    // The box with the recorder listening to its notifications.
    template <class T>
    T* watched(const char* id)
    {
        object* b = box(id);
        if (b && object_attach_byptr_register(client_.get(), b, gensym("box")) == 0)
            watched_.push_back(b);
        return reinterpret_cast<T*>(b);
    }
    object* view() const { return view_.get(); }

private:
    t_jpatcher* p_;
    Recorder client_, view_;
    std::vector<object*> watched_;
};

// A drawing context on a new image of the size; the image is read after the context is gone.
class Canvas {
public:
    Canvas(int w, int h) : surface_(jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, w, h))
    {
        g_ = jgraphics_create(surface_);
        current_graphics() = g_;
    }
    ~Canvas()
    {
        finish();
        jgraphics_surface_destroy(surface_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    t_jgraphics* g() const { return g_; }
    t_jrgba at(int x, int y)
    {
        finish();
        t_jrgba c{};
        jgraphics_image_surface_get_pixel(surface_, x, y, &c);
        return c;
    }

private:
    void finish()
    {
        if (g_)
            jgraphics_destroy(g_);
        g_ = nullptr;
        current_graphics() = nullptr;
    }
    t_jsurface* surface_;
    t_jgraphics* g_;
};

inline bool near(const t_jrgba& a, const t_jrgba& b, double tolerance = 0.03)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

inline std::string text_of(const t_jrgba& c)
{
    return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue) + " " +
           std::to_string(c.alpha);
}

// A mouse method of a box, called as the patcher view calls it.
inline void mouse(object* box, const char* selector, object* view, double x, double y)
{
    using Handler = void (*)(object*, object*, t_pt, long);
    auto fn = reinterpret_cast<Handler>(zgetfn(box, gensym(selector)));
    ASSERT_NE(fn, nullptr) << selector;
    fn(box, view, t_pt{x, y}, 0);
}

inline void send(void* x, const char* selector, std::vector<atom> args = {})
{
    object_method_typed(x, gensym(selector), static_cast<t_atom_long>(args.size()), args.empty() ? nullptr : args.data(),
                        nullptr);
}

}  // namespace kiv::test::smallboxes
