// Read-only patcher attributes computed from its lists, its file and its place in the tree.
#include <cctype>
#include <cstring>
#include <string>

#include "jpatcher/jpatcher_attr_access.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcher {
namespace {

// One atom filled by `fill`, in the caller's place or a new block.
template <class Fill>
t_kiv_err answer_one(t_atom_long* ac, atom** av, Fill fill)
{
    // The value is written only once an atom is at hand; when none could be had, fill never runs
    // and the getter answers -1.
    atom* a = answer_atoms(ac, av, 1);
    if (!a)
        return -1;
    fill(a);
    return 0;
}

t_kiv_err answer_long(t_atom_long* ac, atom** av, t_atom_long value)
{
    return answer_one(ac, av, [value](atom* a) { atom_setlong(a, value); });
}

t_kiv_err answer_obj(t_atom_long* ac, atom** av, void* value)
{
    return answer_one(ac, av, [value](atom* a) { atom_setobj(a, value); });
}

t_kiv_err answer_sym(t_atom_long* ac, atom** av, symbol* value)
{
    // A null symbol becomes the empty symbol, so text getters can pass fields that may be unset
    // and still answer a symbol atom.
    return answer_one(ac, av, [value](atom* a) { atom_setsym(a, value ? value : gensym("")); });
}

t_atom_long count_where(t_linklist* list, const char* attr, bool set)
{
    // A missing list counts as an empty one: 0 for either value of set.
    if (!list)
        return 0;
    symbol* name = gensym(attr);
    t_atom_long n = 0;
    // The attribute is reduced to zero or nonzero before the comparison, so values 0, 1 and 2
    // count two members for set true and one for set false.
    for (t_atom_long i = 0, size = linklist_getsize(list); i < size; ++i)
        if ((object_attr_getlong(linklist_getindex(list, i), name) != 0) == set)
            ++n;
    return n;
}

void* first_of(t_linklist* list)
{
    return (list && linklist_getsize(list) > 0) ? linklist_getindex(list, 0) : nullptr;
}

symbol* absolute(t_atom_long path, const char* name)
{
    // The path id is narrowed to the short the path call takes. A failed conversion answers the
    // empty symbol, which callers test with empty() instead of an error code.
    char out[4096] = "";
    if (path_toabsolutesystempath(static_cast<short>(path), name, out) != 0)
        return gensym("");
    return gensym(out);
}

bool empty(symbol* s)
{
    return !s || !*s->name;
}

}  // namespace

atom* answer_atoms(t_atom_long* ac, atom** av, long n)
{
    char allocated = 0;
    if (atom_alloc_array(n, ac, av, &allocated) != 0 || !*av)
        return nullptr;
    *ac = n;
    // The count is set to n even when the caller's array has more room, so it tells how many atoms
    // are filled, not the capacity.
    return *av;
}

symbol* filepath_of(t_jpatcher* x)
{
    // Only a negative path id is joined with its folder. With path -5 and file "a" the answer is
    // that folder's absolute path for "a"; with path 0 it is just "a".
    if (x->path < 0)
        return absolute(x->path, empty(x->filename) ? "" : x->filename->name);
    return empty(x->filename) ? gensym("") : x->filename;
}

t_kiv_err get_count(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    return answer_long(ac, av, x->boxes ? linklist_getsize(x->boxes) : 0);
}

t_kiv_err get_fgcount(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    // This and get_bgcount apply opposite tests to the same list, so together they add up to the
    // box count.
    return answer_long(ac, av, count_where(x->boxes, "background", false));
}

t_kiv_err get_bgcount(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    return answer_long(ac, av, count_where(x->boxes, "background", true));
}

t_kiv_err get_numviews(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    return answer_long(ac, av, x->views ? linklist_getsize(x->views) : 0);
}

t_kiv_err get_numwindowviews(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    return answer_long(ac, av, count_where(x->views, "viewownswindow", true));
}

t_kiv_err get_firstobject(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    return answer_obj(ac, av, first_of(x->boxes));
}

t_kiv_err get_lastobject(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    // Starts as null so that a patcher without a box list answers a null object.
    void* last = nullptr;
    if (x->boxes)
        linklist_last(x->boxes, &last);
    return answer_obj(ac, av, last);
}

t_kiv_err get_firstline(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    return answer_obj(ac, av, first_of(x->lines));
}

t_kiv_err get_firstview(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    return answer_obj(ac, av, first_of(x->views));
}

