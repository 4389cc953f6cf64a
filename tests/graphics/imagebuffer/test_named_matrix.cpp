// Reading and writing named matrices through a stand-in video family: one object bound to
// "vexlin" that publishes the family's functions, and matrices that answer "lock", "getinfo",
// "setinfo" and "getdata" with the information record.
#include <cstring>
#include <map>
#include <string>

#include "graphics/imagebuffer/image_fixture.h"
#include "imagebuffer/matrix_info.h"
#include "classes/method_call.h"
#include "kiv/class.h"

namespace {

using kiv::graphics::imagebuffer::MatrixInfo;
using kiv::objects::as_method;
using kiv::test::Bytes;
using kiv::test::ImageBuffer;
using kiv::test::S;

// The record and the cells are held by pointer because object_alloc gives plain storage and runs
// no C++ constructors. NamedMatrix::matrix creates both and TearDown deletes them.
struct MatrixFake {
    object ob;
    MatrixInfo* info;
    std::vector<unsigned char>* cells;  // exactly the matrix's bytes
    intptr_t locked;
    bool keeps_dimensions;  // refuses "setinfo"
};

// The register that find_registered searches. A name may be used once per case, since a second
// matrix under it would replace the first pointer and TearDown would miss the first.
std::map<std::string, MatrixFake*>& matrices()
{
    static std::map<std::string, MatrixFake*> m;
    return m;
}

// Hands back the earlier state so that the caller can restore it: from 5, a lock with 1 answers 5,
// and a second call with that 5 puts it back.
void* fake_lock(MatrixFake* x, void* state)
{
    const intptr_t previous = x->locked;
    x->locked = reinterpret_cast<intptr_t>(state);
    return reinterpret_cast<void*>(previous);
}

// The caller gets a copy, so its edits reach the matrix only through "setinfo".
void* fake_getinfo(MatrixFake* x, MatrixInfo* out)
{
    *out = *x->info;
    return nullptr;
}

// Rows are packed without padding: 4 planes, 3 wide and 2 high give strides of 4 and 12 and 24
// zeroed bytes. Earlier contents are lost, and so are pointers from "getdata".
void resize_cells(MatrixFake* x)
{
    MatrixInfo& i = *x->info;
    i.dimstride[0] = i.planecount;
    i.dimstride[1] = i.dim[0] * i.planecount;
    x->cells->assign(static_cast<size_t>(i.dim[0] * i.dim[1] * i.planecount), 0);
}

// The plane count is not taken over, so a matrix of 3 planes keeps 3. The answer is null whether
// or not the change was accepted, so a caller has to ask "getinfo" for the outcome.
void* fake_setinfo(MatrixFake* x, MatrixInfo* in)
{
    if (x->keeps_dimensions)
        return nullptr;
    x->info->type = in->type;
    x->info->dimcount = in->dimcount;
    x->info->dim[0] = in->dim[0];
    x->info->dim[1] = in->dim[1];
    resize_cells(x);
    return nullptr;
}

// The pointer leads into the vector and goes stale when the cells are resized, so "setinfo" has to
// come before this call.
void* fake_getdata(MatrixFake* x, unsigned char** out)
{
    *out = x->cells->empty() ? nullptr : x->cells->data();
    return nullptr;
}

void* find_registered(symbol* name)
{
    const auto it = matrices().find(name->name);
    return it == matrices().end() ? nullptr : it->second;
}

void* unused_function()
{
    return nullptr;
}

// The family bound once for the process, as it stays bound once found.
void bind_family()
{
    static bool bound = [] {
        kivclass* c = class_new("video_family_fake", nullptr, nullptr, sizeof(object), nullptr, 0);
        // These names share one function that answers null; the lookup added after them is the one
        // that does real work.
        for (const char* name :
             {"exp_zyt_object_getmethod", "exp_kiv_zyt_obex_zytob_get", "exp_kiv_zyt_method_is_attr",
              "exp_kiv_zyt_method_is_undocumented", "exp_kiv_zyt_method_is_groupreference",
              "exp_kiv_zyt_obex_attrlist_get", "exp_zyt_mop_ioproc_tosym", "exp_kiv_zyt_classex_get",
              "exp_kiv_defer_method", "exp_kiv_zyt_usurp_method"})
            class_addmethod(c, as_method(&unused_function), name, atomtype_cant, 0);
        class_addmethod(c, as_method(&find_registered), "exp_zyt_object_findregistered", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
        // The family is found through this symbol's binding. The object is not freed, as the
        // binding lasts beyond a single case.
        gensym("vexlin")->binding = object_alloc(c);
        return true;
    }();
    (void)bound;
}

class NamedMatrix : public ImageBuffer {
protected:
    void SetUp() override
    {
        bind_family();
        // The class is registered once for the process, while class_ is set again for each case
        // because GoogleTest builds a new fixture object every time.
        static kivclass* c = [] {
            kivclass* k = class_new("matrix_fake", nullptr, nullptr, sizeof(MatrixFake), nullptr, 0);
            class_addmethod(k, as_method(&fake_lock), "lock", atomtype_cant, 0);
            class_addmethod(k, as_method(&fake_getinfo), "getinfo", atomtype_cant, 0);
            class_addmethod(k, as_method(&fake_setinfo), "setinfo", atomtype_cant, 0);
            class_addmethod(k, as_method(&fake_getdata), "getdata", atomtype_cant, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        class_ = c;
    }
    void TearDown() override
    {
        // The class has no free method, so the record and cells are deleted here, before the
        // object that points to them. The buffers are freed after the matrices, in the base
        // TearDown.
        for (auto& [name, m] : matrices()) {
            delete m->info;
            delete m->cells;
            object_free(m);
        }
        matrices().clear();
        ImageBuffer::TearDown();
    }

    MatrixFake* matrix(const char* name, const char* type, long planes, long w, long h, long dimcount = 2)
    {
        auto* m = static_cast<MatrixFake*>(object_alloc(class_));
        m->info = new MatrixInfo{};
        m->cells = new std::vector<unsigned char>;
        m->info->type = gensym(type);
        m->info->planecount = planes;
        m->info->dimcount = dimcount;
        m->info->dim[0] = w;
        m->info->dim[1] = h;
        // Needs the planes and both dimensions set above, as it works out the strides and the byte
        // count from them.
        resize_cells(m);
        // An unusual starting state, so a test can tell a restored lock from one merely reset to 0
        // or 1.
        m->locked = 5;
        m->keeps_dimensions = false;
        matrices()[name] = m;
        return m;
    }

private:
    kivclass* class_ = nullptr;
};

TEST_F(NamedMatrix, ReadsByteCellsPremultiplied)
{
    MatrixFake* m = matrix("pic", "char", 4, 3, 2);
    const unsigned char cell[4] = {128, 200, 100, 50};  // alpha, red, green, blue
    // Row 1, column 2 starts at 1 * 12 + 2 * 4 = 20, the last cell of the 24 bytes.
    std::memcpy(m->cells->data() + 1 * m->info->dimstride[1] + 2 * 4, cell, 4);
    t_sketch_image* x = filled(5, 5, {1, 2, 3, 4});
    EXPECT_EQ(send(x, "fromnamedmatrix", {S("pic")}), 0);
    EXPECT_EQ(x->width, 3);
    EXPECT_EQ(x->height, 2);
    // The order turns from alpha first to blue first, and colours are scaled by alpha: 200 * 128 /
    // 255 gives 100, 100 gives 50 and 50 gives 25.
    EXPECT_EQ(at(x, 2, 1), (Bytes{25, 50, 100, 128}));
    EXPECT_EQ(at(x, 0, 0), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(m->locked, 5);  // lock state given back
}

TEST_F(NamedMatrix, RefusesOtherMatricesAndLeavesTheBuffer)
{
    // Each matrix breaks one condition: cell type, plane count or number of dimensions. The name
    // "absent" is not registered at all.
    matrix("floats", "float32", 4, 3, 2);
    matrix("three", "char", 3, 3, 2);
    matrix("line", "char", 4, 3, 1, 1);
    for (const char* name : {"floats", "three", "line", "absent"}) {
        t_sketch_image* x = filled(2, 2, {1, 2, 3, 4});
        EXPECT_EQ(send(x, "fromnamedmatrix", {S(name)}), -1) << name;
        EXPECT_EQ(x->width, 2) << name;
        EXPECT_EQ(at(x, 1, 1), (Bytes{1, 2, 3, 4})) << name;
    }
    // The lock state must be given back on the refusing path too.
    EXPECT_EQ(matrices()["floats"]->locked, 5);
    // Writing makes the matrix bytes of two dimensions, but cannot change its planes.
    t_sketch_image* x = filled(2, 2, {1, 2, 3, 4});
    for (const char* name : {"three", "absent"})
        EXPECT_EQ(send(x, "tonamedmatrix", {S(name)}), -1) << name;
    // Had the write gone ahead, the first byte would be the pixel's alpha, 4.
    EXPECT_EQ(matrices()["three"]->cells->at(0), 0);
}

TEST_F(NamedMatrix, WritesUnpremultipliedCells)
{
    // Starts at 1 by 1, so the write has to enlarge it to the buffer's 3 by 2 through "setinfo".
    MatrixFake* m = matrix("out", "char", 4, 1, 1);
    t_sketch_image* x = filled(3, 2, {0, 0, 0, 255});
    set(x, 2, 1, {25, 50, 100, 128});
    EXPECT_EQ(send(x, "tonamedmatrix", {S("out")}), 0);
    EXPECT_EQ(m->info->dim[0], 3);
    EXPECT_EQ(m->info->dim[1], 2);
    const unsigned char* cell = m->cells->data() + 1 * m->info->dimstride[1] + 2 * 4;
    // Alpha leads again and the scaling is undone: 100 at alpha 128 returns to 200.
    EXPECT_EQ((Bytes{cell[0], cell[1], cell[2], cell[3]}), (Bytes{128, 200, 100, 50}));
    EXPECT_EQ(at(x, 2, 1), (Bytes{25, 50, 100, 128}));  // the buffer itself unchanged
    EXPECT_EQ(m->locked, 5);

    // A matrix that keeps its own smaller size is written only within it.
    MatrixFake* kept = matrix("kept", "char", 4, 2, 1);
    kept->keeps_dimensions = true;
    // The buffer's 3 by 2 pixels would need 24 bytes but the matrix has 8, so writing by the
    // buffer's size would run past the vector.
    EXPECT_EQ(send(x, "tonamedmatrix", {S("kept")}), 0);
    EXPECT_EQ(kept->cells->size(), 8u);
    // The first byte is the alpha of an opaque black pixel.
    EXPECT_EQ((*kept->cells)[0], 255);
}

}  // namespace
