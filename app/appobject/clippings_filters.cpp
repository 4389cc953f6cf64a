// Which files the clippings menus show for each domain, by name, file type and snippet type.
#include "appobject/clippings_filters.h"

#include <cstring>

#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::app {

symbol* snippet_type(const char* name, short path)
{
    t_dictionary* d = nullptr;
    symbol* type = gensym("");
    if (dictionary_read(name, path, &d) != 0 || !d)
        return type;
    t_dictionary* patcher = nullptr;
    t_dictionary* info = nullptr;
    symbol* found = nullptr;
    // Each level is looked up only when the one above it was found, so a gap anywhere leaves the
    // empty symbol in place.
    if (dictionary_getdictionary(d, gensym("patcher"), reinterpret_cast<object**>(&patcher)) == 0 && patcher &&
        dictionary_getdictionary(patcher, gensym("snippetinfo"), reinterpret_cast<object**>(&info)) == 0 && info &&
        dictionary_getsym(info, gensym("type"), &found) == 0 && found)
        type = found;
    object_free(d);
    return type;
}

// A ".kivsnip" whose type is "womaudio" gives 1 and stays hidden, while one without a type gives
// 0. Names with neither extension are hidden without reading the file.
long clippings_filter_box(unsigned int, const char* name, short path)
{
    if (std::strstr(name, ".kivpat"))
        return 0;
    if (!std::strstr(name, ".kivsnip"))
        return 1;
    return snippet_type(name, path)->name[0] ? 1 : 0;
}

long clippings_filter_dsp(unsigned int type, const char* name, short path)
{
    if (type == 0x67445350)  // 'gDSP'
        return 0;
    // Symbols with the same text are the same pointer, so comparing pointers is enough. An
    // unreadable file yields the empty symbol and is hidden.
    return snippet_type(name, path) == gensym("womaudio") ? 0 : 1;
}

long clippings_filter_zyt(unsigned int type, const char* name, short path)
{
    if (type == 0x675a5954)  // 'gZYT'
        return 0;
    // Reached only for other file types, since a match above avoids reading the file.
    return snippet_type(name, path) == gensym("womvexlin") ? 0 : 1;
}

}  // namespace kiv::app
