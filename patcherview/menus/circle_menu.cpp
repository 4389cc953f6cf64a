// Building the circle and inlet menus from menu definitions, tracking the highlighted
// enumerated item, and sending the chosen one.
#include "menus/circle_menu.h"

#include <cstdio>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/hashtab.h"
#include "kiv/jgraphics.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcherview {
namespace {

// Builds a popup from menu definitions, follows the highlighted item, and sends the chosen
// command. makePopup or makeInletPopup fills entries from the installed source, asks the
// enumerators for their lists and records in chosen what each added item stands for; track and
// finish then work from the item ids. An id carries the command number in its upper half and the
// item's index in the lower 16 bits, so both makers, track and send have to agree on that layout.
// Running the menu can free the box or the view, so track, finish and the destructor consult the
// deletion watchers before using them.
constexpr long kFirstFreeNumber = 100;
constexpr long kFirstInletSection = 500;

symbol* menu_key()
{
    return gensym("menu");
}

// Undoes the packing of an id. Command 100 with item 3 is 100 * 65536 + 3 = 6553603; shifting
// right by 16 gives 100 again. The mask removes bit 30 of the id, which is bit 14 after the shift,
// so command numbers must not use that bit.
long command_number(long id)
{
    return (id >> 16) & ~0x4000L;
}

bool theme_colour(const char* name, t_jrgba& out)
{
    t_jrgba off{};
    return jcolor_getcolor(gensym(name), &out, &off) == 0;
}

void set_header_colour(t_jpopupmenu* menu, const char* name)
{
    t_jrgba c{};
    // A colour the theme does not define leaves the menu's header colour as it was.
    if (theme_colour(name, c))
        jpopupmenu_setheadercolor(menu, &c);
}

void header_colour_for(t_jpopupmenu* menu, symbol* command)
{
    char name[256];
    // The colour's name is the command's with "_header" added, so "tint" looks for "tint_header".
    // snprintf cuts a longer name to fit the buffer.
    std::snprintf(name, sizeof name, "%s_header", command ? command->name : "");
    set_header_colour(menu, name);
}

t_jpopupmenu* new_popup()
{
    t_jpopupmenu* p = jpopupmenu_create();
    jpopupmenu_setstandardstyle(p, 1, 0, 0);
    return p;
}

symbol* data_symbol(_atomarray* data, long index)
{
    atom a;
    if (data && atomarray_getindex(data, index, &a) == 0 && atom_gettype(&a) == atomtype_symbol)
        return atom_getsym(&a);
    // A missing array, a bad index or an atom that is not a symbol gives the empty symbol, so
    // callers can read the name without a null check.
    return gensym("");
}

void free_names(char** names, long count)
{
    if (!names)
        return;
    for (long i = 0; i < count; ++i)
        if (names[i])
            sysmem_freeptr(names[i]);
    sysmem_freeptr(names);
}

// Frees the names, shortcuts and icons of a list but leaves its data, which send still needs. A
// static list belongs to its enumerator and is not touched.
void free_lists(EnumeratedList& list)
{
    if (list.isStatic)
        return;
    free_names(list.names, list.count);
    free_names(list.shortcuts, list.count);
    if (list.icons) {
        for (long i = 0; i < list.count; ++i)
            if (list.icons[i])
                jgraphics_surface_destroy(list.icons[i]);
        sysmem_freeptr(list.icons);
    }
    // Cleared because the list is stored after this, and the stored copy must not point at freed
    // memory.
    list.names = list.shortcuts = nullptr;
    list.icons = nullptr;
}

// A submenu being filled between "##pushsubmenu##" and "##popsubmenu##".
struct OpenSubmenu {
    t_jpopupmenu* menu;
    std::string title;
    long items = 0;
};

}  // namespace

// Holds the function that supplies menu definitions. It is returned by reference so that it can be
// installed from outside; until then both makers return false.
BoxMenuSource& box_menu_source()
{
    static BoxMenuSource source = nullptr;
    return source;
}

// The menu's loop runs the program: the box or the whole view may go before it closes.
PostCircularMenu::PostCircularMenu(object* b, object* v)
    : box(b), view(v), boxWatch(b ? objectdeletionwatcher_new(b) : nullptr),
      viewWatch(v ? objectdeletionwatcher_new(v) : nullptr)
{
}

bool PostCircularMenu::boxOrViewGone() const
{
    const auto gone = [](object* o, t_objectdeletionwatcher* w) {
        // A null object was not there to begin with and does not count as gone. An object without
        // a watcher does, since its state can't be known.
        return o && (!w || objectdeletionwatcher_wasobjectdeleted(w));
    };
    return gone(box, boxWatch) || gone(view, viewWatch);
}

