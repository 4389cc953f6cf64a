// The text editors a test process has now: each registered "jed" object with its text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::test {

// Each pair holds the registered object itself, not owned by the caller, and its own copy of the
// text, so the text outlives a later edit but the pointer does not outlive the editor.
inline std::vector<std::pair<object*, std::string>> registered_text_editors()
{
    std::vector<std::pair<object*, std::string>> found;
    t_atom_long count = 0;
    symbol** names = nullptr;
    if (object_register_getnames(gensym("nobox"), &count, &names) != 0)
        return found;
    for (t_atom_long i = 0; i < count; ++i) {
        // A name may find no object, and the class is checked first so that only "jed" objects are
        // sent gettext.
        auto* o = static_cast<object*>(object_findregistered(gensym("nobox"), names[i]));
        if (!o || object_classname(o) != gensym("jed"))
            continue;
        char** text = nullptr;
        object_method(o, gensym("gettext"), &text);
        // The text is copied before its handle is freed; a null handle counts as empty text.
        found.emplace_back(o, text && *text ? *text : "");
        if (text)
            sysmem_freehandle(text);
    }
    sysmem_freeptr(names);
    return found;
}

}  // namespace kiv::test
