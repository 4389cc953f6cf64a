// A started kernel with the drawing object's classes, and short ways to make drawing objects,
// send them messages, read their answers and the pixels they drew.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/support/console.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/core.h"
#include "kiv/jgraphics.h"
#include "kiv/mgraphics.h"
#include "kiv/objectnew.h"
#include "kiv/sketch_image.h"
#include "scripted/mgraphics_internal.h"
#include "support/atoms.h"

namespace kiv::test {

struct Pixel {
    int r, g, b, a;
};

inline Pixel pixel(t_jsurface* s, int x, int y)
{
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(s, x, y, &c);
    auto byte = [](double v) { return static_cast<int>(v * 255 + 0.5); };
    return {byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha)};
}

class Mgraphics : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static const t_kiv_err started = kiv_core_init(0);
        ASSERT_EQ(started, 0);
        sketch_image_init();
        mgraphics_initclass();
    }

    void TearDown() override
    {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            object_free(*it);
    }

    // A new object of the nobox class, freed after the case.
    template <class T = t_mgraphics>
    T* make(const char* classname, std::vector<atom> args = {})
    {
        void* x = object_new_typed(gensym("nobox"), gensym(classname), static_cast<long>(args.size()), args.data());
        if (x)
            made_.push_back(x);
        return static_cast<T*>(x);
    }
    // A standalone drawing object of the size.
    t_mgraphics* standalone(long w, long h) { return make("mgraphics", {L(w), L(h)}); }

    // Sends the message; the result code.
    static t_kiv_err send(void* x, const char* selector, std::vector<atom> args = {})
    {
        atom rv;
        return object_method_typed(x, gensym(selector), static_cast<long>(args.size()), args.data(), &rv);
    }
    // Sends the message and answers its result atom; an object answered is freed after the case.
    atom ask(void* x, const char* selector, std::vector<atom> args = {})
    {
        atom rv;
        atom_setlong(&rv, -12345);
        object_method_typed(x, gensym(selector), static_cast<long>(args.size()), args.data(), &rv);
        if (rv.a_type == atomtype_object && rv.a_w.w_obj)
            made_.push_back(rv.a_w.w_obj);
        return rv;
    }
    // The floats of an answered atom array.
    std::vector<double> ask_floats(void* x, const char* selector, std::vector<atom> args = {})
    {
        const atom rv = ask(x, selector, std::move(args));
        std::vector<double> out;
        if (rv.a_type != atomtype_object)
            return out;
        long ac = 0;
        atom* av = nullptr;
        atomarray_getatoms(static_cast<t_atomarray*>(rv.a_w.w_obj), &ac, &av);
        for (long i = 0; i < ac; ++i)
            out.push_back(atom_getfloat(av + i));
        return out;
    }
    std::string ask_sym(void* x, const char* selector)
    {
        const atom rv = ask(x, selector);
        return rv.a_type == atomtype_symbol ? rv.a_w.w_sym->name : "";
    }

    // The current path's bounds (x1, y1, x2, y2) in user coordinates.
    static std::vector<double> extents(t_jgraphics* g)
    {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        jgraphics_fill_extents(g, &x1, &y1, &x2, &y2);
        return {x1, y1, x2, y2};
    }
    static std::vector<double> current_point(t_jgraphics* g)
    {
        double px = 0, py = 0;
        jgraphics_get_current_point(g, &px, &py);
        return {px, py};
    }

    ConsoleLines console_;
    std::vector<void*> made_;
};

}  // namespace kiv::test
