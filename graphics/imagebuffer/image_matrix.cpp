// Reading and writing named matrices of the video family: four planes of bytes, alpha, red,
// green, blue, reached only by messages.
#include <algorithm>

#include "imagebuffer/image_buffer.h"
#include "imagebuffer/matrix_info.h"
#include "kiv/core.h"
#include "objects/core_init_zyt.h"

namespace kiv::graphics::imagebuffer {
namespace {

constexpr int kCellBytes = 4;

void* find_matrix(symbol* name)
{
    if (!name || !obex_zyt_init())
        return nullptr;
    auto find = reinterpret_cast<void* (*)(symbol*)>(kiv::objects::zyt_bridge().object_findregistered);
    return find ? find(name) : nullptr;
}

// The matrix locked for the holder's life; its earlier lock state given back after.
class MatrixLock {
public:
    explicit MatrixLock(void* matrix)
        : matrix_(matrix), previous_(object_method(matrix, syms().lock, reinterpret_cast<void*>(1)))
    {
    }
    ~MatrixLock() { object_method(matrix_, syms().lock, previous_); }
    MatrixLock(const MatrixLock&) = delete;
    MatrixLock& operator=(const MatrixLock&) = delete;

private:
    void* matrix_;
    void* previous_;
};

// The matrix's information and data; null data unless it holds 2-D cells of four bytes.
unsigned char* byte_cells(void* matrix, MatrixInfo& info)
{
    info = MatrixInfo{};
    unsigned char* data = nullptr;
    object_method(matrix, syms().getinfo, &info);
    object_method(matrix, syms().getdata, &data);
    if (!data || info.type != syms().chr || info.planecount != kCellBytes || info.dimcount < 2 || info.dim[0] < 1 ||
        info.dim[1] < 1)
        return nullptr;
    return data;
}

}  // namespace

t_kiv_err image_fromnamedmatrix(t_sketch_image* x, symbol*, long ac, atom* av)
{
    void* matrix = find_matrix(arg_sym(ac, av, 0, nullptr));
    if (!matrix)
        return -1;
    MatrixLock held(matrix);
    MatrixInfo info;
    const unsigned char* data = byte_cells(matrix, info);
    if (!data)
        return -1;
    t_jsurface* store = new_store(info.dim[0], info.dim[1]);
    if (!store)
        return -1;
    adopt(x, store, info.dim[0], info.dim[1]);
    BufferLock lock(x);
    const Pixels& p = lock.pixels();
    for (long y = 0; y < p.height; ++y) {
        const unsigned char* cell = data + y * info.dimstride[1];
        for (long i = 0; i < p.width; ++i, cell += kCellBytes) {
            unsigned char* d = p.at(i, y);
            d[alpha] = cell[0];
            d[red] = cell[1];
            d[green] = cell[2];
            d[blue] = cell[3];
        }
    }
    premultiply(p);
    return 0;
}

t_kiv_err image_tonamedmatrix(t_sketch_image* x, symbol*, long ac, atom* av)
{
    void* matrix = find_matrix(arg_sym(ac, av, 0, nullptr));
    if (!matrix)
        return -1;
    MatrixInfo info{};
    object_method(matrix, syms().getinfo, &info);
    info.dim[0] = x->width;
    info.dim[1] = x->height;
    info.dimcount = 2;
    info.type = syms().chr;
    object_method(matrix, syms().setinfo, &info);

    MatrixLock held(matrix);
    unsigned char* data = byte_cells(matrix, info);
    if (!data)
        return -1;
    BufferLock lock(x);
    const Pixels& p = lock.pixels();
    // A matrix that kept other dimensions is written only within its own size.
    const long w = std::min<long>(p.width, info.dim[0]);
    const long h = std::min<long>(p.height, info.dim[1]);
    unsigned char plain[4];
    for (long y = 0; y < h; ++y) {
        unsigned char* cell = data + y * info.dimstride[1];
        for (long i = 0; i < w; ++i, cell += kCellBytes) {
            unpremultiplied(p.at(i, y), plain);
            cell[0] = plain[alpha];
            cell[1] = plain[red];
            cell[2] = plain[green];
            cell[3] = plain[blue];
        }
    }
    return 0;
}

}  // namespace kiv::graphics::imagebuffer
