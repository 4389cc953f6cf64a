// Applying a patcher dictionary: attributes that boxes read first, then boxes, then cords.
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

#include "kiv/atom.h"
#include "creation/creation_internal.h"
#include "fill/file_ids.h"
#include "fill/spent_document.h"
#include "fill/streamed_entries.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/eventcontext.h"
#include "kiv/jconvert.h"
#include "kiv/jdefaults.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/jtoolbarmods.h"
#include "kiv/jfill.h"
#include "kiv/jnewobject.h"
#include "kiv/obex.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "messages/patcher_messages.h"
#include "kiv/literal_symbol.h"

using kiv::patcher::lit;

namespace {

// May stay null; read_fontsize then keeps old font sizes as they are.
t_jpatcher_fontratio_fn s_fontratio = nullptr;
// The patcher dictionary whose entries are spent as they are made on this thread.
thread_local t_dictionary* s_spent = nullptr;

symbol* sym(const char* s)
{
    return gensym(s);
}

// Sets the attribute from the entry when present.
void read_attr(t_jpatcher* x, t_dictionary* d, const char* key, const char* name = nullptr)
{
    long ac = 0;
    atom* av = nullptr;
    // A missing or empty entry leaves the attribute at the value it had, which during a load is
    // the one jpatcher_initdefaults gave it.
    if (dictionary_getatoms(d, sym(key), &ac, &av) == 0 && ac > 0)
        object_attr_setvalueof(x, sym(name ? name : key), ac, av);
}

void read_attrs(t_jpatcher* x, t_dictionary* d, std::initializer_list<const char*> keys)
{
    for (const char* k : keys)
        read_attr(x, d, k);
}

void read_fontsize(t_jpatcher* x, t_dictionary* d)
{
    // Needs x->fileversion and x->fontname to be set already. Files of version 0 store sizes that
    // go through the font ratio; later ones are taken directly.
    if (x->fileversion > 0) {
        read_attr(x, d, "default_fontsize", "fontsize");
        return;
    }
    atom a;
    if (dictionary_getatom(d, lit<"default_fontsize">(), &a) != 0 ||
        (atom_gettype(&a) != atomtype_long && atom_gettype(&a) != atomtype_float))
        return;
    const double s = atom_getfloat(&a);
    const double ratio = s_fontratio ? s_fontratio(x->fontname, s) : 0;
    // A size of 12 with a ratio of 1.25 becomes 12 * 1.3333 / 1.25 = 12.8. A ratio of 0 or less
    // leaves it at 12.
    object_attr_setfloat(x, lit<"fontsize">(), ratio > 0 ? s * 1.333333333333 / ratio : s);
}

void read_openrect(t_jpatcher* x)
{
    const t_rect& o = x->openrect;
    // Position and size are taken separately, each only when both its numbers are non-zero: an
    // openrect of 0 50 300 200 keeps the position of defrect and sets its size to 300 by 200.
    if (o.x != 0 && o.y != 0) {
        x->defrect.x = o.x;
        x->defrect.y = o.y;
    }
    if (o.width != 0 && o.height != 0) {
        x->defrect.width = o.width;
        x->defrect.height = o.height;
    }
}

void read_file_identity(t_jpatcher* x, t_dictionary* d)
{
    symbol* name = nullptr;
    t_atom_long vol = 0;
    bool hasname = dictionary_getsym(d, lit<"filename">(), &name) == 0 && name;
    // Values already stored on the patcher stand in for those the dictionary lacks, for name and
    // volume separately.
    if (!hasname)
        hasname = object_obex_lookupsym(x, lit<"filename">(), &name) == 0 && name;
    bool hasvol = dictionary_getlong(d, lit<"vol">(), &vol) == 0;
    if (!hasvol)
        hasvol = object_obex_lookuplong(x, lit<"vol">(), &vol) == 0;
    // A name without a volume changes nothing; a volume without a name still sets the path.
    if (hasname && hasvol)
        kiv::patcher::jpatcher_filename(x, name->name, vol);
    else if (hasvol)
        x->path = vol;
}

void read_snippet(t_jpatcher* x, t_dictionary* d)
{
    object* snip = nullptr;
    if (dictionary_getdictionary(d, lit<"snippetinfo">(), &snip) == 0 && snip) {
        if (x->snippetinfo)
            object_free(x->snippetinfo);
        // Cloned because the patcher keeps and later frees its own copy, while the dictionary read
        // here belongs to the document.
        x->snippetinfo = dictionary_clone(reinterpret_cast<t_dictionary*>(snip));
    }
}

// An entry of the array under key that makes nothing, named by its place (from 0).
void report_dropped(t_jpatcher* x, const char* key, long index, const char* why)
{
    object_error(reinterpret_cast<object*>(x), "dropped %s[%ld]: %s", key, index, why);
}

// Each dictionary of the array under key, with its place; other entries are reported.
template <class Fn>
void each_entry(t_jpatcher* x, t_dictionary* d, const char* key, Fn fn)
{
    object* arr = nullptr;
    if (dictionary_getatomarray(d, sym(key), &arr) != 0 || !arr)
        return;
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(arr), &ac, &av);
    // The callback may overwrite the slot it was called for, as spend does, since that slot has
    // been read by then. It must not change the array's length.
    for (long i = 0; i < ac; ++i) {
        void* o = atom_gettype(av + i) == atomtype_object ? atom_getobj(av + i) : nullptr;
        // The class is checked before the cast, as an array can hold objects of other kinds.
        if (o && object_classname(o) == lit<"dictionary">())
            fn(static_cast<t_dictionary*>(o), i);
        else
            report_dropped(x, key, i, "not a dictionary");
    }
}

