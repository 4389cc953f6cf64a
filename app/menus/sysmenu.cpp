// The platform menu layer over the toolkit's menu records.
#include "menus/sysmenu.h"

#include <cctype>
#include <string>

#include "kiv/jm.h"

namespace {

// Passes menu operations through a table of function pointers, s_layer, which starts as the
// toolkit's table and can be swapped with sysmenu_setlayer. A menu handle belongs to the layer
// that made it, so layers should be swapped only while no menus of the old one are in use.
// Deleting all items, titles, ids and the bar functions bypass the table and call the toolkit
// directly, so they need the toolkit's own handles.
t_jm* as_jm(void* m)
{
    return static_cast<t_jm*>(m);
}

// The entries are matched to the fields of t_sysmenu_layer by position, so a new field must go in
// at the same place in both. Arguments the toolkit calls do not take, such as tag and mark, are
// dropped here.
const t_sysmenu_layer s_toolkit_layer = {
    [](short id, const char* title) -> void* { return jm_new(id, title); },
    [](void* m) { jm_delete(as_jm(m)); },
    [](void* m, long, void* ref) { jm_setreference(as_jm(m), static_cast<object*>(ref)); },
    [](void* m) { jm_appendseparator(as_jm(m)); },
    [](void* m, const char* text) { jm_appenditem(as_jm(m), text); },
    [](void* m) -> long { return static_cast<long>(jm_itemcount(as_jm(m))); },
    [](void* m, short n) { jm_deleteitem(as_jm(m), n); },
    [](void* m, short n, void* sub) { jm_assignsubmenu(as_jm(m), n, as_jm(sub)); },
    [](void* m, short n, long id) { jm_setcmdid(as_jm(m), n, id); },
    [](void* m, long id, short, short kind, long key, short mods, short fkey) {
        // The entry is given by its command id; its number is not passed on.
        jm_setshortcut(as_jm(m), id, kind, key, mods, fkey);
    },
    [](void* m, short n, short state) { jm_checkitem(as_jm(m), n, state); },
    [](void* m, short n, short* state) -> short { return jm_getcheck(as_jm(m), n, state); },
    [](void* m, short n, short header) { jm_setheader(as_jm(m), n, header); },
    [](void* m, short n, short enabled) { jm_setitem(as_jm(m), n, enabled); },
    [](void* m, short n, char* text, long size) {
        // Size is tested first, so a buffer of size 0 is not written to.
        if (size > 0 && jm_gettext(as_jm(m), n, text, size) == nullptr)
            text[0] = '\0';
    },
    [](void* m, short n, const char* text) { jm_settext(as_jm(m), n, text); },
    [] { jm_update(); },
    [](void* m, short, short, short) -> long { return static_cast<long>(jm_popup(as_jm(m), nullptr, 0, 0)); },
    [](void* m, short position) { jm_insertmenu(as_jm(m), position); },
};

// Stays non-null, because sysmenu_setlayer replaces null with the toolkit's table; the wrappers
// call through it without a test.
const t_sysmenu_layer* s_layer = &s_toolkit_layer;

}  // namespace

const t_sysmenu_layer* sysmenu_setlayer(const t_sysmenu_layer* layer)
{
    const t_sysmenu_layer* was = s_layer;
    // Only the pointer is kept, so the caller's table must live as long as it is installed.
    s_layer = layer != nullptr ? layer : &s_toolkit_layer;
    return was;
}

void sysmenu_init(void) {}

void* sysmenu_new(short id, const char* title)
{
    return s_layer->newmenu(id, title);
}

void sysmenu_dispose(void* menu)
{
    if (menu != nullptr)
        s_layer->dispose(menu);
}

void sysmenu_setreference(void* menu, long tag, void* ref)
{
    s_layer->setreference(menu, tag, ref);
}

void sysmenu_appendseparator(void* menu)
{
    s_layer->appendseparator(menu);
}

void sysmenu_appendrawitem(void* menu, const char* text)
{
    s_layer->appendrawitem(menu, text);
}

