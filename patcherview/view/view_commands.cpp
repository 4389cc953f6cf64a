// The view's commands: the dispatcher that lets the owner take a command first, the enabler
// question, the edit commands with their enablers, the text-editing requests and the parents
// menu.
#include <string>
#include <vector>

#include "boxview/box_component.h"
#include "classes/method_call.h"
#include "component/keys_internal.h"
#include "component/patcher_component.h"
#include "gestures/scale_frame.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/eventcontext.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatcherview.h"
#include "kiv/translate.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/systemclip.h"
#include "textedit/textfield_component.h"
#include "kiv/nametab.h"
#include "kiv/sysmem.h"
#include "view/patcherview_internal.h"
#include "view/view_find.h"
#include "view/view_mapping.h"
#include "view/view_methods.h"
#include "kiv/juce_text.h"

namespace kiv::patcherview {
namespace {

using kiv::objects::as_method;

t_patcherview* target_of(t_patcherview* x, symbol* s)
{
    const t_atom_long flags = view_command_flags(s);
    t_patcherview* target = (flags & 1) ? root_view(x) : x;
    if (flags & 2) {
        t_patcherview* tab = nullptr;
        view_currenttabpatcherview(target, &tab);
        if (tab)
            target = tab;
    }
    return target;
}

object* controller_of(t_patcherview* x)
{
    return x && x->patcher ? jpatcher_get_controller(reinterpret_cast<object*>(x->patcher)) : nullptr;
}

void set_activeview(object* owner, t_patcherview* view)
{
    object_attr_setobj(owner, gensym("activeview"), view);
}

t_kiv_err view_command(t_patcherview* x, symbol* s, t_atom_long argc, atom* argv, atom* rv)
{
    if (!x)
        return -1;
    if (object* controller = controller_of(x); controller && object_method(controller, gensym("insidetransaction")))
        return 0;
    t_patcherview* target = target_of(x, s);
    atom result;
    atom_setlong(&result, 0);
    object* owner = target->owner;
    bool ran = false;
    if (owner && zgetfn(owner, s)) {
        set_activeview(owner, target);
        const t_kiv_err err = object_method_typed(owner, s, argc, argv, &result);
        set_activeview(owner, nullptr);
        ran = err == 0 && !(atom_gettype(&result) == atomtype_long && atom_getlong(&result) == 0);
    }
    if (!ran)
        object_handlecommand(target, s, reinterpret_cast<void*>(argc), argv, &result);
    if (rv)
        *rv = result;
    patcherview_commandupdate(reinterpret_cast<object*>(x));
    return 0;
}

t_atom_long view_updatecommand(t_patcherview* x, symbol* s, t_atom_long* check)
{
    if (!x)
        return 0;
    t_patcherview* target = target_of(x, s);
    if (object* owner = target->owner; owner && zgetfn(owner, gensym("updatecommand"))) {
        t_atom_long handled = 0;
        set_activeview(owner, target);
        const auto answer = reinterpret_cast<t_atom_long>(object_method(owner, gensym("updatecommand"), s, &handled));
        set_activeview(owner, nullptr);
        if (handled) {
            if (check)
                *check = 1;
            return answer;
        }
    }
    return object_commandenabled(target, s);
}

// ---- edit commands ----

template <typename F>
void through_component(t_patcherview* x, F f)
{
    if (!x || !x->component)
        return;
    object* controller = controller_of(x);
    if (controller)
        object_method(controller, gensym("setpatcherview"), x);
    f(*x->component);
    if (controller)
        object_method(controller, gensym("setpatcherview"), nullptr);
}

void* cmd_cut(t_patcherview* x, symbol*, void*, void*, void*)
{
    through_component(x, [](PatcherComponent& c) { c.menu_cut(); });
    return nullptr;
}

void* cmd_copy(t_patcherview* x, symbol* s, void*, void*, void*)
{
    const bool compressed = s == gensym("copycompressed");
    through_component(x, [&](PatcherComponent& c) { c.menu_copy(compressed); });
    return nullptr;
}

void* cmd_dup(t_patcherview* x, symbol*, void*, void*, void*)
{
    through_component(x, [](PatcherComponent& c) { c.menu_dup(); });
    return nullptr;
}

void* cmd_paste(t_patcherview* x, symbol* s, void* ac, void* av, void*)
{
    const auto argc = reinterpret_cast<t_atom_long>(ac);
    const auto* argv = static_cast<atom*>(av);
    symbol* contextual = gensym("contextualpaste");
    const bool atPress = s == contextual || (argc > 0 && argv && atom_getsym(argv) == contextual);
    if (x && x->component)
        x->component->menu_paste(atPress);
    return nullptr;
}

void* cmd_clear(t_patcherview* x, symbol*, void*, void*, void*)
{
    if (x && x->component)
        x->component->menu_clear();
    return nullptr;
}

// "scaleobjects" and "scalespacing": the scaling frame of that mode around the selected boxes,
// taken away again by the same command.
int scale_mode_of(symbol* s)
{
    return s == gensym("scalespacing") ? BoxScalingComponent::ScaleModeSpacing : BoxScalingComponent::ScaleModeObjects;
}

void* cmd_scale(t_patcherview* x, symbol* s, void*, void*, void*)
{
    if (x && x->component && !x->ismappingenabled)
        handle_scale_menu(*x->component, scale_mode_of(s));
    return nullptr;
}

t_atom_long enable_scale(t_patcherview* x, symbol*)
{
    return x && x->component && !x->locked && !x->ismappingenabled && !x->component->getSelectedBoxes().empty() ? 1 : 0;
}

void* cmd_nothing(t_patcherview*, symbol*, void*, void*, void*)
{
    return nullptr;
}

// "find" (Edit > Find): the window's find bar for this view, or for its find master when locked.
void* cmd_find(t_patcherview* x, symbol*, void*, void*, void*)
{
    patcherview_find(x);
    return nullptr;
}

void* cmd_copyattributes(t_patcherview* x, symbol*, void*, void*, void*)
{
    if (!x || !x->component || x->ismappingenabled)
        return nullptr;
    const auto boxes = x->component->getSelectedBoxes();
    if (boxes.size() != 1)
        return nullptr;
    object* o = jbox_get_object(boxes.front());
    t_atom_long n = 0;
    symbol** names = nullptr;
    if (!o || object_attr_getnames(o, &n, &names) != 0 || !names)
        return nullptr;
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, gensym("classname"), object_classname(o));
    for (t_atom_long i = 0; i < n; ++i) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        if (object_attr_getvalueof(o, names[i], &ac, &av) == 0 && av && ac > 0) {
            if (ac == 1)
                dictionary_appendatom(d, names[i], av);
            else
                dictionary_appendatoms(d, names[i], ac, av);
        }
        if (av)
            sysmem_freeptr(av);
    }
    sysmem_freeptr(names);
    if (auto* clip = static_cast<object*>(object_new(gensym("nobox"), gensym("clipboard")))) {
        object_method(clip, gensym("fromdictionary"), d, reinterpret_cast<void*>(0));
        object_free(clip);
    }
    object_free(d);
    return nullptr;
}