// Frees what an entry of the array under name describes once it is made. An entry that only
// wraps a dictionary under key goes whole, its place in the array holding 0; else its
// dictionary under key, else all of it.
void spend(t_dictionary* d, const char* name, long place, t_dictionary* entry, const char* key)
{
    object* arr = nullptr;
    atom held;
    // The whole entry goes only if the wrapped dictionary is its sole member and the array still
    // holds this very entry at that place. An entry with "box" and one more member loses just its
    // "box".
    if (dictionary_getentrycount(entry) == 1 && dictionary_hasentry(entry, sym(key)) &&
        dictionary_getatomarray(d, sym(name), &arr) == 0 && arr &&
        atomarray_getindex(reinterpret_cast<t_atomarray*>(arr), place, &held) == 0 &&
        atom_gettype(&held) == atomtype_object && atom_getobj(&held) == entry) {
        atom none;
        atom_setlong(&none, 0);
        // The slot is overwritten before the entry is freed, so the array is not left with a
        // dangling pointer. If that fails, the entry is emptied below instead.
        if (atomarray_setindex(reinterpret_cast<t_atomarray*>(arr), place, &none) == 0) {
            object_free(entry);
            return;
        }
    }
    // An entry without the key describes its box or cord directly, so all of it is cleared.
    if (dictionary_deleteentry(entry, sym(key)) != 0)
        dictionary_clear(entry);
}

// Makes the boxes, then the cords, of entries kept as text: each entry is parsed when its box
// or cord is made and freed right after. Stops, touching the patcher no more, once make_box
// answers false (the patcher is gone); false then.
template <class MakeBox, class MakeCord>
bool paste_streamed(t_jpatcher* x, const kiv::patcher::StreamedEntries& e, MakeBox& make_box, MakeCord& make_cord)
{
    t_jsonreader* reader = jsonreader_new();
    // Without a reader nothing is made, yet the answer is true, because false is kept for a
    // patcher that was freed.
    if (!reader)
        return true;
    kiv::patcher::FileIds ids(x, e.ids);
    // The text of an entry is handed back once its box or cord is made.
    std::size_t boxes_made = 0;
    // Both counts go to e.made after each entry. While boxes are made this one stays 0, which
    // keeps the text from the first cord onward from being released.
    std::size_t lines_made = 0;
    bool gone_patcher = false;
    auto each = [&](const std::vector<kiv::patcher::TextSpan>& spans, const char* key, std::size_t& done,
                    auto&& make) {
        for (std::size_t i = 0; i < spans.size() && !gone_patcher; ++i) {
            // Text already handed back is never parsed (the entries are made once).
            const bool gone = e.pages && spans[i].begin < e.pages->released();
            // The entry's text must still be readable here, so it is counted as done only after
            // its box or cord was made.
            t_dictionary* entry = gone ? nullptr : kiv::patcher::parse_entry(reader, e.text, spans[i]);
            if (gone) {
                report_dropped(x, key, static_cast<long>(i), "its text was already read");
            } else if (!entry) {
                report_dropped(x, key, static_cast<long>(i), "not a dictionary");
            } else {
                gone_patcher = !make(entry, static_cast<long>(i));
                // The entry belongs to this loop and not to the patcher, so it is freed even when
                // the patcher has gone.
                object_free(entry);
            }
            done = i + 1;
            e.made(boxes_made, lines_made);
        }
    };
    each(e.boxes, "boxes", boxes_made, [&](t_dictionary* entry, long i) { return make_box(ids, entry, i); });
    // Runs no entry if a box freed the patcher, since the loop in each tests gone_patcher first.
    each(e.lines, "lines", lines_made, [&](t_dictionary* entry, long i) {
        make_cord(entry, i);
        return true;
    });
    object_free(reader);
    return !gone_patcher;
}

}  // namespace

