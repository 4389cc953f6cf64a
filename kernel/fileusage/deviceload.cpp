// What a patcher asks while a device loads: a loading context of a device variant carries the
// device's information dictionary as its data, and the first patcher made during the load
// claims it under "patcher".
#include "kiv/eventcontext.h"
#include "kiv/fileusage.h"
#include "kiv/symbol.h"

namespace {

// The innermost loading context of the variant that carries a dictionary, or null.
t_dictionary* device_info(bool (*wanted)(t_atom_long variant), t_atom_long variant)
{
    for (const t_eventcontext* ec = eventcontext_get(); ec; ec = ec->previous)
        if (ec->kind == EVENTCONTEXT_KIND_LOADING && ec->data &&
            (wanted ? wanted(ec->variant) : ec->variant == variant))
            return static_cast<t_dictionary*>(ec->data);
    return nullptr;
}

bool either_device(t_atom_long variant)
{
    return variant == EVENTCONTEXT_VARIANT_KIVTILDE || variant == EVENTCONTEXT_VARIANT_AQVD;
}

}  // namespace

extern "C" {

long fileutils_is_lowload_aqvdpatcher(object* patcher, long variant)
{
    t_dictionary* info = device_info(nullptr, variant);
    if (!info)
        return 0;
    static symbol* const s_patcher = gensym("patcher");
    if (!patcher) {
        dictionary_chuckentry(info, s_patcher);
        return 1;
    }
    object* claimed = nullptr;
    if (dictionary_getobject(info, s_patcher, &claimed) == 0 && claimed)
        return claimed == patcher ? 1 : 0;
    dictionary_appendobject_flags(info, s_patcher, patcher, 0x1);
    return 1;
}

long fileutils_is_lowload_kivtilde(object* patcher)
{
    return fileutils_is_lowload_aqvdpatcher(patcher, EVENTCONTEXT_VARIANT_KIVTILDE);
}

long fileutils_is_lowload_aqvd(object* patcher)
{
    return fileutils_is_lowload_aqvdpatcher(patcher, EVENTCONTEXT_VARIANT_AQVD);
}

t_dictionary* fileutils_get_aqvd_info(void)
{
    return device_info(either_device, 0);
}

}
