// Commands: made from the interface definition's "commands" entries, or directly.
#include <string>

#include "kiv/atomarray.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "menus/jmenu_internal.h"

namespace kiv::app::menus {
namespace {

// The value under key, else under key + "_mac"; the plain key wins.
symbol* sym_with_fallback(t_dictionary* d, const char* key, symbol* def)
{
    symbol* s = nullptr;
    if (dictionary_getsym(d, gensym(key), &s) == 0 && s != nullptr)
        return s;
    // The suffixed key is read only when the plain one gives no symbol, so a dictionary with both
    // "label" and "label_mac" yields "label".
    const std::string mac = std::string(key) + "_mac";
    if (dictionary_getsym(d, gensym(mac.c_str()), &s) == 0 && s != nullptr)
        return s;
    return def;
}

}  // namespace

// A missing key and a null symbol both give def, so a caller that passes empty() may dereference
// the result, as jcommand_fromdictionary does for navkey.
symbol* dict_sym(t_dictionary* d, const char* key, symbol* def)
{
    symbol* s = nullptr;
    return dictionary_getsym(d, gensym(key), &s) == 0 && s != nullptr ? s : def;
}

// Null passes through, so an absent caption stays null instead of reaching symbol_tr.
symbol* translated(symbol* s)
{
    return s != nullptr ? symbol_tr(s) : nullptr;
}

// Fills a new record but does not register it; jcommand_new enters it by name. Null texts become
// the empty symbol, so later code can use is_empty and label->name without null checks. A null
// enumtarget stays null.
t_jcommand* command_make(symbol* message, symbol* label, symbol* target, symbol* enumtarget, symbol* enummsg,
                         symbol* invmsg, symbol* invlabel, symbol* shortcut, t_atom_long flags, char navkey)
{
    t_jcommand* x = command_alloc();
    x->message = message;
    x->label = label != nullptr ? label : empty();
    x->target = target != nullptr ? target : gensym("kiv");
    x->enumtarget = enumtarget;
    x->enummsg = enummsg != nullptr ? enummsg : empty();
    x->invmsg = invmsg != nullptr ? invmsg : empty();
    x->invlabel = invlabel != nullptr ? invlabel : empty();
    x->cluename = empty();
    x->color = empty();
    x->flags = flags;
    if (!is_empty(shortcut))
        jmenu_parseshortcut(shortcut->name, &x->shortcut);
    // The mark starts from the flags: 17 (toggle and checked) gives 1, while 1 (toggle alone)
    // gives 0.
    x->checkstate = (flags & JCOMMAND_CHECKED) ? 1 : 0;
    x->navkey = navkey;
    x->menus = linklist_new();
    linklist_flags(x->menus, 1);
    // The list exists exactly when the command enumerates. jmenu_add tests the same enummsg before
    // it uses enummenus, so the two conditions must stay in step.
    if (!is_empty(x->enummsg)) {
        x->enummenus = linklist_new();
        linklist_flags(x->enummenus, 1);
    }
    return x;
}

}  // namespace kiv::app::menus

using namespace kiv::app::menus;

// Returns null for a null message or before the menu classes are set up. Null icons and captions
// are stored as null, but a null cluename or color keeps the empty symbol from command_make.
t_jcommand* jcommand_new(symbol* message, symbol* label, symbol* target, symbol* enumtarget, symbol* enummsg,
                         symbol* invmsg, symbol* invlabel, symbol* shortcut, t_atom_long flags, char navkey,
                         symbol* icon, symbol* downicon, symbol* caption, symbol* downcaption, symbol* cluename,
                         symbol* color, long, atom*)
{
    if (message == nullptr)
        return nullptr;
    if (!menu_classes_ready()) {
        kivlogger_log(nullptr, 3, "jcommand_new: the menus are not set up (%s)\n", message->name);
        return nullptr;
    }
    t_jcommand* x =
        command_make(message, label, target, enumtarget, enummsg, invmsg, invlabel, shortcut, flags, navkey);
    x->icon = icon;
    x->downicon = downicon;
    x->caption = caption;
    x->downcaption = downcaption;
    if (cluename != nullptr)
        x->cluename = cluename;
    if (color != nullptr)
        x->color = color;
    // A second command with the same message is logged and then takes over the name. The earlier
    // record is not freed here, and items already built from it keep pointing to it.
    auto& byname = tables().commands_by_name;
    if (byname.count(message) != 0)
        kivlogger_log(nullptr, 3, "jcommand_new: duplicate command for %s\n", message->name);
    byname[message] = x;
    return x;
}

t_jcommand* jcommand_fromdictionary(t_dictionary* d)
{
    if (d == nullptr)
        return nullptr;
    symbol* message = dict_sym(d, "message", nullptr);
    if (message == nullptr)
        return nullptr;
    // The return code decides, not the value, so an explicit "flags" of 0 still wins over
    // "flags_mac".
    t_atom_long flags = 0;
    if (dictionary_getlong(d, gensym("flags"), &flags) != 0)
        dictionary_getlong(d, gensym("flags_mac"), &flags);
    // Only the first character is used; the default empty symbol gives a zero character, meaning
    // no key.
    const symbol* navkey = dict_sym(d, "navkey", empty());
    return jcommand_new(message, translated(sym_with_fallback(d, "label", empty())), dict_sym(d, "target", gensym("kiv")),
                        dict_sym(d, "enumtarget", nullptr), dict_sym(d, "enummsg", empty()),
                        dict_sym(d, "invmsg", empty()), translated(sym_with_fallback(d, "invlabel", empty())),
                        sym_with_fallback(d, "shortcut", empty()), flags, navkey->name[0], dict_sym(d, "icon", nullptr),
                        dict_sym(d, "downicon", nullptr), translated(dict_sym(d, "caption", nullptr)),
                        translated(dict_sym(d, "downcaption", nullptr)), dict_sym(d, "cluename", empty()),
                        dict_sym(d, "color", empty()), 0, nullptr);
}

// Changes the command's record only: items added earlier hold their own copy, taken in jmenu_add.
// Clearing resets just the kind, so readers must test kind before the other fields, as
// jmenu_appenditem does.
void jcommand_setshortcut(t_jcommand* command, const char* text)
{
    if (command == nullptr)
        return;
    if (text == nullptr || text[0] == '\0')
        command->shortcut.kind = JSHORTCUT_NONE;
    else
        jmenu_parseshortcut(text, &command->shortcut);
}