extern "C" {

// Hands back the previous function, so a caller can put it back later.
t_jpatcher_fontratio_fn jpatcher_setfontratio(t_jpatcher_fontratio_fn fn)
{
    t_jpatcher_fontratio_fn old = s_fontratio;
    s_fontratio = fn;
    return old;
}

// The order matters: defaults, then attributes, file identity and parameters, then boxes and
// cords, then parameter mappings. A null patcher or dictionary does nothing and answers 0.
t_kiv_err jpatcher_fromdictionary(t_jpatcher* x, t_dictionary* d)
{
    if (!x || !d)
        return 0;
    jpatcher_initdefaults(x);
    object* box = nullptr;
    const bool heldbox = dictionary_getobject(d, lit<"###box###">(), &box) == 0 && box;
    // Kept on the patcher while it is filled, so that code run by the steps below can find it;
    // taken off again at the end.
    if (heldbox)
        object_obex_store(x, lit<"###box###">(), box);
    long argc = 0;
    atom* argv = nullptr;
    if (dictionary_getatoms(d, lit<"arguments">(), &argc, &argv) == 0) {
        if (void* attr = attribute_new_atoms("arguments", lit<"atom">(), 0, argc, argv)) {
            object_addattr(x, attr);
            object_attr_addattr_parse(x, "arguments", "invisible", lit<"long">(), 0, "1");
        }
    }
    t_atom_long version = 0;
    // A file without a version counts as version 0, which makes read_fontsize treat its font size
    // as an old one.
    dictionary_getdeflong(d, lit<"fileversion">(), &version, 0);
    x->fileversion = version;
    symbol* ns = nullptr;
    dictionary_getsym(d, lit<"classnamespace">(), &ns);
    x->classnamespace = (ns && *ns->name) ? ns : lit<"box">();

    read_attrs(x, d, {"rect", "defrect", "openrect"});
    // When this hook is set it takes over the colours, and neither background colour is read here.
    if (auto colours = jpatcher_hooks()->stylecolors_fromdictionary) {
        colours(x, d);
    } else {
        read_attr(x, d, "bgcolor", "locked_bgcolor");
        read_attr(x, d, "editing_bgcolor");
    }
    read_attr(x, d, "default_fontname", "fontname");
    // Name and face come before the size, because read_fontsize passes x->fontname to the ratio
    // function.
    read_attr(x, d, "default_fontface", "fontface");
    read_fontsize(x, d);
    read_attrs(x, d, {"subpatcher_template", "bglocked", "boxanimatetime", "openinpresentation", "globalpatchername",
                      "toolbarid", "tallnewobj"});
    t_atom_long grid = 0;
    // Only the value 2 turns the setting on; 0 and 1 both turn it off, and a missing entry leaves
    // it unchanged.
    if (dictionary_getlong(d, lit<"gridonopen">(), &grid) == 0)
        x->gridonopen = grid == 2;
    if (dictionary_getlong(d, lit<"gridsnaponopen">(), &grid) == 0)
        x->gridsnaponopen = grid == 2;
    read_attrs(x, d, {"objectsnaponopen", "statusbarvisible", "toolbarvisible", "lefttoolbarpinned",
                      "toptoolbarpinned", "righttoolbarpinned", "bottomtoolbarpinned", "toolbars_unpinned_last_save",
                      "enablehscroll", "enablevscroll", "defaultfocusbox"});
    jpatcher_toolbarmods_fromdictionary(x, d);
    read_attrs(x, d, {"devicewidth", "showrootpatcherontab", "showontab", "workspacedisabled", "helpsidebarclosed",
                      "description", "digest", "tags", "saveundostack", "assistshowspatchername", "isolateaudio",
                      "enabletransparentbgwithtitlebar", "integercoordinates", "style"});
    long gc = 0;
    atom* gv = nullptr;
    // Through the setter, which keeps an axis whose step is below 1.
    if (dictionary_getatoms(d, lit<"gridsize">(), &gc, &gv) == 0 && gc == 2)
        object_attr_setvalueof(x, lit<"gridsize">(), gc, gv);
    symbol* name = nullptr;
    if (dictionary_getsym(d, lit<"name">(), &name) == 0 && name)
        x->name = name;
    read_attrs(x, d, {"title", "noedit"});
    // Must follow the reading of "rect", "defrect" and "openrect" above, as it writes parts of
    // openrect over defrect.
    read_openrect(x);
    object* undo = nullptr;
    // "undo" is looked up just to see that it is there; the controller receives the whole
    // dictionary.
    if (dictionary_getdictionary(d, lit<"undo">(), &undo) == 0 && undo && x->controller)
        object_method(x->controller, lit<"restoreundofromdictionary">(), d);
    // Sets x->path before the boxes are made: jpatcher_pastefromdictionary opens an event context
    // only for a path above 0.
    read_file_identity(x, d);
    read_snippet(x, d);
    if (auto deps = jpatcher_hooks()->dependencies_restorefromdictionary)
        deps(x, d);
    object_process_saved_attr_attributes(x, d);
    if (auto parameters = jpatcher_hooks()->parameters_restorefromdictionary)
        parameters(x, d);
    // This error means that making a box freed the patcher, so the remaining steps, which all
    // touch x, are skipped. Other results do not stop the load.
    if (const t_kiv_err err = jpatcher_pastefromdictionary(x, d); err == KIV_ERR_INVALID_PTR)
        return err;
    if (auto mappings = jpatcher_hooks()->parametermap_fromdictionary)
        mappings(x, d);
    if (heldbox)
        object_obex_chuck(x, lit<"###box###">());
    // Changed last, so the boxes and cords made above still see the version of the file they came
    // from.
    x->fileversion = 1;
    return 0;
}

// Makes the boxes and cords of a dictionary in an existing patcher. Answers KIV_ERR_INVALID_PTR
// when making a box freed the patcher, which the caller must then not touch, and 0 otherwise, also
// for null arguments.
t_kiv_err jpatcher_pastefromdictionary(t_jpatcher* x, t_dictionary* given)
{
    if (!x || !given)
        return 0;
    symbol* s_pd = lit<"#PD">();
    // Both ways out put this binding back, so a paste that runs inside another leaves the outer
    // one's dictionary in place.
    void* previous = s_pd->binding;
    // Kept in a local, so that begin and end stay paired even if the path changes or the patcher
    // is freed in between.
    const bool context = x->path > 0;
    if (context)
        eventcontext_begin(10, 0, 0, x);
    // A paste that finds a name table already there shares it and leaves it for its owner to free.
    const bool ownnames = !x->namechanges;
    if (ownnames)
        x->namechanges = dictionary_new();
    object* inner = nullptr;
    // Accepts either a whole document, with the patcher under "patcher", or the patcher dictionary
    // itself.
    t_dictionary* d = (dictionary_getdictionary(given, lit<"patcher">(), &inner) == 0 && inner)
                          ? reinterpret_cast<t_dictionary*>(inner)
                          : given;
    s_pd->binding = d;
    // The fallback is added to the caller's dictionary, and only when that names no version of its
    // own.
    if (!dictionary_hasentry(d, lit<"appversion">()))
        if (t_dictionary* fallback = jpatcher_fallback_version())
            dictionary_appenddictionary(d, lit<"appversion">(), reinterpret_cast<object*>(fallback));
    t_atom_long conflict = 0;
    if (auto styles = jpatcher_hooks()->definestylesfromdictionary)
        styles(x, d, &conflict);
    // Stays null when the styles reported no conflict, which skips the step for every box.
    auto conflicts = conflict ? jpatcher_hooks()->applystyleconflicts : nullptr;
    // One watcher of the patcher serves every box's creation; it goes before the cords.
    std::optional<kiv::patcher::FreeWatch> boxes_watch;
    // "newobject" takes the entry's "box" dictionary, or the entry itself when it has none.
    // False once a box's creation freed the patcher: nothing of it may be touched then.
    auto make_box = [x, d, conflicts, &boxes_watch](kiv::patcher::FileIds& ids, t_dictionary* entry, long place) {
        if (!kiv::patcher::entry_names_class(entry)) {
            report_dropped(x, "boxes", place, "no \"kivclass\" name");
            return true;
        }
        if (!boxes_watch)
            boxes_watch.emplace(x);
        // Has to come before the box is made, while the name change recorded for an earlier box
        // with this id is still untouched.
        const auto making = ids.before(entry);
        auto* box = static_cast<object*>(kiv::patcher::newobject_fromentry(x, entry));
        // Tested before anything else, because ids.after and the conflict step both use the
        // patcher.
        if (boxes_watch->freed())
            return false;
        ids.after(making, box);
        if (conflicts && box)
            conflicts(x, d, box);
        return true;
    };
    auto make_cord = [x, &boxes_watch](t_dictionary* entry, long i) {
        // The first cord ends the watch; for later cords this does nothing.
        boxes_watch.reset();
        object* line = nullptr;
        if (dictionary_getdictionary(entry, lit<"patchline">(), &line) != 0 || !line) {
            report_dropped(x, "lines", i, "no patchline dictionary");
            return;
        }
        atom av[2];
        atom_setobj(av, x);
        atom_setobj(av + 1, line);
        object_new_typed(lit<"nobox">(), lit<"jpatchline">(), 2, av);
    };
    bool freed = false;
    // Entries kept as text are used only when d is the very dictionary they were registered for;
    // otherwise the arrays in d are read.
    if (const kiv::patcher::StreamedEntries* streamed = kiv::patcher::streamed_entries_of(d)) {
        freed = !paste_streamed(x, *streamed, make_box, make_cord);
    } else {
        std::vector<t_dictionary*> boxes;
        // Skipped entries make the two numberings differ: for a dictionary, a number and a
        // dictionary, the places are 0 and 2. Reports and spend need the place in the array.
        std::vector<long> places;
        each_entry(x, d, "boxes", [&boxes, &places](t_dictionary* entry, long i) {
            boxes.push_back(entry);
            places.push_back(i);
        });
        const bool spent = kiv::patcher::document_is_spent(d);
        // Reads every id up front, which has to happen before spend starts to empty the entries.
        kiv::patcher::FileIds ids(x, boxes);
        for (std::size_t i = 0; i < boxes.size() && !freed; ++i) {
            freed = !make_box(ids, boxes[i], places[i]);
            // Done even when the patcher was freed, as the entries belong to d and not to it.
            if (spent)
                spend(d, "boxes", places[i], boxes[i], "box");
        }
        if (!freed)
            each_entry(x, d, "lines", [d, spent, &make_cord](t_dictionary* entry, long i) {
                make_cord(entry, i);
                if (spent)
                    spend(d, "lines", i, entry, "patchline");
            });
    }
    boxes_watch.reset();
    // Restores what lives outside the patcher. The name table is left alone here, since reaching
    // it would mean reading the freed x.
    if (freed) {
        s_pd->binding = previous;
        if (context)
            eventcontext_end();
        return KIV_ERR_INVALID_PTR;
    }
    // Comes after the loops, when the boxes that groups refer to have been made.
    if (auto groups = jpatcher_hooks()->boxgroups_restorefromdictionary)
        groups(x, d);
    if (ownnames && x->namechanges) {
        object_free(x->namechanges);
        x->namechanges = nullptr;
    }
    s_pd->binding = previous;
    if (context)
        eventcontext_end();
    return 0;
}

}  // extern "C"

