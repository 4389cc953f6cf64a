// Following moved files: a patcher with a file of its own finds it again; otherwise its boxes
// are told to update the paths they hold.
#include <cstring>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/path.h"
#include "traverse/traverse_internal.h"

namespace {

constexpr short kNoFolder = 0x7FFF;

void send_filechanged(object* p, symbol*, short, atom*)
{
    // Whether the object answers the message is asked here, when the deferred call runs, not when
    // it was queued.
    static symbol* const s_filechanged = gensym("filechanged");
    if (zgetfn(p, s_filechanged))
        object_method(p, s_filechanged);
}

// True means only that the message was sent; the step below uses this to decide whether the file
// attribute has to be touched.
bool call_updatepath(object* o, symbol* selector)
{
    if (!o || !zgetfn(o, selector))
        return false;
    object_method(o, selector);
    return true;
}

// Setting the file attribute again to its own value makes the object reload its file.
void touch_file_attr(object* o)
{
    static symbol* const s_file = gensym("file");
    // The class stores the name of its file attribute as an extra under "file"; objects of a class
    // without one are left alone.
    auto name = static_cast<symbol*>(class_extra_lookup(object_class(o), s_file));
    if (!name || !name->name[0])
        return;
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(o, name, &ac, &av) == 0 && ac > 0)
        object_attr_setvalueof(o, name, ac, av);
    sysmem_freeptr(av);
}

}  // namespace

extern "C" {

t_atom_long jpatcher_objbox_updatepath_iterfun(void*, t_jbox* b)
{
    static symbol* const s_updatepath = gensym("updatepath");
    static symbol* const s_box_updatepath = gensym("box_updatepath");
    if (!b)
        return 0;
    object* o = jbox_getobject(b);
    // The box is asked first and its object only when the box has no such method. The pointer
    // comparison keeps a box that is its own object from being asked twice.
    const bool updated = call_updatepath(reinterpret_cast<object*>(b), s_updatepath) ||
                         (o && o != reinterpret_cast<object*>(b) && call_updatepath(o, s_updatepath));
    // Sent whatever happened above, and its answer does not count as an update, so the object's
    // file attribute may still be set again below.
    call_updatepath(reinterpret_cast<object*>(b), s_box_updatepath);
    if (!updated && o)
        touch_file_attr(o);
    return 0;
}

// Answers 1 only when the patcher's own file turned up in another folder; its boxes are not told
// in that case.
t_atom_long jpatcher_updateobjectpaths(t_jpatcher* p)
{
    if (!p)
        return 0;
    if (p->path && p->filename && p->filename->name[0]) {
        // The search gets a writable copy, and the name is read back from it afterwards. Copying
        // one byte less than the zeroed buffer holds keeps the terminator.
        char name[MAX_FILENAME_CHARS] = {};
        std::strncpy(name, p->filename->name, sizeof name - 1);
        short folder = 0;
        t_fourcc type = 0;
        if (locatefile_extended(name, &folder, &type, nullptr, 0) == 0) {
            const t_atom_long old = p->path;
            p->filename = gensym(name);
            p->path = folder;
            // With an old folder of 5, finding the file in 9 queues the message and returns 1;
            // finding it in 5 again goes on to the boxes.
            if (folder != kNoFolder && folder != old) {
                // Deferred, so the patcher gets the message after the current walk and not in the
                // middle of it.
                defer_low(p, kiv::objects::as_method(&send_filechanged), nullptr, 0, nullptr);
                return 1;
            }
        }
    }
    // Without the DESCEND flag this reaches the patcher's own boxes only; nested patchers are left
    // to the traversal in jpatcher_updatepathids.
    kiv::patcher::iterate_with(p, JPATCHER_ITERATE_BOXES, [](void* b) {
        return jpatcher_objbox_updatepath_iterfun(nullptr, static_cast<t_jbox*>(b));
    });
    return 0;
}

}  // extern "C"
