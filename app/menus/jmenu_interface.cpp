// The interface definition: its sections read in order into commands, menus, the menu bar,
// command groups and the toolbar records; the file's "interface" dictionary is kept.
#include <cstring>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/fileinfo.h"
#include "kiv/json.h"
#include "kiv/symbol.h"
#include "menus/interface_entries.h"
#include "menus/jmenu.h"
#include "menus/jmenubar.h"
#include "toolbar/jtoolbar.h"

using kiv::app::each_dictionary;

namespace {

constexpr t_fourcc kText = 0x54455854;  // 'TEXT'
constexpr t_fourcc kJson = 0x4a534f4e;  // 'JSON'

// The root dictionary of the last file read, which owns the kept "interface" dictionary.
t_dictionary*& kept_root()
{
    static t_dictionary* root = nullptr;
    return root;
}

t_dictionary*& kept_interface()
{
    static t_dictionary* d = nullptr;
    return d;
}

bool has_json_suffix(const char* name)
{
    const size_t n = std::strlen(name);
    return n >= 5 && std::strcmp(name + n - 5, ".json") == 0;
}

}  // namespace

t_kiv_err jmenu_interface_fromdictionary(t_dictionary* d)
{
    if (d == nullptr)
        return KIV_ERR_INVALID_PTR;
    jmenu_init();
    each_dictionary(d, "commands", [](t_dictionary* c) { jcommand_fromdictionary(c); });
    each_dictionary(d, "menus", [](t_dictionary* m) { jmenu_fromdictionary(m); });
    t_dictionary* bar = nullptr;
    if (dictionary_getdictionary(d, gensym("menubar"), reinterpret_cast<object**>(&bar)) == 0 && bar != nullptr)
        jmenubar_fromdictionary(bar, gensym("menus"));
    each_dictionary(d, "commandgroups", [](t_dictionary* g) { jcommandgroup_fromdictionary(g); });
    jtoolbar_interface_fromdictionary(d);
    return 0;
}

t_kiv_err jmenu_interface_fromjsonfile(const char* filename, short path)
{
    t_dictionary* root = nullptr;
    const t_kiv_err err = dictionary_read(filename, path, &root);
    if (err != 0 || root == nullptr)
        return err != 0 ? err : KIV_ERR_GENERIC;
    t_dictionary* d = nullptr;
    if (!dictionary_entryisdictionary(root, gensym("interface")) ||
        dictionary_getdictionary(root, gensym("interface"), reinterpret_cast<object**>(&d)) != 0 || d == nullptr) {
        object_free(root);
        return err;
    }
    jmenu_interface_fromdictionary(d);
    jmenu_interface_forget();
    kept_root() = root;
    kept_interface() = d;
    return 0;
}

t_kiv_err jmenu_interface_fromfile(const char* filename, short path)
{
    t_fileinfo info{};
    if (filename == nullptr || path_fileinfo(filename, path, &info) != 0)
        return -1;
    // A ".json" file has no registered type here; it stands for the JSON type.
    const t_fourcc type = info.type == 0 && has_json_suffix(filename) ? kJson : info.type;
    if (type != kText && type != kJson)
        return 0;
    return jmenu_interface_fromjsonfile(filename, path);
}

t_dictionary* jmenu_interface_getdictionary(void)
{
    return kept_interface();
}

void jmenu_interface_forget(void)
{
    if (kept_root() != nullptr)
        object_free(kept_root());
    kept_root() = nullptr;
    kept_interface() = nullptr;
}
