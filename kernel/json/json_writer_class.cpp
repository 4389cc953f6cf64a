// The class "jsonwriter": making, output handling, and dictionary serialisation.
#include <atomic>
#include <cstddef>
#include <mutex>

#include "json/json_reader_internal.h"
#include "json/json_writer_internal.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"

namespace kiv::json {

namespace {

std::atomic<kivclass*> g_writer_class{nullptr};
std::once_flag g_writer_once;

using kiv::objects::as_method;

// Runs once, under g_writer_once. If class_new fails, g_writer_class stays null and the once flag
// is spent, so later callers of jsonwriter_class() keep getting null and jsonwriter_new returns
// null with them.
void make_writer_class()
{
    kivclass* c = class_new("jsonwriter", as_method(&jsonwriter_new), as_method(&jsonwriter_free),
                            sizeof(t_jsonwriter), nullptr, atomtype_cant, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&jsonwriter_writedictionary), "writedictionary", atomtype_cant, 0);
    class_addmethod(c, as_method(&jsonwriter_writeatomarray), "writeatomarray", atomtype_cant, 0);
    class_addmethod(c, as_method(&jsonwriter_writeatom), "writeatom", atomtype_cant, 0);
    class_addmethod(c, as_method(&jsonwriter_getoutput), "getoutput", atomtype_cant, 0);
    class_addmethod(c, as_method(&jsonwriter_detachoutput), "detachoutput", atomtype_cant, 0);
    // Needs the attribute classes (kernel start-up makes them before the JSON classes).
    if (void* format = attr_offset_new("format", gensym("long"), 0, nullptr, nullptr,
                                       static_cast<t_atom_long>(offsetof(t_jsonwriter, format))))
        class_addattr(c, format);
    class_register(gensym("nobox"), c);
    // Stored last, with release order, so that a thread taking the lock-free path in
    // jsonwriter_class() finds the methods and the attribute already in place.
    g_writer_class.store(c, std::memory_order_release);
}

}  // namespace

kivclass* jsonwriter_class()
{
    if (kivclass* c = g_writer_class.load(std::memory_order_acquire))
        return c;
    // Threads that arrive while the class is being made wait here, and the second load then reads
    // the result.
    std::call_once(g_writer_once, make_writer_class);
    return g_writer_class.load(std::memory_order_acquire);
}

}  // namespace kiv::json

void jsonwriter_initclass(void)
{
    kiv::json::jsonwriter_class();
    kiv::json::install_json_value_functions();
}

t_jsonwriter* jsonwriter_new(void)
{
    kivclass* c = kiv::json::jsonwriter_class();
    auto x = c ? static_cast<t_jsonwriter*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    // An empty text still needs its terminator, hence a handle of one byte.
    x->output = sysmem_newhandle(1);
    if (!x->output) {
        freeobject(x);
        return nullptr;
    }
    **x->output = 0;
    x->capacity = 1;
    x->format = 1;
    return x;
}

void jsonwriter_free(t_jsonwriter* x)
{
    if (!x)
        return;
    if (!x->detached && x->output)
        sysmem_freehandle(x->output);
    x->output = nullptr;
}

t_kiv_err jsonwriter_getoutput(t_jsonwriter* x, t_handle* h)
{
    if (!x || !h)
        return -1;
    // Fits the handle to the text and its terminator: 11 characters give 12 bytes. If the resize
    // fails, capacity is left alone and the handle is still handed out.
    if (x->output && sysmem_resizehandle(x->output, x->position + 1) == 0)
        x->capacity = x->position + 1;
    *h = x->output;
    return 0;
}

t_kiv_err jsonwriter_detachoutput(t_jsonwriter* x, t_atom_long detach)
{
    if (!x)
        return -1;
    x->detached = detach != 0;
    return 0;
}

t_kiv_err dictionary_serializeblob(t_dictionary* d, t_handle* h)
{
    if (!d || !h)
        return -1;
    t_jsonwriter* w = jsonwriter_new();
    if (!w)
        return -4;
    const t_kiv_err err = jsonwriter_writedictionary(w, d);
    t_handle out = nullptr;
    jsonwriter_getoutput(w, &out);
    // Detaching has to come before freeobject, because jsonwriter_free releases an output that is
    // still attached. With an error other than -1, *h is left untouched and the text goes with the
    // writer.
    if (err == 0 || err == -1) {
        jsonwriter_detachoutput(w, 1);
        *h = out;
    }
    freeobject(w);
    return err;
}