// "route": the controller lays out the selected cords around the boxes, as one undoable step.
void* cmd_route(t_patcherview* x, symbol*, void*, void*, void*)
{
    object* controller = controller_of(x);
    if (!controller || !x->component || x->locked)
        return nullptr;
    std::vector<atom> cords;
    for (object* l : x->component->getSelectedLines()) {
        atom a;
        atom_setobj(&a, l);
        cords.push_back(a);
    }
    if (!cords.empty())
        object_method_typed(controller, gensym("route"), static_cast<t_atom_long>(cords.size()), cords.data(), nullptr);
    return nullptr;
}

t_atom_long enable_route(t_patcherview* x, symbol*)
{
    return x && x->component && !x->locked && !x->component->getSelectedLines().empty() ? 1 : 0;
}

// ---- enablers ----

bool focus_test(t_patcherview* x)
{
    juce::Component* f = juce::Component::getCurrentlyFocusedComponent();
    const bool blocked = x->component && x->component->isCurrentlyBlockedByAnotherModalComponent();
    if (!f)
        return !blocked;
    for (juce::Component* p = f->getParentComponent(); p; p = p->getParentComponent())
        if (dynamic_cast<TextfieldComponent*>(p))
            return true;
    return !(dynamic_cast<juce::TextEditor*>(f) || blocked);
}

