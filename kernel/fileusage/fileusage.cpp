// File usage reports appended to a collector.
#include "kiv/fileusage.h"

#include <cstring>

#include "kiv/class.h"
#include "kiv/locatefile.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/symbol.h"

namespace {

// Collects what files an object depends on by appending messages to a binbuf, each addressed to
// the same receiver symbol and naming a file, path name or folder. fileutils_fileusage drives
// this: it calls the object's own "fileusage" method with the collector, and for user interface
// objects the painter's as well. The fileusage_ functions each write one message and do nothing
// without a collector.
constexpr size_t kLookupNameBytes = 512;

symbol* receiver()
{
    static symbol* const s = gensym("#CX");
    return s;
}

// A null string becomes the empty symbol, so the message keeps its number of arguments.
symbol* text(const char* s)
{
    return gensym(s ? s : "");
}

// Asks the object's "fileusage" method; true when it has one.
bool ask(object* x, binbuf* collector)
{
    static symbol* const s_fileusage = gensym("fileusage");
    if (!x || !my_object_getmethod(x, s_fileusage))
        return false;
    object_method(x, s_fileusage, collector);
    return true;
}

}  // namespace

extern "C" {

void fileusage_addfile(binbuf* collector, long flags, const char* name, short path)
{
    if (!collector || !name)
        return;
    static symbol* const s = gensym("addfile");
    // A nonzero path already says where the file is, so only the last part of the name is
    // reported. With 0 the file is searched for, and the message is added whether or not the
    // search succeeds.
    if (path) {
        char last[MAX_PATH_CHARS];
        path_lastname(name, last);
        binbuf_vinsert(collector, "sslsl", receiver(), s, int(flags), text(last), int(path));
        return;
    }
    char found[MAX_FILENAME_CHARS] = {};
    // Copies at most 511 characters; the cleared buffer guarantees the ending zero that strncpy
    // leaves out for longer names.
    std::strncpy(found, name, kLookupNameBytes - 1);
    short at = 0;
    t_fourcc type = 0;
    locatefile_extended(found, &at, &type, nullptr, 0);
    binbuf_vinsert(collector, "sslsl", receiver(), s, int(flags), text(found), int(at));
}

void fileusage_addfilename(binbuf* collector, long flags, const char* name)
{
    if (collector)
        binbuf_vinsert(collector, "ssls", receiver(), gensym("addfilename"), int(flags), text(name));
}

void fileusage_addpathname(binbuf* collector, long flags, const char* pathname)
{
    if (collector)
        binbuf_vinsert(collector, "ssls", receiver(), gensym("addpathname"), int(flags), text(pathname));
}

void fileusage_copyfolder(binbuf* collector, const char* foldername, long flags)
{
    if (collector)
        binbuf_vinsert(collector, "sssl", receiver(), gensym("copyfolder"), text(foldername), int(flags));
}

void fileusage_makefolder(binbuf* collector, const char* foldername)
{
    if (collector)
        binbuf_vinsert(collector, "sss", receiver(), gensym("makefolder"), text(foldername));
}

void fileusage_addfolder(binbuf* collector, short path, long flags)
{
    if (collector)
        binbuf_vinsert(collector, "ssll", receiver(), gensym("addfolder"), int(path), int(flags));
}

void fileutils_fileusage(binbuf* collector, object* x, object* box, long* reported)
{
    // Cleared first, so the early return for a missing or bad object also reports nothing.
    if (reported)
        *reported = 0;
    if (!x || object_isnogood(x))
        return;
    bool any = ask(x, collector);
    if (class_is_ui(object_class(x))) {
        static symbol* const s_box = gensym("#B");
        static symbol* const s_painter = gensym("jspainter");
        void* b = box;
        // If the caller passes no box, the one the object keeps under "#B" is used, since the
        // painter is attached to the box and not to the object.
        if (!b)
            object_obex_lookup(x, s_box, &b);
        void* painter = nullptr;
        if (b && !object_isnogood(b) && object_obex_lookup(b, s_painter, &painter) == 0 && painter &&
            !object_isnogood(painter))
            any = ask(static_cast<object*>(painter), collector) || any;
    }
    if (reported && any)
        *reported = 1;
}

}
