// The patcher dictionary: version, window and grid settings, attributes, boxes and cords.
#include <initializer_list>
#include <vector>

#include "kiv/atom.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jconvert.h"
#include "kiv/jdefaults.h"
#include "kiv/jfileformat.h"
#include "kiv/jfiles.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/jtoolbarmods.h"
#include "kiv/jpatchline.h"
#include "kiv/symbol.h"

namespace {

// The patcher whose save is under way (the outermost one), for the "visible" rule.
t_jpatcher* s_saving = nullptr;

// The key in the file and the attribute may differ in name: "default_fontsize" is filled from the
// attribute "fontsize". Without a name, the key serves for both.
void attr(t_dictionary* d, const char* key, t_jpatcher* x, const char* name = nullptr)
{
    dictionary_appendattribute(d, gensym(key), gensym(name ? name : key), reinterpret_cast<object*>(x));
}

void attrs(t_dictionary* d, t_jpatcher* x, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        attr(d, n, x);
}

// Written only when the attribute is on.
void attr_when_on(t_dictionary* d, t_jpatcher* x, const char* name)
{
    if (object_attr_getlong(x, gensym(name)))
        attr(d, name, x);
}

void attr_when_set(t_dictionary* d, t_jpatcher* x, const char* name)
{
    // An empty symbol counts as not set, like a null one.
    symbol* s = object_attr_getsym(x, gensym(name));
    if (s && *s->name)
        attr(d, name, x);
}

void rect4(t_dictionary* d, const char* key, const t_rect& r)
{
    atom av[4];
    atom_setfloat(av, r.x);
    atom_setfloat(av + 1, r.y);
    atom_setfloat(av + 2, r.width);
    atom_setfloat(av + 3, r.height);
    dictionary_appendatoms(d, gensym(key), 4, av);
}

// The window was open at save time: a subpatcher that is not the saved one, not shown inside
// its box, with a view that owns a visible window.
bool window_open(t_jpatcher* x)
{
    // A patcher without a box is not a subpatcher, and the one being saved is left out even when
    // it sits in a box itself.
    if (!x->box || x == s_saving)
        return false;
    static symbol* const s_display = gensym("displaycontainingview");
    // The box is asked only if it has this method; a box without it goes on to the check of the
    // views.
    if (zgetfn(x->box, s_display) && object_method(x->box, s_display))
        return false;
    for (t_atom_long i = 0, n = x->views ? linklist_getsize(x->views) : 0; i < n; ++i) {
        auto* v = static_cast<object*>(linklist_getindex(x->views, i));
        if (v && object_attr_getlong(v, gensym("viewownswindow")) && object_attr_getlong(v, gensym("visible")))
            return true;
    }
    return false;
}

// Wraps each non-empty entry dictionary under key and hands them to "boxes" / "lines".
void append_entries(t_dictionary* d, const char* arraykey, const char* wrapkey, std::vector<t_dictionary*>& made)
{
    // Takes over the dictionaries in made: empty ones are freed, the others pass to their
    // wrappers. A box entry ends up as {"boxes": [{"box": {...}}]}.
    std::vector<atom> av;
    for (t_dictionary* e : made) {
        if (dictionary_getentrycount(e) == 0) {
            object_free(e);
            continue;
        }
        t_dictionary* w = dictionary_new();
        dictionary_appenddictionary(w, gensym(wrapkey), reinterpret_cast<object*>(e));
        atom a;
        atom_setobj(&a, w);
        av.push_back(a);
    }
    dictionary_appendatoms(d, gensym(arraykey), static_cast<long>(av.size()), av.data());
}

void append_boxes(t_dictionary* d, t_jpatcher* x)
{
    std::vector<t_dictionary*> made;
    // The list holds the newest box first: walking it backwards writes creation order.
    for (t_atom_long i = x->boxes ? linklist_getsize(x->boxes) : 0; i > 0; --i) {
        auto* b = static_cast<t_jbox*>(linklist_getindex(x->boxes, i - 1));
        t_dictionary* bd = dictionary_new();
        jbox_appendtodictionary(b, bd);
        made.push_back(bd);
    }
    append_entries(d, "boxes", "box", made);
}

// Unlike the boxes, the cords are written in list order, from index 0 upwards.
void append_lines(t_dictionary* d, t_jpatcher* x)
{
    std::vector<t_dictionary*> made;
    for (t_atom_long i = 0, n = x->lines ? linklist_getsize(x->lines) : 0; i < n; ++i) {
        t_dictionary* ld = dictionary_new();
        jpatchline_appendtodictionary(static_cast<t_jpatchline*>(linklist_getindex(x->lines, i)), ld);
        made.push_back(ld);
    }
    append_entries(d, "lines", "patchline", made);
}

// An embedded project writes itself as a dictionary (which the patcher dictionary then owns).
void append_project(t_dictionary* d, t_jpatcher* x)
{
    if (!x->projectembedded || !x->project || object_isnogood(x->project))
        return;
    void* made = object_method(x->project, gensym("serialize"));
    // Only a valid dictionary is appended; any other answer leaves the file without a project
    // entry.
    if (made && !object_isnogood(made) && object_classname(made) == gensym("dictionary"))
        dictionary_appenddictionary(d, gensym("project"), static_cast<object*>(made));
}

// Must run after the patcher's own attributes are in d, because it reads "tags" and "description"
// back from there and supplies the snippet's value only where the patcher's is missing or empty.
void append_snippet(t_dictionary* d, t_jpatcher* x)
{
    if (!x->snippetinfo)
        return;
    object_method(x, gensym("getsnippetinfo"), x->snippetinfo);
    for (const char* key : {"tags", "description"}) {
        symbol* own = nullptr;
        symbol* snip = nullptr;
        dictionary_getsym(d, gensym(key), &own);
        if ((!own || !*own->name) && dictionary_getsym(x->snippetinfo, gensym(key), &snip) == 0 && snip)
            dictionary_appendsym(d, gensym(key), snip);
    }
    // A copy goes in because d owns what is appended to it and is freed after the save, while the
    // patcher keeps its own snippetinfo.
    if (t_dictionary* copy = dictionary_clone(x->snippetinfo))
        dictionary_appenddictionary(d, gensym("snippetinfo"), reinterpret_cast<object*>(copy));
}

// Writes the content in a fixed sequence: settings first, then boxes and cords, then the parts
// supplied by hooks. A hook may be null, in which case its part is left out.
void fill(t_dictionary* d, t_jpatcher* x)
{
    dictionary_appendlong(d, gensym("fileversion"), 1);
    jpatcher_appendappversiontodictionary(d);
    dictionary_appendsym(d, gensym("classnamespace"), x->classnamespace ? x->classnamespace : gensym("box"));
    const t_rect& o = x->openrect;
    const bool pos = o.x != 0 || o.y != 0;
    const bool size = o.width != 0 || o.height != 0;
    // "rect" is written unless openrect has both a position and a size. An openrect of 100, 100,
    // 0, 0 has only a position, so both keys are written; a full one gives "openrect" alone, and
    // one of all zeros gives "rect" alone.
    if (!pos || !size) {
        t_rect r{};
        jpatcher_getrect_imp(x, &r, 1);
        rect4(d, "rect", r);
    }
    if (pos || size)
        rect4(d, "openrect", o);
    attrs(d, x, {"bglocked", "openinpresentation"});
    attr(d, "default_fontsize", x, "fontsize");
    attr(d, "default_fontface", x, "fontface");
    attr(d, "default_fontname", x, "fontname");
    // On is written as 2 and off as 1, so neither state appears as 0; gridsnaponopen below follows
    // the same scheme.
    dictionary_appendlong(d, gensym("gridonopen"), x->gridonopen ? 2 : 1);
    attr(d, "gridsize", x);
    dictionary_appendlong(d, gensym("gridsnaponopen"), x->gridsnaponopen ? 2 : 1);
    attrs(d, x, {"objectsnaponopen", "statusbarvisible", "toolbarvisible", "lefttoolbarpinned", "toptoolbarpinned",
                 "righttoolbarpinned", "bottomtoolbarpinned"});
    // The first view gets this message before the attribute is written below, so that a value it
    // updates is the one saved.
    if (object* v = x->views ? static_cast<object*>(linklist_getindex(x->views, 0)) : nullptr)
        object_method(v, gensym("update_jpatcher_toolbars_unpinned_last_save_attr"));
    attr(d, "toolbars_unpinned_last_save", x);
    jpatcher_toolbarmods_appendtodictionary(x, d);
    attrs(d, x, {"tallnewobj", "boxanimatetime", "imprint", "enablehscroll", "enablevscroll", "devicewidth",
                 "description", "digest", "tags", "style", "subpatcher_template"});
    if (auto colours = jpatcher_hooks()->stylecolors_appendtodictionary)
        colours(x, d);
    // The reverse of attr_when_on: written only when off, so a file without the key stands for on.
    if (!object_attr_getlong(x, gensym("showrootpatcherontab")))
        attr(d, "showrootpatcherontab", x);
    for (const char* n : {"showontab", "helpsidebarclosed", "workspacedisabled", "isolateaudio"})
        attr_when_on(d, x, n);
    attr(d, "assistshowspatchername", x);
    attr_when_on(d, x, "enabletransparentbgwithtitlebar");
    attr_when_on(d, x, "integercoordinates");
    for (const char* n : {"globalpatchername", "defaultfocusbox", "title"})
        attr_when_set(d, x, n);
    // Written only for an open window; there is no 0 entry for a closed one.
    if (window_open(x))
        dictionary_appendlong(d, gensym("visible"), 1);
    append_boxes(d, x);
    append_lines(d, x);
    if (auto groups = jpatcher_hooks()->boxgroups_appendtodictionary)
        groups(x, d);
    if (auto styles = jpatcher_hooks()->boxstyles_appendtodictionary)
        styles(x, d);
    append_project(d, x);
    append_snippet(d, x);
    if (auto deps = jpatcher_hooks()->dependencies_appendtodictionary)
        deps(x, d);
    if (auto mappings = jpatcher_hooks()->parametermap_appendtodictionary)
        mappings(x, d);
    if (auto parameters = jpatcher_hooks()->parameters_appendtodictionary)
        parameters(x, d);
    if (auto snapshots = jpatcher_hooks()->snapshot_appendtodictionary)
        snapshots(x, d);
    object_append_saved_attr_attributes(x, d);
}

}  // namespace

// Adds the patcher to d under the key "patcher", and d then owns the new dictionary. Returns -1
// when an argument is null or the dictionary cannot be made.
extern "C" t_kiv_err jpatcher_appendtodictionary(t_jpatcher* x, t_dictionary* d)
{
    if (!x || !d)
        return -1;
    // Only the call that finds s_saving empty sets it and clears it again. A nested call for a
    // subpatcher leaves it alone, so window_open keeps comparing with the patcher the save began
    // with.
    const bool outermost = !s_saving;
    if (outermost)
        s_saving = x;
    t_dictionary* pd = dictionary_new();
    if (pd) {
        fill(pd, x);
        dictionary_appenddictionary(d, gensym("patcher"), reinterpret_cast<object*>(pd));
    }
    // Also reached when no dictionary could be made; otherwise the next save would take itself for
    // a nested one.
    if (outermost)
        s_saving = nullptr;
    return pd ? 0 : -1;
}