PostCircularMenu::~PostCircularMenu()
{
    jpopupmenu_destroy(popup);
    // Has to be worked out before the watchers are freed in the loop below.
    const bool viewGone = view && (!viewWatch || objectdeletionwatcher_wasobjectdeleted(viewWatch));
    for (t_objectdeletionwatcher* w : {boxWatch, viewWatch})
        if (w)
            object_free(w);
    // Puts the view's "menu" entry back as makePopup found it: the saved value if there was one,
    // otherwise no entry. A deleted view is skipped.
    if (storedMenuEntry && !viewGone) {
        if (hadMenuEntry)
            object_obex_storeflags(view, menu_key(), savedMenuEntry, HASHTAB_FLAG_REFERENCE);
        else
            object_obex_chuck(view, menu_key());
    }
    // The enumerators' data lists are ours unless they said they keep them.
    for (auto& [name, list] : itemData)
        if (!list.isStatic && list.data)
            object_free(list.data);
}

bool PostCircularMenu::enumerate(const BoxMenuEntry& entry, EnumeratedList& list)
{
    if (!entry.enumerator || !view)
        return false;
    // The enumerator answers through the pointers it is given. True means it was asked, not that
    // it returned items; a negative count or missing names becomes an empty list.
    object_method(view, entry.enumerator, box, &list.count, &list.names, &list.icons, &list.shortcuts, &list.data,
                  &list.isStatic);
    if (list.count < 0 || !list.names)
        list.count = 0;
    return true;
}

// Must come after addEnumerated, because it frees the names that function reads. One list is kept
// per command, so a second entry with the same command replaces the first; the old data is freed
// unless it is static or the very same object.
void PostCircularMenu::keepData(symbol* command, EnumeratedList& list)
{
    free_lists(list);
    auto it = itemData.find(command);
    if (it != itemData.end() && !it->second.isStatic && it->second.data && it->second.data != list.data)
        object_free(it->second.data);
    itemData[command] = list;
}

void PostCircularMenu::addEnumerated(t_jpopupmenu* into, const BoxMenuEntry& entry, long number,
                                     const EnumeratedList& list)
{
    // The stack's bottom is the menu being filled, its top the innermost open submenu. The bottom
    // menu belongs to the caller and is not destroyed here.
    std::vector<OpenSubmenu> stack{{into, {}, 0}};
    for (long j = 0; j < list.count; ++j) {
        const char* raw = list.names[j] ? list.names[j] : "";
        OpenSubmenu& top = stack.back();
        if (std::strcmp(raw, "-") == 0) {
            jpopupmenu_addseparator(top.menu);
            continue;
        }
        if (std::strcmp(raw, "##pushsubmenu##") == 0) {
            t_jpopupmenu* sub = new_popup();
            header_colour_for(sub, entry.name);
            // The title is the data atom at the marker's own index. The push may move the stack's
            // storage, so top must not be used after it.
            stack.push_back({sub, data_symbol(list.data, j)->name, 0});
            continue;
        }
        if (std::strcmp(raw, "##popsubmenu##") == 0) {
            // A pop without an open submenu is ignored, which keeps the bottom menu on the stack.
            if (stack.size() < 2)
                continue;
            OpenSubmenu done = stack.back();
            stack.pop_back();
            // A submenu without items is dropped, and separators do not count as items. One that
            // is kept counts as an item of its parent, so a parent holding nothing but submenus
            // survives too.
            if (done.items > 0) {
                jpopupmenu_addsubmenu_owned(stack.back().menu, done.title.c_str(), done.menu, 0);
                ++stack.back().items;
            } else {
                jpopupmenu_destroy(done.menu);
            }
            continue;
        }
        // A leading "!" ticks the item and "(" disables it; the mark is not shown, so "!Large"
        // appears as a ticked "Large". Just the first character is looked at.
        const bool ticked = raw[0] == '!';
        const bool disabled = raw[0] == '(';
        const char* text = (ticked || disabled) ? raw + 1 : raw;
        // The index is the position in the enumerator's list, with separators and submenu markers
        // counted: in "A", "-", "B" the last item has index 2. That lets the receiver find it in
        // the same list.
        const long id = ((number * 65536) + j) | kEnumItemBit;
        t_jsurface* icon = list.icons ? list.icons[j] : nullptr;
        const char* shortcut = list.shortcuts ? list.shortcuts[j] : nullptr;
        if (shortcut && shortcut[0])
            jpopupmenu_additemwithshortcut(top.menu, id, text, nullptr, ticked, disabled, icon, nullptr, shortcut);
        else
            jpopupmenu_additem(top.menu, id, text, nullptr, ticked, disabled, icon);
        ++top.items;
        // Keeps its own copy of the text, as raw is freed with the list before the menu is used.
        chosen[id] = {entry.name, entry.target, text};
    }
    // Submenus left open are dropped.
    while (stack.size() > 1) {
        jpopupmenu_destroy(stack.back().menu);
        stack.pop_back();
    }
}

