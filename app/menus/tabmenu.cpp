// The tab menu of a patcher view and the action of its chosen item.
#include "menus/tabmenu.h"

#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jpopupmenu.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"
#include "menus/jmenu.h"

namespace kiv::app {
namespace {

// Fills a popup menu from the items of "tab_actionmenu" and later runs the action of the chosen
// row. tabmenu_popup appends one table entry for each row it adds, separators and headers
// included, so a row's number is its place in the table counted from 1. tabmenu_result finds the
// entry by that number and sends its command's message to the view. The table and the kept element
// lists outlive the call, so a result must follow the popup it belongs to, while the elements are
// still alive.
struct Entry {
    std::string text;
    object* element = nullptr;
    t_atom_long flags = 0;
    t_jcommand* command = nullptr;
};

// Overwritten by each popup, read by the following result.
std::vector<Entry>& entries()
{
    static std::vector<Entry> table;
    return table;
}

// Lists of enumerating commands before the last one: the caller frees only the last, and the
// table refers to their elements until the next popup.
std::vector<object*>& earlier_lists()
{
    static std::vector<object*> lists;
    return lists;
}

// A text field of an element: an entry of a dictionary, else an attribute.
std::string field(object* element, const char* key)
{
    symbol* value = nullptr;
    // A missing entry or attribute leaves value null and reads as empty text, which is what
    // element_text tests for its fallbacks.
    if (object_classname(element) == gensym("dictionary"))
        dictionary_getsym(reinterpret_cast<t_dictionary*>(element), gensym(key), &value);
    else if (object_attr_get(element, gensym(key)))
        value = object_attr_getsym(element, gensym(key));
    return value ? value->name : "";
}

std::string element_text(object* element)
{
    std::string title = field(element, "title");
    if (title.empty())
        title = field(element, "name");
    const std::string text = field(element, "text");
    if (text.empty())
        return title;
    // With title "osc" and text "cycle 440", an element of kind "object" shows " osc - cycle 440";
    // one of another kind shows "cycle 440".
    if (field(element, "kind") == "object")
        return " " + title + " - " + text;
    return text;
}

}  // namespace

void tabmenu_popup(object* view, void* popup, void** list)
{
    if (list)
        *list = nullptr;
    auto& table = entries();
    table.clear();
    // Done before the checks below, so a popup that returns early leaves an empty table and
    // tabmenu_result then ignores any number.
    for (object* l : earlier_lists())
        object_free(l);
    earlier_lists().clear();
    object* last = nullptr;
    auto* menu = static_cast<t_jpopupmenu*>(popup);
    t_jmenuobj* source = jmenu_lookup(gensym("tab_actionmenu"));
    if (!menu || !source || !source->items || linklist_getsize(source->items) == 0)
        return;
    for (t_atom_long i = 0, n = linklist_getsize(source->items); i < n; ++i) {
        auto* item = static_cast<t_jmenuitem*>(linklist_getindex(source->items, i));
        if (item->kind == JMENUITEM_SEPARATOR) {
            jpopupmenu_addseparator(menu);
            // A separator gets no number but still takes a place: a command, a separator and a
            // command are entries 1, 2 and 3, and the second command is added as number 3.
            table.push_back({"-", nullptr, 0, nullptr});
            continue;
        }
        t_jcommand* command = item->command;
        if (item->kind != JMENUITEM_COMMAND || !command)
            continue;
        if (!command->enummsg || !command->enummsg->name[0]) {
            const std::string label = command->label ? command->label->name : "";
            table.push_back({label, nullptr, command->flags & JCOMMAND_HEADER, command});
            jpopupmenu_additem(menu, long(table.size()), label.c_str(), nullptr, 0, 0, nullptr);
            continue;
        }
        object* elements = nullptr;
        symbol* header = nullptr;
        object_method(view, command->enummsg, &elements, &header);
        if (header && header->name[0]) {
            jpopupmenu_addheader(menu, header->name);
            table.push_back({header->name, nullptr, JCOMMAND_HEADER, nullptr});
        }
        auto* found = reinterpret_cast<t_linklist*>(elements);
        for (t_atom_long k = 0, count = found ? linklist_getsize(found) : 0; k < count; ++k) {
            auto* element = static_cast<object*>(linklist_getindex(found, k));
            // Stored before the row is added, so the table's size is already the row's number.
            table.push_back({element_text(element), element, 0, command});
            jpopupmenu_additem(menu, long(table.size()), table.back().text.c_str(), nullptr, 0, 0, nullptr);
        }
        if (elements) {
            // With lists A, B and C from three commands, A and B are kept here and C goes to the
            // caller.
            if (last)
                earlier_lists().push_back(last);
            last = elements;
        }
    }
    if (list)
        *list = last;
    else if (last)
        earlier_lists().push_back(last);
}

void tabmenu_result(object* view, t_atom_long n)
{
    const auto& table = entries();
    if (n < 1 || n > t_atom_long(table.size()))
        return;
    const Entry& e = table[std::size_t(n - 1)];
    // Separators and headers have no command, so choosing their number does nothing.
    if (!e.command || !e.command->message)
        return;
    atom a;
    atom result;
    if (e.element)
        atom_setobj(&a, e.element);
    object_method_typed(view, e.command->message, e.element ? 1 : 0, e.element ? &a : nullptr, &result);
}

}  // namespace kiv::app