namespace kiv::patcher {

// Objects of this class must end in the reverse order of their making, as scopes do, because each
// restores the value it found.
SpentDocument::SpentDocument(t_dictionary* doc) : previous_(s_spent)
{
    object* inner = nullptr;
    // Unwraps "patcher" the same way as jpatcher_pastefromdictionary, so both arrive at the same
    // pointer and document_is_spent can match it.
    s_spent = (doc && dictionary_getdictionary(doc, lit<"patcher">(), &inner) == 0 && inner)
                  ? reinterpret_cast<t_dictionary*>(inner)
                  : doc;
}

SpentDocument::~SpentDocument()
{
    s_spent = previous_;
}

bool document_is_spent(t_dictionary* d)
{
    // Compares pointers, so a copy of the document, or a patcher dictionary nested inside it, is
    // not spent.
    return d && d == s_spent;
}

void fill_init()
{
    // Works on a copy of the whole table, so setting it again keeps the other hooks. A
    // fromdictionary hook that is already there is not replaced, which makes a second call
    // harmless.
    t_jpatcher_hooks hooks = *jpatcher_hooks();
    if (hooks.fromdictionary)
        return;
    hooks.fromdictionary = [](t_jpatcher* x, t_dictionary* d) { jpatcher_fromdictionary(x, d); };
    jpatcher_sethooks(&hooks);
}

}  // namespace kiv::patcher