bool PostCircularMenu::makePopup()
{
    auto fill = box_menu_source();
    if (!fill || !view)
        return false;
    popup = new_popup();
    set_header_colour(popup, "patcher_circle_fill");

    symbol* header = nullptr;
    object* o = box ? jbox_get_object(box) : nullptr;
    // "getmenuclassname" answers through the pointer it is given.
    static symbol* const s_menuclassname = gensym("getmenuclassname");
    // The menu's header name comes from the box, then from its object, and last from the class
    // name. zgetfn is asked first so that the message goes only to an object that has it.
    if (box && zgetfn(box, s_menuclassname))
        object_method(box, s_menuclassname, &header);
    if (!header && o && zgetfn(o, s_menuclassname))
        object_method(o, s_menuclassname, &header);
    if (!header)
        header = object_classname(o ? o : box);

    // The previous entry is saved before it is overwritten, for the destructor to restore. The box
    // is stored before the source and the enumerators run, so the entry is in place while they
    // work.
    hadMenuEntry = object_obex_lookup(view, menu_key(), &savedMenuEntry) == 0;
    object_obex_storeflags(view, menu_key(), box, HASHTAB_FLAG_REFERENCE);
    storedMenuEntry = true;

    if (!fill(gensym("modifymenu"), view, entries)) {
        jpopupmenu_destroy(popup);
        popup = nullptr;
        return false;
    }
    if (header && header->name[0])
        jpopupmenu_addheader(popup, header->name);
    long added = 0;
    long nextNumber = kFirstFreeNumber;
    for (size_t i = 0; i < entries.size(); ++i) {
        BoxMenuEntry& entry = entries[i];
        if (entry.kind == BoxMenuEntry::Separator) {
            jpopupmenu_addseparator(popup);
            continue;
        }
        if (entry.kind != BoxMenuEntry::Command || !entry.name) {
            post("item without a command index %d\n", static_cast<int>(i));
            continue;
        }
        if (!entry.enumerator) {
            const char* label = entry.label ? entry.label->name : entry.name->name;
            if (entry.header) {
                jpopupmenu_addheader(popup, label);
                continue;
            }
            const char* text = entry.displayName.empty() ? label : entry.displayName.c_str();
            const long id = entry.id * 65536;
            jpopupmenu_additem(popup, id, text, nullptr, entry.checked, !entry.enabled, nullptr);
            chosen[id] = {entry.name, entry.target, text};
            ++added;
            continue;
        }
        // Self-filling and submenu entries without a number get one from 100 up: the first such
        // entry becomes 100, the next 101. Without it their ids would share command number 0, and
        // track could not tell them apart.
        if ((entry.selfFilling || entry.submenu) && entry.id == 0)
            entry.id = nextNumber++;
        if (entry.selfFilling) {
            // The enumerator adds its items to the popup itself and is given the first id to count
            // from. It counts as one added item here.
            object_method(view, entry.enumerator, box, reinterpret_cast<void*>((entry.id * 65536) | kEnumItemBit),
                          popup);
            ++added;
            continue;
        }
        EnumeratedList list;
        if (!enumerate(entry, list))
            continue;
        const size_t before = chosen.size();
        if (entry.submenu) {
            t_jpopupmenu* sub = new_popup();
            addEnumerated(sub, entry, entry.id, list);
            // The size of chosen before and after shows whether the list produced items; an empty
            // submenu is destroyed instead of attached.
            if (chosen.size() > before) {
                jpopupmenu_addsubmenu_owned(popup, entry.label ? entry.label->name : entry.name->name, sub, 0);
                ++added;
            } else {
                jpopupmenu_destroy(sub);
            }
        } else {
            addEnumerated(popup, entry, entry.id, list);
            added += static_cast<long>(chosen.size() - before);
        }
        keepData(entry.name, list);
    }
    // Headers and separators alone do not make a menu, so the popup is dropped and the caller gets
    // false.
    if (added == 0) {
        jpopupmenu_destroy(popup);
        popup = nullptr;
        return false;
    }
    return true;
}

