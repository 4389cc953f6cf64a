// Single-key commands: the application names the command bound to a typed character, and the
// view runs it at the pointer's canvas position.
#include <cmath>
#include <vector>

#include "component/keys_internal.h"
#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/command.h"
#include "kiv/jhittest.h"
#include "kiv/keycommand.h"
#include "kiv/object.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

// Finds the command that the application has bound to a typed character and runs it on the view.
// The record must pass in turn the checks of its name, its namespace, the enabler and the view's
// registered commands. The command then gets the record's value, the record's own arguments and
// the pointer's canvas position. A key whose command is stopped by a later check still counts as
// used. The enabler is shared by all editors, and while it is null it blocks nothing.
t_keycommand_enabler s_enabler = nullptr;

const t_keycommand* lookup(object* app, juce::juce_wchar c)
{
    // Keys that type nothing, such as the arrows, arrive with character 0.
    if (c == 0)
        return nullptr;
    atom av[2];
    atom_setsym(av, gensym("patcher"));
    atom_setsym(av + 1, gensym(juce::String::charToString(c).toRawUTF8()));
    atom rv;
    // Starts as a null object, so a lookup that succeeds without writing a result gives a null
    // record, which named rejects.
    atom_setobj(&rv, nullptr);
    if (object_method_typed(app, gensym("lookupcommand"), 2, av, &rv) != 0 || atom_gettype(&rv) != atomtype_object)
        return nullptr;
    return static_cast<const t_keycommand*>(atom_getobj(&rv));
}

bool named(const t_keycommand* k)
{
    return k && k->name && k->name->name[0] != '\0';
}

juce::juce_wchar other_case(juce::juce_wchar c)
{
    // A character without case, such as a digit, comes back unchanged, and the caller then skips
    // its second lookup.
    return juce::CharacterFunctions::isUpperCase(c) ? juce::CharacterFunctions::toLowerCase(c)
                                                    : juce::CharacterFunctions::toUpperCase(c);
}

}  // namespace

bool runKeyCommand(PatcherComponent& pc, juce::juce_wchar c)
{
    auto* app = static_cast<object*>(gensym("kiv")->binding);
    t_patcherview* view = pc.getPatcherView();
    if (!app || !view)
        return false;
    const t_keycommand* k = lookup(app, c);
    // The exact case wins. If "N" has no command, "n" is tried; a record named "nothing" does have
    // a name, so it stops this second try.
    if (!named(k) && other_case(c) != c)
        k = lookup(app, other_case(c));
    if (!named(k) || k->name == gensym("nothing"))
        return false;
    auto* patcher = reinterpret_cast<object*>(pc.getPatcher());
    const juce::Point<int> mouse = pc.getCanvas().getMouseXYRelative();
    juce::Point<double> at = pc.worldToCanvas(mouse.x, mouse.y);
    if (view->gridsnap)
        jpatcher_snappointtogrid(pc.getPatcher(), &at.x, &at.y);
    // Rounding follows the grid snap, so the final point is whole even when the grid spacing is
    // not.
    if (object_attr_getlong(patcher, gensym("integercoordinates")))
        at = {std::round(at.x), std::round(at.y)};
    symbol* space = k->classnamespace;
    // An empty namespace fits every patcher. A command of another namespace does not run, yet the
    // key is used up.
    if (space && space->name[0] != '\0' && space != object_attr_getsym(patcher, gensym("classnamespace")))
        return true;
    symbol* patcher_space = object_attr_getsym(patcher, gensym("classnamespace"));
    // The enabler is told "box" when the patcher has no namespace of its own.
    if (s_enabler && !s_enabler(k, patcher_space && patcher_space->name[0] ? patcher_space : gensym("box")))
        return true;
    // Only commands the view registered run, through typed dispatch: a record cannot pick any
    // other method or hand it arguments of the wrong kind.
    method fn = nullptr;
    if (object_getcommand(view, k->name, &fn) != 0 || !fn)
        return true;
    std::vector<atom> args(1);
    atom_setlong(&args[0], k->value);
    if (k->argc > 0 && k->argv)
        args.insert(args.end(), k->argv, k->argv + k->argc);
    // The layout is value, record arguments, x, y. With two record arguments that makes five
    // atoms, with x at index 3 and y at index 4.
    args.resize(args.size() + 2);
    atom_setfloat(&args[args.size() - 2], at.x);
    atom_setfloat(&args[args.size() - 1], at.y);
    atom rv;
    atom_setlong(&rv, 0);
    // The command may close the window, so nothing of the editor or the view is read after this
    // call.
    object_method_typed(view, k->name, static_cast<t_atom_long>(args.size()), args.data(), &rv);
    return true;
}

}  // namespace kiv::patcherview

void keycommand_setenabler(t_keycommand_enabler fn)
{
    kiv::patcherview::s_enabler = fn;
}