BoxComponent* edited_box(t_patcherview* x)
{
    return x->component ? x->component->getCurrentEditBox() : nullptr;
}

t_atom_long focusedbox_menu_enable(t_patcherview* x, symbol* s, t_atom_long* handled)
{
    *handled = 0;
    for (juce::Component* c = juce::Component::getCurrentlyFocusedComponent(); c; c = c->getParentComponent()) {
        auto* box = dynamic_cast<BoxComponent*>(c);
        if (!box)
            continue;
        object* b = box->getObject();
        if (box->getPatcherComponent() == x->component && b &&
            (x->locked || object_method(b, gensym("unlockedinteraction_continuousfocus")))) {
            *handled = 1;
            if (!s)
                return 0;
            if (zgetfn(b, gensym("menuitem_enable")))
                return reinterpret_cast<t_atom_long>(object_method(b, gensym("menuitem_enable"), s));
            return zgetfn(b, s) ? 1 : 0;
        }
        break;
    }
    *handled = x->locked ? 1 : 0;
    return 0;
}

t_atom_long enable_copy(t_patcherview* x, symbol* s)
{
    if (!x || !focus_test(x))
        return 0;
    if (BoxComponent* edited = edited_box(x))
        return edited->canCutOrCopyTextEditing() ? 1 : 0;
    symbol* asked = s == gensym("copy") ? gensym("bcopy") : s == gensym("cut") ? gensym("bcut") : nullptr;
    t_atom_long handled = 0;
    const t_atom_long say = focusedbox_menu_enable(x, asked, &handled);
    if (handled)
        return say;
    return x->component ? static_cast<t_atom_long>(x->component->getSelectedBoxes().size()) : 0;
}

t_atom_long enable_cut(t_patcherview* x, symbol* s)
{
    return debugger_holds() ? 0 : enable_copy(x, s);
}

t_atom_long enable_copyattributes(t_patcherview* x, symbol*)
{
    return enable_copy(x, gensym("copy")) == 1 ? 1 : 0;
}

t_atom_long enable_paste(t_patcherview* x, symbol*)
{
    if (!x || !focus_test(x))
        return 0;
    auto* patcher = reinterpret_cast<object*>(x->patcher);
    systemclip_beginpatchercontext(patcher);
    const auto types = reinterpret_cast<t_atom_long>(jclipboard_datatypes());
    systemclip_endpatchercontext();
    if (edited_box(x))
        return (types & 5) == 1 ? 1 : 0;
    t_atom_long handled = 0;
    const t_atom_long say = focusedbox_menu_enable(x, gensym("bpaste"), &handled);
    if (handled)
        return say;
    return types & 6;
}

t_atom_long enable_clear(t_patcherview* x, symbol*)
{
    if (!x || debugger_holds())
        return 0;
    if (edited_box(x))
        return 1;
    t_atom_long handled = 0;
    const t_atom_long say = focusedbox_menu_enable(x, gensym("bclear"), &handled);
    if (handled)
        return say;
    return x->component && (!x->component->getSelectedBoxes().empty() || !x->component->getSelectedLines().empty()) ? 1 : 0;
}

t_atom_long enable_find(t_patcherview* x, symbol*)
{
    return x && (!x->locked || x->findmaster) ? 1 : 0;
}

t_atom_long enable_dup(t_patcherview* x, symbol*)
{
    if (x && edited_box(x))
        return 1;
    return enable_copy(x, gensym("dup"));
}

}  // namespace

