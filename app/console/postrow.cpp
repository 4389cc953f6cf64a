/*
 * Builds, joins and frees console rows. postrow_new names the source, copies the trimmed text,
 * registers the source as a referent through the console and then fills in the rest. The row keeps
 * a referent's pointer together with its id, and referent_of compares that id with the present one
 * before it gives the pointer out. Text blocks belong to their row and are replaced by
 * postrow_appendtext and released by postrow_free.
 */
#include "console/postrow.h"

#include <cstring>

#include "console/kivwindow.h"
#include "console/referents.h"
#include "kiv/attr.h"
#include "kiv/errorsub.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::app {
namespace {

bool valid(object* x)
{
    return x && !object_isnogood(x);
}

char* copy_text(const char* text, size_t n)
{
    char* copy = sysmem_newptr(n + 1);
    if (!copy)
        return nullptr;
    if (n)
        std::memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

// The object that holds the source: its patcher's device, when the patcher names one.
object* device_of(object* source)
{
    static symbol* const s_patcher = gensym("#P");
    static symbol* const s_device = gensym("##plugdevice##");
    void* patcher = nullptr;
    if (object_obex_lookup(source, s_patcher, &patcher) != 0 || !valid(static_cast<object*>(patcher)))
        return nullptr;
    void* device = nullptr;
    if (object_obex_lookup(patcher, s_device, &device) != 0)
        return nullptr;
    return valid(static_cast<object*>(device)) ? static_cast<object*>(device) : nullptr;
}

}  // namespace

symbol* postrow_sourcename(object* source)
{
    static symbol* const s_empty = gensym("");
    static symbol* const s_jpatcher = gensym("jpatcher");
    static symbol* const s_patcher = gensym("patcher");
    if (!valid(source))
        return s_empty;
    symbol* name = post_source_name(source);
    if (!name || name == s_empty)
        name = object_classname(source);
    return name == s_jpatcher ? s_patcher : name;
}

object* kivwindow_getpostreference(object* x)
{
    static symbol* const s_postreference = gensym("postreference");
    // zgetfn is asked first so that an object without the method is not sent the message; a null
    // answer falls back to x itself, which may be null.
    if (valid(x) && zgetfn(x, s_postreference)) {
        if (auto* answer = static_cast<object*>(object_method(x, s_postreference)))
            return answer;
    }
    return x;
}

object* referent_of(const Postrow* row)
{
    if (!row || !row->referent || !row->referent_id)
        return nullptr;
    return referent_id(row->referent) == row->referent_id ? row->referent : nullptr;
}

Postrow* postrow_new(object* source, long type, long flags, const char* text, t_ptr_int badge, object* loop)
{
    // The block is cleared, so a row without a valid source keeps null for referent, id, device
    // and class.
    auto* row = reinterpret_cast<Postrow*>(sysmem_newptrclear(sizeof(Postrow)));
    if (!row)
        return nullptr;
    row->name = postrow_sourcename(source);
    size_t n = text ? std::strlen(text) : 0;
    // For "ab" followed by "\r\n", n goes from 4 to 2; a text made up of line ends alone goes to 0
    // and is stored as an empty string.
    while (n && (text[n - 1] == '\r' || text[n - 1] == '\n'))
        --n;
    row->text = copy_text(text ? text : "", n);
    if (!row->text) {
        sysmem_freeptr(row);
        return nullptr;
    }
    if (valid(source)) {
        uint64_t id = referent_id(source);
        object* console = kivwindow_global();
        // A source seen before keeps its id. A new one is added after the console has attached to
        // it; if that fails, id stays 0 and the row has no referent.
        if (!id && console && object_attach_byptr_register(console, source, gensym("nobox")) == 0)
            id = referent_add(source);
        if (id) {
            row->referent = source;
            row->referent_id = id;
        }
        if ((row->device = device_of(source)))
            row->devicename = object_attr_getsym(row->device, gensym("name"));
    }
    row->type = char(type);
    row->flags = char(flags);
    row->badge = badge;
    row->loop = loop;
    clock_getftime(&row->time);
    if (row->referent)
        row->classname = object_classname(kivwindow_getpostreference(row->referent));
    return row;
}

void postrow_free(Postrow* row)
{
    if (!row)
        return;
    sysmem_freeptr(row->text);
    sysmem_freeptr(row);
}

void postrow_appendtext(Postrow* to, const Postrow* from)
{
    const size_t had = std::strlen(to->text);
    const size_t more = std::strlen(from->text);
    if (!had) {
        if (char* copy = copy_text(from->text, more)) {
            sysmem_freeptr(to->text);
            to->text = copy;
        }
        return;
    }
    char* joined = sysmem_newptr(had + 1 + more + 1);
    if (!joined)
        return;
    std::memcpy(joined, to->text, had);
    joined[had] = ' ';
    // Copying more + 1 bytes brings the final zero along: "ab" and "cd" give 2 + 1 + 2 + 1 = 6
    // bytes, "ab cd" and its zero.
    std::memcpy(joined + had + 1, from->text, more + 1);
    sysmem_freeptr(to->text);
    to->text = joined;
}

}  // namespace kiv::app
