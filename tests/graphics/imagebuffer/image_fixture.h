// A started kernel with the image buffer class, and short ways to make buffers, send them
// messages and read their bytes.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "imagebuffer/image_buffer.h"
#include "kiv/bitwrap.h"
#include "kiv/core.h"
#include "kiv/jgraphics.h"
#include "kiv/objectnew.h"
#include "kiv/sketch_image.h"
#include "support/atoms.h"

namespace kiv::test {

using Bytes = std::array<unsigned char, 4>;  // blue, green, red, alpha

class ImageBuffer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static const t_kiv_err started = kiv_core_init(0);
        ASSERT_EQ(started, 0);
        bitwrap_init();
        sketch_image_init();
    }

    void TearDown() override
    {
        for (void* x : made_)
            object_free(x);
    }

    // A new buffer from the creation arguments, freed after the case.
    t_sketch_image* make(std::vector<atom> args = {})
    {
        void* x = object_new_typed(gensym("nobox"), gensym("sketch_image"), static_cast<long>(args.size()),
                                   args.data());
        if (x)
            made_.push_back(x);
        return static_cast<t_sketch_image*>(x);
    }
    // A buffer of the size with every pixel of the bytes.
    t_sketch_image* filled(long w, long h, Bytes b)
    {
        t_sketch_image* x = make({L(w), L(h)});
        for (long y = 0; y < h; ++y)
            for (long i = 0; i < w; ++i)
                set(x, i, y, b);
        return x;
    }

    static long send(void* x, const char* selector, std::vector<atom> args = {})
    {
        return reinterpret_cast<intptr_t>(
            typedmess(x, gensym(selector), static_cast<long>(args.size()), args.data()));
    }

    static Bytes at(t_sketch_image* x, long px, long py)
    {
        graphics::imagebuffer::PixelLock lock(x->surface, false);
        Bytes b{};
        if (lock)
            std::copy_n(lock.pixels().at(px, py), 4, b.begin());
        return b;
    }
    static void set(t_sketch_image* x, long px, long py, Bytes b)
    {
        graphics::imagebuffer::PixelLock lock(x->surface, true);
        std::copy_n(b.begin(), 4, lock.pixels().at(px, py));
    }
    // Every pixel's bytes, row by row.
    static std::vector<Bytes> all(t_sketch_image* x)
    {
        std::vector<Bytes> out;
        for (long y = 0; y < x->height; ++y)
            for (long i = 0; i < x->width; ++i)
                out.push_back(at(x, i, y));
        return out;
    }

private:
    std::vector<void*> made_;
};

}  // namespace kiv::test