bool PostCircularMenu::makeInletPopup()
{
    auto fill = box_menu_source();
    if (!fill || !view)
        return false;
    symbol* name = nullptr;
    // The patcher may name its own menu definition for inlets; without a usable name
    // "boxinletmenu" is used.
    if (object* patcher = box ? jbox_get_patcher(box) : nullptr)
        if (zgetfn(patcher, gensym("inletmenuname")))
            name = static_cast<symbol*>(object_method(patcher, gensym("inletmenuname")));
    if (!name || !name->name[0])
        name = gensym("boxinletmenu");
    if (!fill(name, view, entries))
        return false;
    popup = new_popup();
    long section = kFirstInletSection;
    for (BoxMenuEntry& entry : entries) {
        // The number is taken before entries are skipped, so it follows the position in the
        // definition: the third entry is 502 even if the first two give nothing.
        const long number = section++;
        if (entry.kind != BoxMenuEntry::Command || !entry.enumerator)
            continue;
        EnumeratedList list;
        if (!enumerate(entry, list))
            continue;
        header_colour_for(popup, entry.name);
        jpopupmenu_addheader(popup, entry.label ? entry.label->name : entry.name->name);
        // Written back to the entry because track finds the command by comparing this number with
        // the one in the id.
        entry.id = number;
        addEnumerated(popup, entry, number, list);
        keepData(entry.name, list);
    }
    if (chosen.empty()) {
        jpopupmenu_destroy(popup);
        popup = nullptr;
        return false;
    }
    return true;
}

// Tells the view which enumerated item is highlighted. An item sends "enumitemtrack" with six
// atoms: command, box, text, index, enabled and ticked; no highlight or a separator sends just
// command and box, once, for the item last reported.
void PostCircularMenu::track(const char* text, long id, long enabled, long ticked, long separator)
{
    if (boxOrViewGone()) {
        // The tracking state is dropped without a message, since there may be no view left to
        // receive it.
        trackedCommand = nullptr;
        trackedItem = 0;
        return;
    }
    if (text && id != 0 && id != kNoHighlightId && !separator) {
        if (!(id & kEnumItemBit))
            return;
        const long number = command_number(id);
        for (const BoxMenuEntry& entry : entries) {
            if (entry.kind != BoxMenuEntry::Command || entry.id != number || !entry.name)
                continue;
            atom av[6];
            atom_setsym(av, entry.name);
            atom_setobj(av + 1, box);
            atom_setsym(av + 2, gensym(text));
            atom_setlong(av + 3, id & 0xffff);
            atom_setlong(av + 4, enabled);
            atom_setlong(av + 5, ticked);
            object_method_typed(view, gensym("enumitemtrack"), 6, av, nullptr);
            trackedCommand = entry.name;
            trackedItem = id;
            return;
        }
        return;
    }
    if (trackedCommand) {
        atom av[2];
        atom_setsym(av, trackedCommand);
        atom_setobj(av + 1, box);
        object_method_typed(view, gensym("enumitemtrack"), 2, av, nullptr);
        trackedCommand = nullptr;
        trackedItem = 0;
    }
}

// Commands aimed at "kiv" go to the object bound to that symbol, which may be null; other targets,
// null included, mean the view.
object* PostCircularMenu::receiverFor(symbol* target) const
{
    if (target == gensym("kiv"))
        return static_cast<object*>(gensym("kiv")->binding);
    return view;
}

void PostCircularMenu::send(long result)
{
    auto it = chosen.find(result);
    if (it == chosen.end()) {
        post("no menu item found %d %d\n", static_cast<int>(command_number(result)),
             static_cast<int>(result & 0xffff));
        return;
    }
    const Chosen& c = it->second;
    object* receiver = receiverFor(c.target);
    if (!receiver)
        return;
    auto data = itemData.find(c.command);
    // An enumerated item passes its list index and the list's data. A plain command's id has zero
    // in its lower half: number 7 is 7 * 65536 = 458752, so its index is 0.
    atom av[4];
    atom_setlong(av, result & 0xffff);
    atom_setsym(av + 1, gensym(c.text.c_str()));
    atom_setobj(av + 2, box);
    atom_setobj(av + 3, data != itemData.end() ? data->second.data : nullptr);
    // Commands take their arguments with room for an answer; without it they are not called.
    atom answer;
    object_method_typed(receiver, c.command, 4, av, &answer);
}

void PostCircularMenu::finish(long result)
{
    // The menu has closed by now and its loop may have freed the box or the view, in which case
    // the choice is discarded.
    if (boxOrViewGone())
        return;
    // The highlight is ended before the command goes out, so the view is not left showing a
    // tracked item while the command runs. A result of 0 means nothing was chosen.
    if (trackedCommand)
        track(nullptr, 0, 0, 0, 0);
    if (result != 0)
        send(result);
}

}  // namespace kiv::patcherview
