// Registration and help texts of the value operator classes.
#include "common/operator_class.h"

#include <cstdio>

#include "boxes/box_common.h"

namespace kiv::objects {

void op_register(kivclass* c, std::initializer_list<const char*> aliases)
{
    if (!c)
        return;
    class_register(gensym("box"), c);
    for (const char* alias : aliases)
        class_alias(c, gensym(alias));
}

void assist_text(char* s, long m, long a, std::initializer_list<std::string> inlets,
                 std::initializer_list<std::string> outlets)
{
    const auto& list = m == kAssistInlet ? inlets : outlets;
    const char* text = a >= 0 && static_cast<size_t>(a) < list.size() ? list.begin()[a].c_str() : "";
    std::snprintf(s, kAssistSize, "%s", text);
}

void helpname(char* s, const char* name)
{
    std::snprintf(s, 256, "%s", name);  // the help-name buffer holds a file name
}

}  // namespace kiv::objects
