// A command menu popped up for a window: its chosen item goes to the window like a menu bar choice.
#include "kiv/symbol.h"
#include "kiv/watched_object.h"
#include "menus/jmenu_internal.h"
#include "menus/sysmenu.h"

using namespace kiv::app::menus;

t_kiv_err jmenu_popup(t_jmenuobj* menu, object* targetwind, long a, long b, symbol* command)
{
    if (menu == nullptr || menu->platform == nullptr)
        return KIV_ERR_GENERIC;
    short mark = 0;
    if (command != nullptr)
        for (t_jmenuitem* item : items_of(menu))
            if (item->kind == JMENUITEM_COMMAND && item->command && item->command->message == command) {
                mark = item->position;
                break;
            }
    jmenu_settargetwind(targetwind);
    jmenu_setpopuptarget(targetwind ? static_cast<object*>(object_method(targetwind, gensym("getassoc"))) : nullptr);
    // The menu runs events: closing the window meanwhile drops the choice.
    const kiv::toolkit::WatchedObject window(targetwind);
    const long id = sysmenu_cmdid_popup(menu->platform, static_cast<short>(b), static_cast<short>(a), mark);
    if (id != 0 && (!targetwind || window.get()))
        jmenu_process(id, targetwind);
    jmenu_setpopuptarget(nullptr);
    jmenu_settargetwind(nullptr);
    return 0;
}
