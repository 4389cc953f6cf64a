// A popup menu of plain texts through a temporary menu and command.
#include <cstddef>
#include <vector>

#include "kiv/atom.h"
#include "kiv/symbol.h"
#include "menus/jmenu_internal.h"
#include "menus/sysmenu.h"

namespace kiv::app::menus {

// Shows a list of texts as a popup and returns the index of the chosen one, by posing as an
// ordinary enumerated command. The popup function binds a proxy object to a private name, makes a
// temporary "invoke" command aimed at that name and puts it in a temporary menu. Enumeration turns
// the texts into items, and processing the choice brings its text back to the proxy, which records
// the index. Afterwards the command table and the binding are put back as they were.
struct MenuProxy {
    object ob;
    long count;
    // Borrowed from the popup function's local vector, so valid only while that call runs.
    std::vector<symbol*>* symbols;
    t_atom_long chosen;
};

size_t menu_proxy_size()
{
    return sizeof(MenuProxy);
}

t_kiv_err menu_proxy_enumerate(object* proxy, t_jmenuobj* menu, t_jcommand* command)
{
    const auto* x = reinterpret_cast<MenuProxy*>(proxy);
    for (symbol* s : *x->symbols) {
        // "-" becomes a separator. "(Cut" is shown as "Cut", which no longer equals the stored
        // text, so choosing by that text does not match this entry.
        if (s == gensym("-"))
            jmenu_addseparator(menu);
        else if (s->name[0] == '(')
            jmenu_addenum3(menu, command, s->name + 1, nullptr, 0);
        else
            jmenu_addenum2(menu, command, s->name, nullptr);
    }
    return 0;
}

void* menu_proxy_invoke(object* proxy, symbol*, long argc, atom* argv, atom* rv)
{
    auto* x = reinterpret_cast<MenuProxy*>(proxy);
    if (argc < 1 || atom_gettype(argv) != atomtype_symbol)
        return nullptr;
    symbol* chosen = atom_getsym(argv);
    // The index counts separators too: in "Cut", "-", "Paste" the last gives 2. Of equal texts the
    // first wins.
    for (size_t i = 0; i < x->symbols->size(); ++i)
        if ((*x->symbols)[i] == chosen) {
            x->chosen = static_cast<t_atom_long>(i);
            if (rv != nullptr)
                atom_setsym(rv, chosen);
            return chosen;
        }
    return nullptr;
}

}  // namespace kiv::app::menus

using namespace kiv::app::menus;

t_atom_long jmenu_proxy_popup(long count, symbol** symbols, object* owner, long a, long b)
{
    // The proxy's binding and its "invoke" command are process-wide: one popup at a time.
    static bool s_open = false;
    object* window = window_of(owner);
    if (s_open || window == nullptr || count < 1 || symbols == nullptr)
        return -1;
    auto* proxy = static_cast<MenuProxy*>(proxy_alloc());
    if (proxy == nullptr)
        return -1;
    s_open = true;
    std::vector<symbol*> texts(symbols, symbols + count);
    proxy->count = count;
    proxy->symbols = &texts;
    // Stays -1 unless a choice matches, so a dismissed popup returns the same value as a refused
    // call.
    proxy->chosen = -1;
    symbol* name = gensym("__jmenu_proxy__");
    void* saved = name->binding;
    name->binding = proxy;
    // The command stands in the table like any other while the popup is open.
    symbol* invokename = gensym("invoke");
    auto& byname = tables().commands_by_name;
    const auto previous = byname.find(invokename);
    // A command already named "invoke" is set aside here and put back after the popup.
    t_jcommand* replaced = previous != byname.end() ? previous->second : nullptr;
    t_jcommand* invoke = command_make(invokename, gensym("Inv"), name, name, gensym("enumerate"), nullptr, nullptr,
                                      nullptr, 0, 0);
    byname[invokename] = invoke;
    symbol* proxypop = gensym("proxypop");
    symbol* none = empty();
    t_jmenuobj* menu = jmenu_new(proxypop, proxypop, none, none, none, none, none, none, 0, 0, 0, nullptr);
    jmenu_add(menu, invoke);
    jmenu_settargetwind(window);
    jmenu_setpopuptarget(owner);
    const long id = sysmenu_cmdid_popup(menu->platform, static_cast<short>(b), static_cast<short>(a), 0);
    if (id != 0)
        jmenu_process(id, window);
    jmenu_setpopuptarget(nullptr);
    jmenu_settargetwind(nullptr);
    // The menu goes before the command, since its items refer to it.
    jmenu_free(menu);
    if (replaced != nullptr)
        byname[invokename] = replaced;
    else
        byname.erase(invokename);
    command_free(invoke);
    name->binding = saved;
    // Read out before the proxy that holds it is freed.
    const t_atom_long chosen = proxy->chosen;
    object_free(proxy);
    s_open = false;
    return chosen;
}
