// The video owner's hidden movie player.
#include "browser/clipview.h"

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/core.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "objects/core_init_zyt.h"
#include "packages/packages.h"

namespace kiv::browser {

// Wraps a "zyt.movie" player that is driven by messages and attributes, so movies can be read,
// played and sampled from code. clipview_new builds the player and names its output, and the later
// calls work on that one player. clipview_readfile loads a movie into it, while clipview_readframe
// asks the inner object for a single picture. A missing player is tolerated: the calls then do
// nothing or report failure.
ClipView* clipview_new()
{
    auto* v = new ClipView{};
    atom args[2];
    long ac = 0;
    if (packages_getpackagepath("Lorvane")) {
        atom_setsym(args, gensym("@engine"));
        atom_setsym(args + 1, gensym("lorvane"));
        ac = 2;
    }
    // Without the package ac stays 0, and the unset args are not read.
    v->player = static_cast<object*>(object_new_typed(gensym("box"), gensym("zyt.movie"), ac, args));
    // The bridge's function pointer is read only after obex_zyt_init succeeds; if either is
    // missing, inner keeps the null that ClipView{} gave it.
    if (v->player && obex_zyt_init())
        if (auto get = reinterpret_cast<void* (*)(void*)>(kiv::objects::zyt_bridge().obex_zytob_get))
            v->inner = static_cast<object*>(get(v->player));
    v->name = symbol_unique();
    if (v->player) {
        object_attr_setsym(v->player, gensym("out_name"), v->name);
        for (const char* a : {"autostart", "loop", "vol", "output_texture"})
            object_attr_setlong(v->player, gensym(a), 0);
    }
    // Must follow the setting of "out_name", because the lookup uses the same unique name.
    v->matrix = static_cast<object*>(object_findregistered(gensym("vexlin"), v->name));
    v->thumbsize = 120;
    v->stopped = 0;
    return v;
}

void clipview_free(ClipView* v)
{
    if (!v)
        return;
    if (v->player)
        object_free(v->player);
    delete v;
}

void clipview_send(ClipView* v, const char* message)
{
    if (v && v->player)
        object_method_typed(v->player, gensym(message), 0, nullptr, nullptr);
}

// Callers must have checked v and v->player.
static void clipview_sendfile(ClipView* v, const char* message, const char* filename)
{
    atom a;
    atom_setsym(&a, gensym(filename ? filename : ""));
    object_method_typed(v->player, gensym(message), 1, &a, nullptr);
}

bool clipview_readfile(ClipView* v, const char* filename, bool avf)
{
    if (!v || !v->player)
        return false;
    v->stopped = 0;
    // The asynchronous read has no result to test yet, so true means only that the request was
    // sent.
    if (avf) {
        object_attr_setlong(v->player, gensym("adapt"), 0);
        const t_atom_long dim[2] = {160, 120};
        object_attr_setlong_array(v->player, gensym("dim"), 2, dim);
        clipview_sendfile(v, "asyncread", filename);
        return true;
    }
    clipview_send(v, "dispose");
    object_attr_setlong(v->player, gensym("adapt"), 1);
    clipview_sendfile(v, "read", filename);
    // A duration of 0 is taken as a failed read.
    if (object_attr_getfloat(v->player, gensym("duration")) == 0)
        return false;
    t_atom_long size[2] = {0, 0};
    object_attr_getlong_array(v->player, gensym("movie_dim"), 2, size);
    const t_atom_long w = size[0], h = size[1], s = v->thumbsize;
    // Both sides must exceed the thumbnail size to be scaled; the shorter one becomes 120 and the
    // ratio is kept. 1920 by 1080 gives 213 by 120, 1080 by 1920 gives 120 by 213, and 400 by 100
    // is left alone.
    if (h != 0 && w > s && h > s) {
        const double a = static_cast<double>(w) / static_cast<double>(h);
        const t_atom_long dim[2] = {a > 1 ? static_cast<t_atom_long>(a * static_cast<double>(s)) : s,
                                    a > 1 ? s : static_cast<t_atom_long>(static_cast<double>(s) / a)};
        object_attr_setlong(v->player, gensym("adapt"), 0);
        object_attr_setlong_array(v->player, gensym("dim"), 2, dim);
    }
    return true;
}

t_jsurface* clipview_readframe(ClipView* v, const char* filename)
{
    if (!v || !v->inner)
        return nullptr;
    atom av[4];
    atom_setsym(av, gensym(filename ? filename : ""));
    atom_setfloat(av + 1, 0.2);
    atom_setlong(av + 2, 160);
    atom_setlong(av + 3, 120);
    atom rv;
    // A call that succeeds without writing rv thus yields null.
    atom_setobj(&rv, nullptr);
    if (object_method_typed(v->inner, gensym("frameasjsurface"), 4, av, &rv) != 0 ||
        atom_gettype(&rv) != atomtype_object)
        return nullptr;
    return static_cast<t_jsurface*>(atom_getobj(&rv));
}

bool clipview_isavf(ClipView* v)
{
    symbol* engine = v && v->player ? object_attr_getsym(v->player, gensym("engine")) : nullptr;
    return engine == gensym("avf");
}

bool clipview_isplaying(ClipView* v)
{
    return v && v->player && object_attr_getlong(v->player, gensym("movie_isplaying")) != 0;
}

}  // namespace kiv::browser
