// Completion of object names: the names that begin with, or contain, a text.
#include <cstring>
#include <vector>

#include "kiv/nametab.h"
#include "kiv/sysmem.h"
#include "nametab/nametab_internal.h"

namespace {

// Mode 1 wants the text at the start, mode 0 wants it anywhere, and other modes want it inside but
// not at the start. For "dac", the name "ezdac~" passes modes 0 and 2, while "dac~" passes modes 0
// and 1.
bool matches(const char* name, const char* text, t_atom_long mode)
{
    const char* at = std::strstr(name, text);
    if (mode == 1)
        return at == name;
    if (mode == 0)
        return at != nullptr;
    return at != nullptr && std::strncmp(name, text, std::strlen(text)) != 0;
}

}  // namespace

extern "C" KIV_EXPORT void nametab_getmatches(const char* text, t_atom_long* count, symbol*** names, t_atom_long mode)
{
    // With a text under two bytes, or an empty table below, the outputs keep whatever the caller
    // put in them.
    if (!text || std::strlen(text) < 2 || !count || !names)
        return;
    const std::vector<symbol*> all = kiv::nametab::object_names();
    if (all.empty())
        return;
    std::vector<symbol*> found;
    for (symbol* s : all)
        if (matches(s->name, text, mode))
            found.push_back(s);
    *count = static_cast<t_atom_long>(found.size());
    *names = nullptr;
    if (found.empty())
        return;
    *names = reinterpret_cast<symbol**>(sysmem_newptr(found.size() * sizeof(symbol*)));
    // The count was already set, so a failed allocation has to reset it to match the null array.
    if (!*names) {
        *count = 0;
        return;
    }
    std::memcpy(*names, found.data(), found.size() * sizeof(symbol*));
}
