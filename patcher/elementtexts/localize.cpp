// The table of interface element texts: class symbol -> (key symbol -> text symbol), filled
// at start-up and read from any thread.
#include <mutex>
#include <unordered_map>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/fileinfo.h"
#include "kiv/folders.h"
#include "kiv/jelementtexts.h"
#include "kiv/json.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

namespace kiv::patcher::elementtexts {
namespace {

using Keys = std::unordered_map<symbol*, symbol*>;  // a key without text maps to null

// Guards s_classes, both when a class is stored and when a text is looked up.
std::mutex s_mutex;
std::unordered_map<symbol*, Keys> s_classes;

// The dictionaries held in an array entry of d.
template <class F>
void each_dictionary(t_dictionary* d, const char* key, F&& visit)
{
    object* array = nullptr;
    if (dictionary_getatomarray(d, gensym(key), &array) != 0 || !array)
        return;
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(array), &ac, &av);
    for (long i = 0; i < ac; ++i)
        if (atomisdictionary(av + i))
            visit(static_cast<t_dictionary*>(atom_getobj(av + i)));
}

}  // namespace
}  // namespace kiv::patcher::elementtexts

using namespace kiv::patcher::elementtexts;

extern "C" {

// Builds the whole key map first and stores it in one step, so a reader sees either the previous
// texts of the class or the new ones. Returns -1 without touching the table when the dictionary or
// its class name is missing.
t_kiv_err localize_class_fromdictionary(t_dictionary* d)
{
    symbol* classname = nullptr;
    if (!d || dictionary_getsym(d, gensym("class"), &classname) != 0 || !classname)
        return -1;
    Keys keys;
    each_dictionary(d, "elements", [&](t_dictionary* e) {
        symbol* id = nullptr;
        if (dictionary_getsym(e, gensym("id"), &id) != 0 || !id)
            return;
        symbol* label = nullptr;
        // An element without a label is still entered, with null as its text; when an id occurs
        // twice, the later element wins.
        keys[id] = dictionary_getsym(e, gensym("label"), &label) == 0 && label ? symbol_tr(label) : nullptr;
    });
    // Taken only now, so that lookups do not wait while labels are translated.
    std::lock_guard<std::mutex> hold(s_mutex);
    // Replaces the earlier map of this class instead of merging: keys absent from the new
    // dictionary are gone.
    s_classes[classname] = std::move(keys);
    return 0;
}

t_kiv_err localize_interface_fromjsonfile(const char* name, short path)
{
    t_dictionary* d = nullptr;
    const t_kiv_err err = dictionary_read(name, path, &d);
    // A read that reports success but yields no dictionary also counts as a failure.
    if (err != 0 || !d)
        return err ? err : -1;
    each_dictionary(d, "kivelements", [](t_dictionary* c) { localize_class_fromdictionary(c); });
    object_free(d);
    return 0;
}

t_kiv_err localize_init(void)
{
    short folder = 0;
    // Having no such folder or file is not an error: the table then stays empty and lookups fall
    // back to the key's own name.
    if (path_sysnameinpath("interfaces", &folder) != 0)
        return 0;
    t_fileinfo info;
    if (path_fileinfo("kivelements.json", folder, &info) == 0)
        localize_interface_fromjsonfile("kivelements.json", folder);
    return 0;
}

// Returns 0 when a text is found and -1 otherwise, but fills result in both cases, so a caller can
// display it without testing the return value.
t_kiv_err localize_lookupstring(symbol* classname, symbol* key, const char** result)
{
    const char* text = key ? key->name : "";
    t_kiv_err found = -1;
    {
        std::lock_guard<std::mutex> hold(s_mutex);
        auto c = s_classes.find(classname);
        if (c != s_classes.end()) {
            auto k = c->second.find(key);
            // A key stored with null text is treated like an unknown key.
            if (k != c->second.end() && k->second) {
                text = k->second->name;
                found = 0;
            }
        }
    }
    if (result)
        *result = text;
    return found;
}

}  // extern "C"
