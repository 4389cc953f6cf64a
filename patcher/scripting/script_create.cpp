// Script sub-commands that make boxes or name boxes already there.
#include <atomic>
#include <string>

#include "box/jbox_internal.h"
#include "kiv/atombuf.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jnames.h"
#include "kiv/jnewobject.h"
#include "kiv/jtree.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "marks/marks_internal.h"
#include "scripting/script_internal.h"

namespace kiv::patcher {
namespace {

// The atoms as text; empty for none.
std::string atoms_text(t_atom_long argc, const atom* argv)
{
    long size = 0;
    char* text = nullptr;
    // With no buffer given, atom_gettext allocates one and stores it in text. It is copied into
    // the string and then released here, so callers own nothing.
    if (argc <= 0 || atom_gettext(static_cast<long>(argc), argv, &size, &text, 0) != 0 || !text)
        return {};
    std::string out(text);
    sysmem_freeptr(text);
    return out;
}

// The text in double quotes, quotes and backslashes escaped, so it reads back as it was.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char ch : text) {
        // For example, the text a"b becomes "a\"b", with the outer quotes included.
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + '"';
}

bool same_atom(const atom* a, const atom* b)
{
    // The types must agree before the values are compared, so the integer 1 and the float 1.0
    // differ. Symbols are compared by pointer, other atoms by their object pointer.
    if (atom_gettype(a) != atom_gettype(b))
        return false;
    switch (atom_gettype(a)) {
    case atomtype_long:
        return atom_getlong(a) == atom_getlong(b);
    case atomtype_float:
        return atom_getfloat(a) == atom_getfloat(b);
    case atomtype_symbol:
        return atom_getsym(a) == atom_getsym(b);
    default:
        return atom_getobj(a) == atom_getobj(b);
    }
}

// The box's stored text is exactly the atoms.
bool text_is(t_jbox* b, t_atom_long argc, const atom* argv)
{
    auto text = static_cast<atombuf*>(b->b_binbuf);
    // The count is compared first, which keeps the loop below inside both arrays.
    if (!text || text->count != argc)
        return false;
    for (t_atom_long i = 0; i < argc; ++i)
        if (!same_atom(text->atoms + i, argv + i))
            return false;
    return true;
}

bool holds_subpatcher(object* o)
{
    static symbol* s_subpatcher = gensym("subpatcher");
    // The method is looked up before it is called, so objects without it simply count as holding
    // no subpatcher.
    return o && zgetfn(o, s_subpatcher) && object_method(o, s_subpatcher, nullptr, nullptr);
}

}  // namespace

void script_new(const ScriptCall& c)
{
    if (!script_fits(c, {atomtype_symbol, atomtype_symbol}))
        return;
    t_jpatcher* p = c.p;
    symbol* name = atom_getsym(c.argv);
    // The patcher's hidden mode is saved and put back after the message, so a hidden script call
    // does not affect boxes made later.
    const t_atom_long hiddenmode = p->hiddenmode;
    if (c.hidden)
        p->hiddenmode = 1;
    symbol* s_p = gensym("#P");
    // The old binding of "#P" is restored after the message, because calls can be nested and an
    // outer one still relies on its own patcher being bound.
    void* bound = s_p->binding;
    std::atomic_ref<void*>(s_p->binding).store(p, std::memory_order_release);
    // Cleared so that the fallback below cannot pick up a box left from an earlier call.
    p->lastnewbox = nullptr;
    // The second atom is used as a message to the patcher, with the remaining atoms as its
    // arguments. The name in the first atom is kept back and given to the box at the end.
    void* made = typedmess(p, atom_getsym(c.argv + 1), c.argc - 2, c.argv + 2);
    std::atomic_ref<void*>(s_p->binding).store(bound, std::memory_order_release);
    p->hiddenmode = hiddenmode;
    // Only a box of this patcher is taken as the message's answer; else the newest box.
    t_jbox* box = made ? box_of_object(p, made) : nullptr;
    if (!box)
        box = reinterpret_cast<t_jbox*>(p->lastnewbox);
    if (!box) {
        // An error is posted when the message returned something but no box came of it; a null
        // result ends quietly.
        if (made)
            object_error(reinterpret_cast<object*>(p), "instantiating object via scripting: name=%s", name->name);
        return;
    }
    jpatcher_forceboxname(p, box, name);
}

void script_newobject(const ScriptCall& c)
{
    if (!script_fits(c, {atomtype_symbol}))
        return;
    // The first symbol is part of the box text here, not a name as in script_new.
    newobject_fromboxtext(c.p, atoms_text(c.argc, c.argv).c_str());
}

void script_newdefault(const ScriptCall& c)
{
    if (c.argc < 2 || atom_gettype(c.argv) != atomtype_symbol)
        return;
    // Both coordinates must be of the same type. A mix of integer and float fits neither form, and
    // since the second atom is then not a symbol, the command ends without making a box.
    const bool at = script_fits(c, {atomtype_symbol, atomtype_long, atomtype_long, atomtype_symbol}) ||
                    script_fits(c, {atomtype_symbol, atomtype_float, atomtype_float, atomtype_symbol});
    if (!at && !script_fits(c, {atomtype_symbol, atomtype_symbol}))
        return;
    // For "foo 10 20 metro 500" the text starts at index 3 and is "metro 500", placed at 10, 20.
    // For "foo metro 500" it starts at index 1 and no position is written.
    const t_atom_long from = at ? 3 : 1;
    const std::string text = atoms_text(c.argc - from, c.argv + from);
    // The name is quoted because the attributes are parsed from text, where spaces or quotes in it
    // would otherwise split or end the value.
    std::string attrs = "@kivclass newobj @varname " + quoted(atom_getsym(c.argv)->name);
    attrs += c.hidden ? " @hidden 1" : " @hidden 0";
    if (at)
        attrs += " @patching_position " + std::to_string(atom_getfloat(c.argv + 1)) + " " +
                 std::to_string(atom_getfloat(c.argv + 2));
    if (!text.empty())
        attrs += " @text " + quoted(text);
    t_dictionary* d = dictionary_fromtext(attrs.c_str());
    if (!d)
        return;
    newobject_fromdictionary(c.p, d);
    // The dictionary was needed just to make the box, and it is released here.
    object_free(d);
}

void script_class(const ScriptCall& c)
{
    if (!script_fits(c, {atomtype_symbol, atomtype_symbol}))
        return;
    symbol* classname = atom_getsym(c.argv + 1);
    t_jbox* found = nullptr;
    each_box(c.p, [&](t_jbox* b) {
        object* o = jbox_getobject(b);
        // The first match wins, though the walk goes on over the remaining boxes. A box holding a
        // subpatcher may have any class name, but its text must still equal the atoms from the
        // class name onwards.
        if (!found && (object_classname(o) == classname || holds_subpatcher(o)) && text_is(b, c.argc - 1, c.argv + 1))
            found = b;
    });
    if (found)
        jpatcher_forceboxname(c.p, found, atom_getsym(c.argv));
}

void script_nth(const ScriptCall& c)
{
    if (!script_fits(c, {atomtype_symbol, atomtype_symbol, atomtype_long}))
        return;
    // Passes the class name and the number, argv[1] and argv[2], to the search; argv[0] is the
    // name the found box receives.
    if (t_jbox* b = jpatcher_nthintobox(c.p, nullptr, 2, c.argv + 1))
        jpatcher_forceboxname(c.p, b, atom_getsym(c.argv));
}

}  // namespace kiv::patcher
