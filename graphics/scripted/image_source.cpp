// Image sources of the drawing messages: an object that answers its surface, a registered
// object of the video family, or an image file read by a temporary image buffer.
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "scripted/mgraphics_internal.h"

namespace kiv::graphics::scripted {
namespace {

// The surface an object answers to "get_image_surface"; null when it has no such message.
t_jsurface* answered_surface(void* obj)
{
    if (!obj || object_isnogood(obj) || !object_getmethod(obj, syms().get_image_surface))
        return nullptr;
    return static_cast<t_jsurface*>(object_method(obj, syms().get_image_surface));
}

}  // namespace

ImageSource::ImageSource(long ac, atom* av)
{
    if (ac < 1 || !av)
        return;
    long i = 0;
    if (av[0].a_type == atomtype_object) {
        surface_ = answered_surface(atom_getobj(av));
        next_ = 1;
        return;
    }
    if (av[0].a_type != atomtype_symbol)
        return;
    symbol* name = atom_getsym(av);
    if (name == syms().zyt_matrix) {
        if (ac < 2 || av[1].a_type != atomtype_symbol) {
            next_ = ac;
            return;
        }
        name = atom_getsym(av + 1);
        i = 1;
    }
    next_ = i + 1;
    if (void* found = object_findregistered(syms().vexlin, name)) {
        surface_ = answered_surface(found);
        release_ = true;
        return;
    }
    atom arg;
    atom_setsym(&arg, name);
    temporary_ = object_new_typed(syms().nobox, syms().sketch_image, 1, &arg);
    surface_ = answered_surface(temporary_);
}

ImageSource::~ImageSource()
{
    if (release_)
        jgraphics_surface_destroy(surface_);
    if (temporary_)
        object_free(temporary_);
}

}  // namespace kiv::graphics::scripted
