// Items an embedding box adds to its context menu, the two box transforms and new untitled
// patchers.
#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/symbol.h"
#include "kiv/attr.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/jdesktopui.h"
#include "kiv/jfileformat.h"
#include "kiv/jloadbang.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher_editor.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatchercontroller_edits.h"
#include "kiv/objectnew.h"
#include "kiv/strutil.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace {

// Offers extra context menu items for a box that holds a patcher and carries out the chosen one.
// jpatcher_contextmenu is called in two passes through the same in/out number: zero asks for the
// item names and gets their count back, while a nonzero value is the 1-based item to perform. Both
// passes repeat the same state tests, so a number keeps its meaning only while that state is
// unchanged. The two transforms instead build a dictionary describing a replacement box, starting
// from the current box text.
bool unedited_abstraction(t_jpatcher* x)
{
    return x->abstraction && !x->editedabstraction;
}

// The box can show the patcher inside itself and shows it now.
bool shows_contained_view(t_jpatcher* x)
{
    return object_method(x->box, gensym("can_display_containingview")) != nullptr &&
           object_method(x->box, gensym("containingviewshown")) != nullptr;
}

// The format is translated before the name goes in, so a translation has to keep its single %s.
// Text beyond 511 bytes is cut, and a patcher without a name gives an empty one.
symbol* formatted(const char* format, t_jpatcher* x)
{
    char text[512];
    std::snprintf(text, sizeof text, str_tr(format), x->name ? x->name->name : "");
    return gensym(text);
}

void new_patcher_with_contents(t_jpatcher* x)
{
    t_jpatcher* fresh = jpatcher_newdefault();
    t_dictionary* d = dictionary_new();
    if (fresh && d) {
        // The contents are copied by way of a temporary dictionary, which is freed below whether
        // or not the paste took place.
        jpatcher_appendtodictionary(x, d);
        jpatchercontroller_pastefromdictionary(reinterpret_cast<t_jpatchercontroller*>(fresh->controller), d, 0);
    }
    if (d)
        object_free(d);
}

void new_view(t_jpatcher* x)
{
    atom a;
    atom_setobj(&a, x);
    if (auto* view = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a)))
        object_method(view, gensym("vis"));
}

// The box text as atoms: class name first.
std::string box_text(t_jpatcher* x)
{
    if (!x->box)
        return {};
    object* field = reinterpret_cast<t_jbox*>(x->box)->b_textfield;
    char* text = nullptr;
    t_atom_long size = 0;
    if (field)
        object_method(field, gensym("gettextptr"), &text, &size);
    return text ? std::string(text) : std::string();
}

// "args" from the box text's atoms after the class name.
void append_args(t_dictionary* d, const std::string& text)
{
    long ac = 0;
    atom* av = nullptr;
    if (text.empty() || atom_setparse(&ac, &av, text.c_str()) != 0)
        return;
    // A box text of "foo 1 2" parses to three atoms, and 1 and 2 become the args. A lone class
    // name adds no entry at all.
    if (ac > 1)
        dictionary_appendatoms(d, gensym("args"), ac - 1, av + 1);
    if (av)
        sysmem_freeptr(av);
}

}  // namespace

extern "C" {

void jpatcher_contextmenu(t_jpatcher* x, t_atom_long* inout, symbol** items)
{
    if (!x || !x->box || !inout)
        return;
    if (*inout == 0) {
        if (!items)
            return;
        // Tested first in both passes, so an unedited abstraction gets this one item even if it
        // also shows its contained view.
        if (unedited_abstraction(x)) {
            char name[512];
            std::snprintf(name, sizeof name, "%s", x->name ? x->name->name : "");
            // debracket edits the buffer in place, so it gets a copy and not the symbol's shared
            // text.
            debracket(name);
            items[0] = gensym(("Open Original \"" + std::string(name) + "\"").c_str());
            *inout = 1;
        } else if (shows_contained_view(x)) {
            items[0] = formatted("New Patcher With Contents of %s", x);
            items[1] = formatted("New View of %s", x);
            *inout = 2;
        }
        return;
    }
    // The abstraction has a single item, so any nonzero choice opens the original.
    if (unedited_abstraction(x))
        jpatcher_openoriginal(x);
    else if (shows_contained_view(x) && *inout == 2)
        new_view(x);
    else if (shows_contained_view(x) && *inout == 1)
        new_patcher_with_contents(x);
}

// A null patcher or out pointer returns null and leaves out unwritten. Otherwise the new
// dictionary leaves both through out and as the return value, and is not freed here.
void* jpatcher_transform_tobpatcher(t_jpatcher* x, symbol*, void** out)
{
    if (!x || !out)
        return nullptr;
    const std::string text = box_text(x);
    t_dictionary* d = nullptr;
    // A patcher with a path is referred to by name; one without is embedded, its contents written
    // into the dictionary.
    if (x->path != 0) {
        // Built entry by entry: a file name is never parsed as dictionary text.
        d = dictionary_new();
        if (d) {
            dictionary_appendsym(d, gensym("kivclass"), gensym("bpatcher"));
            dictionary_appendsym(d, gensym("name"), x->name ? x->name : gensym(""));
            append_args(d, text);
        }
    } else {
        // Only this fixed text is parsed as a dictionary; the box's own arguments are added
        // afterwards as atoms.
        d = dictionary_sprintf("@kivclass bpatcher @embed 1");
        if (d) {
            append_args(d, text);
            jpatcher_appendtodictionary(x, d);
        }
    }
    *out = d;
    return d;
}

void* jpatcher_transform_tosubpatcher(t_jpatcher* x, symbol*, void** out)
{
    if (!x || !out)
        return nullptr;
    // A box reading "foo 1 2" becomes "patcher foo 1 2", so the old class name stays in the text
    // as the first word after "patcher".
    const std::string text = "patcher " + box_text(x);
    t_dictionary* d = dictionary_new();
    if (d) {
        dictionary_appendsym(d, gensym("kivclass"), gensym("newobj"));
        dictionary_appendsym(d, gensym("text"), gensym(text.c_str()));
        jpatcher_appendtodictionary(x, d);
    }
    *out = d;
    return d;
}

// Keeps the transform to patchers that have a path; a null patcher disables it.
void jpatcher_transform_tosubpatcher_enable(t_jpatcher* x, symbol*, char* enabled)
{
    if (enabled)
        *enabled = x && x->path != 0 ? 1 : 0;
}

t_jpatcher* jpatcher_newdefault(void)
{
    auto* p = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    if (!p)
        return nullptr;
    // Name and unlocked state are set before the window is shown, and the loadbang comes last,
    // when the patcher is already visible.
    p->name = jwind_nextuntitled();
    object_attr_setchar(p, gensym("locked"), 0);
    object_method(p, gensym("vis"));
    jpatcher_loadbang(p);
    return p;
}

}