t_kiv_err get_fulltitle(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    static symbol* s_titleassoc = gensym("titleassoc");
    // The associated object's title wins, but it is asked only when it is usable and has the
    // method. It hands back a text block that is freed here, after gensym has taken the
    // characters. A null text falls through to the patcher's own title, then its name.
    if (x->assoc && !object_isnogood(x->assoc) && zgetfn(x->assoc, s_titleassoc)) {
        char* text = nullptr;
        object_method(x->assoc, s_titleassoc, x, &text);
        if (text) {
            symbol* title = gensym(text);
            sysmem_freeptr(text);
            return answer_sym(ac, av, title);
        }
    }
    return answer_sym(ac, av, empty(x->title) ? x->name : x->title);
}

t_kiv_err get_filename(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    return answer_sym(ac, av, empty(x->filename) ? x->title : x->filename);
}

t_kiv_err get_filepath(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    return answer_sym(ac, av, filepath_of(x));
}

t_kiv_err get_savefilepath(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    static symbol* s_patcher = gensym("patcher");
    symbol* path = gensym("");
    t_jpatcher* p = x;
    // Climbs from a patcher to the one holding its box until a file path turns up. An embedded
    // patcher with no file thus answers its nearest saved ancestor's path. The walk also ends at a
    // patcher without a box, and the depth limit stops it if the chain never ends.
    for (int depth = 0; p && depth < 4096; ++depth) {
        path = filepath_of(p);
        if (!empty(path) || !p->box)
            break;
        p = static_cast<t_jpatcher*>(object_attr_getobj(p->box, s_patcher));
    }
    return answer_sym(ac, av, path);
}

t_kiv_err get_pathname(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    // The empty file name leaves the folder alone; a path id of 0 or above answers the empty
    // symbol.
    return answer_sym(ac, av, x->path < 0 ? absolute(x->path, "") : gensym(""));
}

t_kiv_err get_filetype(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    static symbol* s_getpatcherfiletype = gensym("getpatcherfiletype");
    void* mark = nullptr;
    object_obex_lookup(x, gensym("##aqvd##"), &mark);
    // The order of the tests decides the type: project and snippet come before the namespace, so a
    // snippet in the "box" namespace answers "mSnp", not "JSON". The project type needs both the
    // project field and the stored mark.
    if (x->project && mark)
        return answer_sym(ac, av, gensym("aqvd"));
    if (x->snippetinfo)
        return answer_sym(ac, av, gensym("mSnp"));
    const char* ns = x->classnamespace ? x->classnamespace->name : "";
    if (std::strcmp(ns, "box") == 0)
        return answer_sym(ac, av, gensym("JSON"));
    if (x->assoc && !object_isnogood(x->assoc) && zgetfn(x->assoc, s_getpatcherfiletype)) {
        const auto code = reinterpret_cast<t_atom_ulong>(object_method(x->assoc, s_getpatcherfiletype, x));
        if (code == 0)
            return answer_sym(ac, av, gensym(""));
        // The method's result is a number, not a pointer: four characters packed high byte first.
        // 0x4A534F4E unpacks to "JSON"; a result of 0 was already answered as the empty symbol.
        const char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
        return answer_sym(ac, av, gensym(text));
    }
    // The namespace's fifth character, then its first three in upper case ("dsp.xyz": xDSP).
    std::string code;
    // The length check guards the read of the fifth character; a shorter or missing namespace
    // leaves the code empty. The cast to unsigned char matters because toupper is undefined for
    // negative values.
    if (std::strlen(ns) >= 5) {
        code += ns[4];
        for (int i = 0; i < 3; ++i)
            code += static_cast<char>(std::toupper(static_cast<unsigned char>(ns[i])));
    }
    return answer_sym(ac, av, gensym(code.c_str()));
}

t_kiv_err get_parentpatcher(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    return answer_obj(ac, av, jpatcher_get_parentpatcher(x));
}

t_kiv_err get_toppatcher(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    return answer_obj(ac, av, jpatcher_get_toppatcher(x));
}

t_kiv_err get_kivclass(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    return answer_sym(ac, av, object_classname(x));
}

t_kiv_err get_parentclass(t_jpatcher* x, void*, t_atom_long* ac, atom** av)
{
    t_jpatcher* parent = jpatcher_get_parentpatcher(x);
    // Without a parent the answer is a null object atom rather than an empty symbol, so the atom's
    // type differs between the two cases.
    if (!parent)
        return answer_obj(ac, av, nullptr);
    return answer_sym(ac, av, object_classname(parent));
}

}  // namespace kiv::patcher
