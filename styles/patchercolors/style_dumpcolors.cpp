// "dumpcolors": the colour attributes of every box of a patcher, as two comma-separated lines
// per box (names, then labels), to the console or to a file.
#include <cstring>
#include <string>

#include "files/fileops_internal.h"
#include "fills/fills_internal.h"
#include "kiv/attr.h"
#include "kiv/class.h"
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
        // Written beside the file and renamed over it when complete.
        if (kiv::files::replacement_open(name, path_getdefault(), file_) != 0)
            file_ = {};
    }
    ~Listing()
    {
        if (file_.fh)
            kiv::files::replacement_close(file_, written_);
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    void line(const std::string& text)
    {
        if (!file_.fh) {
            object_post(nullptr, "%s", text.c_str());
            return;
        }
        const std::string out = text + "\n";
        t_ptr_int count = static_cast<t_ptr_int>(out.size());
        written_ = written_ && sysfile_write(file_.fh, &count, out.data()) == 0 &&
                   count == static_cast<t_ptr_int>(out.size());
    }

private:
    kiv::files::Replacement file_;
    bool written_ = true;
};

void list_box(object* o, Listing& listing)
{
    const std::string cls = object_classname(o)->name;
    std::string names = cls;
    std::string labels = cls;
    for (symbol* name : sorted_attrnames(o)) {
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