void sysmenu_appenditem(void* menu, const char* text)
{
    const std::string given = text != nullptr ? text : "";
    const std::size_t n = given.size();
    // "Save/S" has 6 characters with "/" at index 4, so it goes out untouched. "1/2" also has "/"
    // second to last but starts with a digit and goes on below. The cast is needed because isdigit
    // is undefined for negative char values.
    if (n >= 2 && given[n - 2] == '/' && !std::isdigit(static_cast<unsigned char>(given[0]))) {
        s_layer->appendrawitem(menu, given.c_str());
        return;
    }
    std::string prepared = given;
    // "-x" becomes " -x", while a lone "-" fails n > 1 and is passed on unchanged.
    if (n > 1 && given[0] == '-')
        prepared.insert(prepared.begin(), ' ');
    else if (n == 0)
        prepared = " ";
    s_layer->appendrawitem(menu, prepared.c_str());
}

long sysmenu_itemcount(void* menu)
{
    return s_layer->itemcount(menu);
}

void sysmenu_deleteitem(void* menu, short n)
{
    s_layer->deleteitem(menu, n);
}

void sysmenu_deleteallitems(void* menu)
{
    if (menu != nullptr)
        jm_deleteallitems(as_jm(menu));
}

void sysmenu_gettitle(void* menu, char* title, long size)
{
    if (title == nullptr || size <= 0)
        return;
    // Emptied before the menu is tested, so a null menu still gives the caller a terminated text.
    title[0] = '\0';
    if (menu != nullptr)
        jm_gettitle(as_jm(menu), title, size);
}

long sysmenu_getid(void* menu)
{
    return menu != nullptr ? static_cast<long>(jm_getid(as_jm(menu))) : 0;
}

void sysmenu_insertsubmenu(void*) {}

void sysmenu_copyitems(void) {}

long sysmenu_gethelp(void)
{
    return -1;
}

void sysmenu_assignsubmenu(void* menu, short n, void* submenu)
{
    s_layer->assignsubmenu(menu, n, submenu);
}

void sysmenu_cmdid_set(void* menu, short n, long id)
{
    s_layer->cmdid_set(menu, n, id);
}

void sysmenu_setshortcut(void* menu, long id, short n, short kind, long key, short modifiers, short fkey)
{
    // Any other kind leaves the entry as it is, including a shortcut installed earlier.
    if (kind == 1 || kind == 2)
        s_layer->setshortcut(menu, id, n, kind, key, modifiers, fkey);
}

void sysmenu_checkitem(void* menu, short n, short state)
{
    s_layer->checkitem(menu, n, state);
}

short sysmenu_getcheck(void* menu, short n, short* state)
{
    return s_layer->getcheck(menu, n, state);
}

void sysmenu_setheader(void* menu, short n, short header)
{
    s_layer->setheader(menu, n, header);
}

void sysmenu_setitem(void* menu, short n, short enabled)
{
    s_layer->setitem(menu, n, enabled);
}

void sysmenu_gettext(void* menu, short n, char* text, long size)
{
    s_layer->gettext(menu, n, text, size);
}

void sysmenu_settext(void* menu, short n, const char* text)
{
    s_layer->settext(menu, n, text);
}

void sysmenu_update(void)
{
    s_layer->update();
}

long sysmenu_cmdid_popup(void* menu, short a, short b, short mark)
{
    return s_layer->popup(menu, a, b, mark);
}

void sysmenu_insert(void* menu, short position)
{
    if (menu != nullptr)
        s_layer->insert(menu, position);
}

void* sysmenu_getbar(void)
{
    return jm_getbar();
}

void sysmenu_setbar(void* bar)
{
    jm_setbar(bar);
}

void sysmenu_clearbar(void)
{
    // Only takes the bar out of the windows; the model is destroyed separately with
    // sysmenu_destroybar.
    jm_setbar(nullptr);
}

void sysmenu_destroybar(void* bar)
{
    if (bar != nullptr)
        jm_destroybar(bar);
}