t_pvselinfo& selinfo(t_patcherview* x)
{
    const t_eventcontext* ctx = eventcontext_get();
    const t_atom_long id = ctx ? ctx->id : 0;
    if (!ctx || id != x->selinfocontext) {
        x->selinfo = t_pvselinfo{};
        if (x->component)
            x->component->menu_selectioninfo(&x->selinfo);
        x->selinfocontext = id;
    }
    return x->selinfo;
}

namespace {

void set_text(symbol* command, const std::string& text)
{
    if (auto settext = neighbours().menu_command_settext)
        settext(command, text.c_str());
}

t_atom_long referenceitem_enable(t_patcherview* x, symbol* s, const char* label)
{
    if (!x->component) {
        set_text(s, label);
        return 0;
    }
    const t_pvselinfo& info = selinfo(x);
    const auto boxes = x->component->getSelectedBoxes();
    if (info.boxCount == 1 && boxes.size() == 1) {
        symbol* space = object_attr_getsym(x->patcher, gensym("classnamespace"));
        if (space != gensym("box") && s != gensym("reference")) {
            set_text(s, label);
            return 0;
        }
        object* o = jbox_get_object(boxes.front());
        symbol* help = o ? object_classname(o) : nullptr;
        const juce::String open = kiv::utf8_string(gensym_tr("Open")->name);
        if (help && help->name[0])
            set_text(s, (open + " " + help->name + " " + label).toStdString());
        else
            set_text(s, kiv::utf8_string(gensym_tr("%s for Selected Object")->name).replace("%s", label).toStdString());
        return 1;
    }
    if (!info.editing)
        return 1;
    set_text(s, label);
    return 0;
}

t_atom_long view_reference_enable(t_patcherview* x, symbol* s)
{
    return x ? referenceitem_enable(x, s, gensym_tr("Reference")->name) : 0;
}

void view_reference(t_patcherview* x)
{
    if (x && x->component)
        x->component->menu_reference();
}

// ---- text editing ----

void view_begineditbox(t_patcherview* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || !x->component || argc < 1 || !argv || debugger_holds())
        return;
    if (t_jbox* b = jpatcher_boxfromatom(x->patcher, argv))
        x->component->beginEditBox(reinterpret_cast<object*>(b), nullptr);
}

t_kiv_err view_endeditbox(t_patcherview* x, symbol*, t_atom_long, atom*, atom* rv)
{
    BoxComponent* ended = x && x->component ? x->component->endEditBox() : nullptr;
    if (rv)
        atom_setobj(rv, ended ? ended->getObject() : nullptr);
    return 0;
}

void view_seteditboxhighlightedregion(t_patcherview* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || !x->component || argc < 2 || !argv)
        return;
    if (BoxComponent* edited = x->component->getCurrentEditBox())
        edited->setTextHighlightedRegion(static_cast<long>(atom_getlong(argv)), static_cast<long>(atom_getlong(argv + 1)));
}

void view_seteditboxcaretposition(t_patcherview* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || !x->component || argc < 1 || !argv)
        return;
    if (BoxComponent* edited = x->component->getCurrentEditBox())
        edited->setTextCaretPosition(static_cast<long>(atom_getlong(argv)));
}

void view_insertboxtext(t_patcherview* x, object* box, const char* text)
{
    if (!x || !x->component || debugger_holds() || !x->component->getBoxComponent(box))
        return;
    x->component->beginEditBox(box, text);
}

// ---- menus ----

