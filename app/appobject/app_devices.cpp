#include "appobject/app_devices.h"

#include "kiv/atom.h"
#include "kiv/jdevicefile.h"
#include "kiv/post.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"

namespace kiv::app {
namespace {

template <typename R, typename... A>
method as_method(R (*f)(A...))
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// A file saved by a newer major version is loaded after a warning; the answer is always 0
// (load it).
t_atom_long app_checkpatcherversion(object*, t_atom_long major, t_atom_long minor, t_atom_long revision)
{
    const short ours = kivversion();
    const int our_major = (ours >> 8) & 0xF;
    if (major <= our_major)
        return 0;
    const int our_minor = (ours >> 4) & 0xF;
    const int our_revision = ours & 0xF;
    error("This file was saved by Kiv %lld.%lld.%lld.", static_cast<long long>(major),
          static_cast<long long>(minor), static_cast<long long>(revision));
    error("You are running Kiv %d.%d.%d.", our_major, our_minor, our_revision);
    error("It may use objects or settings that this version does not know,");
    error("so it may not work as it did when it was saved.");
    error("Saving it with this version may lose what this version does not know.");
    return 0;
}

// "makeaqvd KIND FILENAME PATH [BROWSERTEXT]".
void app_makeaqvd(object*, symbol*, long ac, atom* av)
{
    if (ac < 3 || !av || atom_gettype(av + 1) != atomtype_symbol)
        return;
    symbol* text = ac > 3 ? atom_getsym(av + 3) : nullptr;
    aqvd_makefile(atom_getsym(av), atom_getsym(av + 1)->name, static_cast<short>(atom_getlong(av + 2)), text);
}

}  // namespace

void add_device_messages(kivclass* c)
{
    class_addmethod(c, as_method(&app_checkpatcherversion), "checkpatcherversion", atomtype_cant, 0);
    class_addmethod(c, as_method(&app_makeaqvd), "makeaqvd", atomtype_gimme, 0);
}

}  // namespace kiv::app
