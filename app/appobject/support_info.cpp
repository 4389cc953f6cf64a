/*
 * Collects facts about the program and its settings in one dictionary. supportinfo_makerecord
 * builds it with the fixed entries, publishes it through an atomic pointer and binds it to a
 * symbol. kiv_makesupportinfo then fills in the current settings from the application object, so
 * it has an effect only after the record and that object exist. It can run again to refresh them.
 */
#include "appobject/support_info.h"

#include <atomic>

#include "appobject/app_object.h"
#include "appobject/app_object_record.h"
#include "kiv/attr.h"
#include "kiv/symbol.h"
#include "kiv/version.h"
#include "packages/packages.h"
#include "shell/sysinfo.h"

namespace kiv::app {
namespace {

// Set once, after the four fixed entries are in place, so a reader that sees the pointer also sees
// those entries.
std::atomic<t_dictionary*> s_record{nullptr};

symbol* info_sym(const char* s)
{
    return gensym(s);
}

// Floats read from attributes pass through single precision.
void append_float(t_dictionary* d, object* x, const char* key, const char* attribute)
{
    // The cast shows in the stored value: an attribute of 0.1 is kept as about 0.100000001.
    dictionary_appendfloat(d, info_sym(key), static_cast<float>(object_attr_getfloat(x, info_sym(attribute))));
}

void append_long(t_dictionary* d, object* x, const char* key, const char* attribute)
{
    dictionary_appendlong(d, info_sym(key), object_attr_getlong(x, info_sym(attribute)));
}

// One word serves as both attribute name and key. A null symbol is stored as the empty one, so the
// entry exists either way.
void append_symbol(t_dictionary* d, object* x, const char* key)
{
    symbol* s = object_attr_getsym(x, info_sym(key));
    dictionary_appendsym(d, info_sym(key), s ? s : info_sym(""));
}

}  // namespace

const char* supportinfo_versionline()
{
    return KIV_VERSION_TEXT " (release) x64 linux";
}

void supportinfo_makerecord()
{
    if (s_record.load(std::memory_order_acquire))
        return;
    t_dictionary* d = dictionary_new();
    if (!d)
        return;
    dictionary_appendstring(d, info_sym("version"), supportinfo_versionline());
    dictionary_appendstring(d, info_sym("platform"), "linux");
    dictionary_appendstring(d, info_sym("arch"), sysinfo_getarchitecture());
    dictionary_appendstring(d, info_sym("osversion"), sysinfo_getosversionstring());
    t_dictionary* expected = nullptr;
    // Two threads can both pass the check at the top and build a dictionary each. The exchange
    // lets the first one in; the other frees its own and leaves the binding alone.
    if (!s_record.compare_exchange_strong(expected, d, std::memory_order_acq_rel)) {
        object_free(d);
        return;
    }
    info_sym("#kiv:supportinfo")->binding = d;
}

t_dictionary* supportinfo_record()
{
    return s_record.load(std::memory_order_acquire);
}

}  // namespace kiv::app

void kiv_makesupportinfo(void)
{
    using namespace kiv::app;
    t_dictionary* d = supportinfo_record();
    object* x = app_object();
    if (!d || !x)
        return;
    // Some settings are read straight from the object's fields, the rest through its attributes.
    const auto* k = reinterpret_cast<const t_kiv*>(x);
    dictionary_appendlong(d, info_sym("eventinterval"), k->eventinterval);
    append_float(d, x, "schedinterval", "setinterval");
    dictionary_appendsym(d, info_sym("overdrive"), info_sym(object_attr_getlong(x, info_sym("overdrive")) ? "on" : "off"));
    append_long(d, x, "pollthrottle", "setpollthrottle");
    append_long(d, x, "queuethrottle", "setqueuethrottle");
    append_long(d, x, "sysqelemthrottle", "setsysqelemthrottle");
    append_float(d, x, "refreshrate", "refreshrate");
    append_float(d, x, "schedslop", "setslop");
    append_long(d, x, "eventprobing", "eventprobing");
    dictionary_appendsym(d, info_sym("mixerparallel"), info_sym(k->mixerparallel ? "on" : "off"));
    dictionary_appendlong(d, info_sym("mixercrossfade"), k->mixergbitmode);
    dictionary_appendfloat(d, info_sym("mixerlatency"), static_cast<float>(k->mixerlatency));
    dictionary_appendfloat(d, info_sym("mixerramptime"), static_cast<float>(k->mixerramptime));
    append_symbol(d, x, "videoengine");
    append_symbol(d, x, "gfxengine");
    // When no package information comes back, the entry is left as it was.
    if (t_dictionary* packages = packages_cloneinfo(1))
        dictionary_appenddictionary(d, info_sym("packages"), reinterpret_cast<object*>(packages));
}
