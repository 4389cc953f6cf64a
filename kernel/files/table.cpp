// The kernel's table hooks: a table is a "tabledata" object bound to a symbol.
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/toolfile.h"

namespace {

// The "tabledata" object bound to s, or null.
void* table_of(symbol* s)
{
    static symbol* const s_tabledata = gensym("tabledata");
    if (!s || !s->binding || object_isnogood(s->binding))
        return nullptr;
    return object_classname(s->binding) == s_tabledata ? s->binding : nullptr;
}

}  // namespace

extern "C" {

KIV_EXPORT short table_get(symbol* s, long*** h, long* n)
{
    static symbol* const s_gettabhandle = gensym("gettabhandle");
    static symbol* const s_getsize = gensym("getsize");
    void* table = table_of(s);
    if (!table)
        return -1;
    object_method_imp(table, s_gettabhandle, h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    object_method_imp(table, s_getsize, n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return 0;
}

KIV_EXPORT short table_dirty(symbol* s)
{
    static symbol* const s_modified = gensym("modified");
    void* table = table_of(s);
    if (!table)
        return -1;
    object_notify(table, s_modified, nullptr);
    return 0;
}

KIV_EXPORT void* tabfromhandle(char** h, long n)
{
    return nullptr;
}

}  // extern "C"
