// "dumpcolors": the colour attributes of every box of a patcher, as two comma-separated lines
// per box (names, then labels), to the console or to a file.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/fileops.h"
#include "kiv/jaccess.h"
#include "kiv/jstylecolors.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"
#include "styles/style_internal.h"

namespace kiv::styles {
namespace {

// The lines go to the file when one could be made, else to the console.
class Listing {
public:
    explicit Listing(symbol* filename)
    {
        if (!filename || !filename->name[0])
            return;
        const char* name = filename->name;
        // The name comes from a patch: only a bare file name in the default folder.
        if (name[0] == '.' || std::strpbrk(name, "/\\:")) {
            object_error(nullptr, "dumpcolors: %s is not a plain file name", name);
            return;
        }
        if (path_createsysfile(name, path_getdefault(), 0, &fh_) != 0 || !fh_) {
            fh_ = nullptr;
            return;
        }
        sysfile_seteof(fh_, 0);
    }
    ~Listing()
    {
        if (fh_)
            sysfile_close(fh_);
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    void line(const std::string& text)
    {
        if (!fh_) {
            object_post(nullptr, "%s", text.c_str());
            return;
        }
        const std::string out = text + "\n";
        t_ptr_int count = static_cast<t_ptr_int>(out.size());
        sysfile_write(fh_, &count, out.data());
    }

private:
    t_filehandle fh_ = nullptr;
};

std::vector<symbol*> sorted_attribute_names(void* x)
{
    t_atom_long n = 0;
    symbol** names = nullptr;
    class_attr_getnames(object_class(x), &n, &names);
    std::vector<symbol*> out(names, names + (names ? n : 0));
    if (names)
        sysmem_freeptr(names);
    std::sort(out.begin(), out.end(), [](symbol* a, symbol* b) { return std::strcmp(a->name, b->name) < 0; });
    return out;
}

void list_box(object* o, Listing& listing)
{
    const std::string cls = object_classname(o)->name;
    std::string names = cls;
    std::string labels = cls;
    for (symbol* name : sorted_attribute_names(o)) {
        void* attr = object_attr_get(o, name);
        if (!attr || object_attr_getsym(attr, syms().style) != syms().rgba)
            continue;
        symbol* label = object_attr_getsym(attr, gensym("label"));
        names += std::string(",") + name->name;
        labels += std::string(",") + (label ? label->name : "");
    }
    listing.line(names);
    listing.line(labels);
}

}  // namespace
}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" void style_dumpcolors(void* box, symbol* filename)
{
    t_jpatcher* p = box_patcher(box);
    if (!p)
        return;
    Listing listing(filename);
    for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(p)); b; b = jbox_get_nextobject(b))
        if (object* o = jbox_get_object(b))
            list_box(o, listing);
}