void view_listparents(t_patcherview* x, void* menu, void* command)
{
    auto add = neighbours().menu_add_item;
    if (!x || !add)
        return;
    std::vector<t_jpatcher*> chain;
    for (t_jpatcher* p = jpatcher_get_parentpatcher(x->patcher); p; p = jpatcher_get_parentpatcher(p))
        chain.push_back(p);
    if (chain.empty()) {
        add(menu, command, gensym_tr("Parent")->name, 0);
        return;
    }
    for (size_t i = chain.size(); i-- > 0;) {
        t_jpatcher* p = chain[i];
        symbol* name = object_attr_getsym(p, gensym("name"));
        if (!name || !name->name[0])
            name = object_attr_getsym(p, gensym("title"));
        juce::String text = kiv::utf8_string(name ? name->name : "");
        if (text.startsWithChar('[') && text.endsWithChar(']'))
            text = text.substring(1, text.length() - 1);
        add(menu, command, text.toRawUTF8(), jpatcher_canbevisible(p) ? 1 : 0);
    }
}

// One item per general help topic of the box.
void view_listboxgeneralhelp(t_patcherview* x, object* box, void* menu, void* command)
{
    auto add = neighbours().menu_add_item;
    if (!x || !box || !add)
        return;
    t_atom_long count = 0;
    symbol** files = nullptr;
    symbol** items = nullptr;
    nametab_generalhelpforbox(box, &count, &files, &items);
    for (t_atom_long i = 0; i < count && items; ++i)
        add(menu, command, items[i] && items[i]->name ? items[i]->name : "", 1);
    if (files)
        sysmem_freeptr(files);
    if (items)
        sysmem_freeptr(items);
}

}  // namespace

void add_edit_commands(kivclass* c)
{
    struct Command {
        const char* name;
        method handler;
        method enabler;
    };
    const Command commands[] = {
        {"cut", as_method(&cmd_cut), as_method(&enable_cut)},
        {"copy", as_method(&cmd_copy), as_method(&enable_copy)},
        {"copycompressed", as_method(&cmd_copy), as_method(&enable_copy)},
        {"copyattributes", as_method(&cmd_copyattributes), as_method(&enable_copyattributes)},
        {"paste", as_method(&cmd_paste), as_method(&enable_paste)},
        {"contextualpaste", as_method(&cmd_paste), as_method(&enable_paste)},
        {"clr", as_method(&cmd_clear), as_method(&enable_clear)},
        {"dup", as_method(&cmd_dup), as_method(&enable_dup)},
        {"transform_object", as_method(&cmd_nothing), nullptr},
        {"scaleobjects", as_method(&cmd_scale), as_method(&enable_scale)},
        {"scalespacing", as_method(&cmd_scale), as_method(&enable_scale)},
        {"route", as_method(&cmd_route), as_method(&enable_route)},
        {"find", as_method(&cmd_find), as_method(&enable_find)},
    };
    for (const Command& k : commands)
        class_addcommand(c, k.handler, k.enabler, as_method(&view_command), k.name);
    add_mapping_commands(c, as_method(&view_command));
    class_addmethod(c, as_method(&view_command), "command", atomtype_gimmeback, 0);
    class_addmethod(c, as_method(&view_updatecommand), "updatecommand", atomtype_cant, 0);
    class_addmethod(c, as_method(&view_reference_enable), "reference_enable", atomtype_cant, 0);
    class_addmethod(c, as_method(&view_reference), "reference", atomtype_cant, 0);
    class_addmethod(c, as_method(&view_begineditbox), "begineditbox", atomtype_gimme, 0);
    class_addmethod(c, as_method(&view_endeditbox), "endeditbox", atomtype_gimmeback, 0);
    class_addmethod(c, as_method(&view_seteditboxhighlightedregion), "seteditboxhighlightedregion", atomtype_gimme, 0);
    class_addmethod(c, as_method(&view_seteditboxcaretposition), "seteditboxcaretposition", atomtype_gimme, 0);
    class_addmethod(c, as_method(&view_insertboxtext), "insertboxtext", atomtype_cant, 0);
    class_addmethod(c, as_method(&view_listparents), "listparents", atomtype_cant, 0);
    class_addmethod(c, as_method(&view_listboxgeneralhelp), "listboxgeneralhelp", atomtype_cant, 0);
}

}  // namespace kiv::patcherview
