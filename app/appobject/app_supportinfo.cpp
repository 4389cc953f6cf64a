// The support information: a dictionary bound to "#kiv:supportinfo" with the version line,
// platform, processor and system version, copied to the clipboard as JSON or sent by name.
#include "appobject/app_supportinfo.h"

#include <sys/utsname.h>

#include <cstdio>
#include <string>

#include "appobject/app_object_record.h"
#include "kiv/atom.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systemclip.h"
#include "kiv/version.h"

// The value object layer's name of a registered object, or null.
extern "C" symbol* dictobj_namefromptr(void* x);

namespace kiv::app {
namespace {

symbol* sym_record()
{
    static symbol* const s = gensym("#kiv:supportinfo");
    return s;
}

t_dictionary* record()
{
    return static_cast<t_dictionary*>(sym_record()->binding);
}

bool s_registered = false;

// "Linux RELEASE MACHINE", at most 511 characters.
std::string os_version()
{
    utsname u{};
    if (uname(&u) != 0)
        return "Linux";
    std::string text = std::string(u.sysname) + " " + u.release + " " + u.machine;
    return text.substr(0, 511);
}

void app_copysupportinfotoclipboard(object*)
{
    t_dictionary* d = record();
    if (!d)
        return;
    kiv_makesupportinfo(d);
    t_jsonwriter* w = jsonwriter_new();
    if (!w)
        return;
    t_handle text = nullptr;
    if (jsonwriter_writedictionary(w, d) == 0 && jsonwriter_getoutput(w, &text) == 0 && text && *text)
        systemclip_puttext_open(*text, std::char_traits<char>::length(*text));
    object_free(w);
}

void app_getsupportinfo(object*, symbol* receiver)
{
    t_dictionary* d = record();
    if (!d || !receiver || !receiver->binding)
        return;
    kiv_makesupportinfo(d);
    symbol* name = dictobj_namefromptr(d);
    if (!name) {
        dictobj_register(d, &name);
        s_registered = name != nullptr;
    }
    if (!name)
        return;
    atom a;
    atom_setsym(&a, name);
    object_method_typed(static_cast<object*>(receiver->binding), gensym("dictionary"), 1, &a, nullptr);
}

}  // namespace

void kiv_makesupportinfo(t_dictionary* d)
{
    if (!d)
        return;
    const std::string version = std::string("Kiv ") + KIV_VERSION_TEXT + " (" + KIV_VERSION_TEXT + ") x64 linux";
    dictionary_appendstring(d, gensym("version"), version.c_str());
    dictionary_appendstring(d, gensym("platform"), "linux");
    dictionary_appendstring(d, gensym("arch"), "x64");
    dictionary_appendstring(d, gensym("osversion"), os_version().c_str());
}

void supportinfo_init()
{
    if (record())
        return;
    if (t_dictionary* d = dictionary_new()) {
        kiv_makesupportinfo(d);
        sym_record()->binding = d;
    }
}

void add_supportinfo_messages(kivclass* c)
{
    class_addmethod(c, app_method(&app_copysupportinfotoclipboard), "copysupportinfotoclipboard", 0);
    class_addmethod(c, app_method(&app_getsupportinfo), "getsupportinfo", atomtype_symbol, 0);
}

void supportinfo_free()
{
    t_dictionary* d = record();
    if (!d)
        return;
    sym_record()->binding = nullptr;
    if (s_registered)
        dictobj_release(d);
    else
        object_free(d);
    s_registered = false;
}

}  // namespace kiv::app
