// The "bpatcher" box: its class, creation from a box dictionary, freeing, the attributes and
// the reactions to their changes.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "bpatcher/bpatcher_internal.h"
#include "classes/dispatch_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jboxview.h"
#include "kiv/jfileformat.h"
#include "kiv/jloadbang.h"
#include "kiv/jrgba.h"
#include "kiv/jstacking.h"
#include "kiv/jtree.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "classes/method_call.h"
#include "objects/object_live.h"

namespace kiv::editor::bpatcher {
namespace {

using kiv::objects::as_method;

// Creates, changes and frees the bpatcher box and the patcher it contains. jbpatcher_new applies
// the attributes first, with ready at 0 so that the name and args setters store without loading,
// and then fills the box from the dictionary's own patcher or from the named file. Later changes
// reach the contents through the setters. While haspatcher is 0, b_firstin points to the box
// itself. Embedded boxes from an older text wait in a chain that starts at the binding of "#BP",
// until jbpatcher_pop gives them their patcher.
kivclass* s_class = nullptr;

// The box flags of the class and of each box.
constexpr t_atom_ulong kClassFlags = 0x800000;
constexpr t_atom_ulong kBoxFlags = JBOX_NODRAWBOX | JBOX_GROWBOTH | JBOX_NOINSPECTFIRSTIN;

// The second word of an older box text, when it names a file.
symbol* candidate_name(t_dictionary* d)
{
    const char* text = nullptr;
    symbol* s = nullptr;
    if (dictionary_getstring(d, gensym("boxtext"), &text) != 0 || !text) {
        // The text may be stored as a string or as a symbol, so the second form is tried before
        // giving up.
        if (dictionary_getsym(d, gensym("boxtext"), &s) != 0 || !s)
            return nullptr;
        text = s->name;
    }
    long ac = 0;
    atom* av = nullptr;
    if (atom_setparse(&ac, &av, text) != 0)
        return nullptr;
    symbol* found = nullptr;
    if (ac >= 2) {
        symbol* second = atom_gettype(av + 1) == atomtype_symbol ? atom_getsym(av + 1) : nullptr;
        // In "bpatcher foo 1" the second word foo is the name. A number there is no name, and
        // neither is a word starting with @, which begins an attribute.
        if (second && second->name[0] && second->name[0] != '@') {
            std::string w(second->name);
            // One pair of enclosing quotes is cut off, since they belong to the text and not to
            // the file name. The length test keeps a lone quote from counting as both ends.
            if (w.size() >= 2 && w.front() == '"' && w.back() == '"')
                w = w.substr(1, w.size() - 2);
            found = gensym(w.c_str());
        }
    }
    // The result is a symbol and does not point into the parsed atoms, so they can be freed before
    // it is returned.
    if (av)
        sysmem_freeptr(av);
    return found;
}

// The box dictionary without what only the box itself reads: its contained patcher is made
// from "patcher", never written into the box's attribute of that name.
t_dictionary* attributes_of(t_dictionary* d)
{
    // The copy belongs to the caller, and jbpatcher_new frees it after use. If the keys can't be
    // read, it is returned empty.
    t_dictionary* copy = dictionary_new();
    long n = 0;
    symbol** keys = nullptr;
    if (dictionary_getkeys(d, &n, &keys) != 0)
        return copy;
    std::vector<symbol*> kept;
    for (long i = 0; i < n; ++i)
        if (keys[i] != gensym("patcher") && keys[i] != gensym("#P") && keys[i] != gensym("boxtext"))
            kept.push_back(keys[i]);
    // The list of keys to copy has to end with a null pointer.
    kept.push_back(nullptr);
    dictionary_copyentries(d, copy, kept.data());
    dictionary_freekeys(d, n, keys);
    return copy;
}

// Takes the box out of the chain of boxes waiting for their "pop", wherever it stands in it.
// "#BP" and the chain are used on the main thread only, so they take no lock: boxes join the
// chain while an older text is read, which only the main thread does, and leave it at their
// "pop" or when freed.
void unbind_pop(t_jbpatcher* x)
{
    // link points to the place that holds the next box, so the head and the middle of the chain
    // are handled alike: taking B out of A, B, C writes C into A's bpchainnext. A box that is not
    // in the chain leaves it unchanged. The step limit ends the walk if the chain should run in a
    // circle.
    void** link = &gensym("#BP")->binding;
    for (int depth = 0; *link && depth < 4096; ++depth) {
        if (*link == x) {
            *link = x->bpchainnext;
            break;
        }
        auto* waiting = static_cast<object*>(*link);
        // The chain field may be read from a live bpatcher and from nothing else, so the walk
        // stops at any other object.
        if (!kiv::objects::live_object_usable(waiting) || object_classname(waiting) != gensym("bpatcher"))
            break;
        link = reinterpret_cast<void**>(&reinterpret_cast<t_jbpatcher*>(waiting)->bpchainnext);
    }
    x->bpchainnext = nullptr;
}

// What "pop" may take: a live patcher in no box that does not hold the box itself.
bool patcher_to_take(t_jbpatcher* x, object* made)
{
    if (!made || !kiv::objects::live_object_usable(made) || object_classname(made) != gensym("jpatcher") ||
        jpatcher_get_box(made))
        return false;
    // Walks up from the box's parent patcher. Taking one of these ancestors would make a patcher
    // contain itself.
    auto* at = reinterpret_cast<t_jpatcher*>(parent_of(x));
    for (int depth = 0; at && depth < 4096; ++depth, at = jpatcher_get_parentpatcher(at))
        if (reinterpret_cast<object*>(at) == made)
            return false;
    return true;
}

// Needs the registered class, a box dictionary and a parent patcher under "#P", and gives null if
// one of them is missing.
void* jbpatcher_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    object* parent = nullptr;
    if (!s_class || !d || dictionary_getobject(d, gensym("#P"), &parent) != 0 || !parent)
        return nullptr;
    auto* x = static_cast<t_jbpatcher*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    x->name = none();
    x->argc = 0;
    // Until a file is found, the parent patcher's folder stands as the box's path.
    x->path = static_cast<short>(reinterpret_cast<t_jpatcher*>(parent)->path);
    x->bpchainnext = nullptr;
    x->fromfile = 0;
    x->bgcolor = t_jrgba{1, 1, 1, 1};
    symbol* candidate = candidate_name(d);
    x->box.b_firstin = self(x);
    x->haspatcher = 0;
    x->box.b_bogus = 1;
    x->extractholder = nullptr;
    x->answered = nullptr;
    // A failure still returns the box. That is why the fields above are set beforehand:
    // jbpatcher_free must find usable values in them.
    if (jbox_new(&x->box, kBoxFlags, argc, argv) != 0)
        return x;
    // Until a patcher is installed the box is its own object, drawn as a placeholder.
    x->box.b_firstin = self(x);
    x->box.b_bogus = 1;
    jboxview_can_display_containingview(&x->box);
    object_attr_setchar(x, gensym("viewvisibility"), 1);
    jboxview_enable_containedviewattrs(&x->box, 1);
    object_attr_setchar(x, gensym("useimagebuffer"), 0);
    t_atom_long extract = 0;
    dictionary_getlong(d, gensym("extract"), &extract);
    x->extract = extract ? 1 : 0;
    // Holds back set_name, set_args and jbpatcher_notify while the attributes are read. Otherwise
    // the file could be loaded once for the name, still without its arguments, and again for the
    // arguments.
    x->ready = 0;
    t_dictionary* attrs = attributes_of(d);
    attr_dictionary_process(x, attrs);
    object_free(attrs);
    // The name from an older text counts only if no attribute gave one. It is stored directly, and
    // the load follows below.
    if (candidate && x->name == none())
        x->name = candidate;
    x->ready = 1;
    {
        // "#B" names this box while its contents are made and is restored at the end of the block.
        // A patcher stored in the dictionary goes before the named file.
        const Binding box("#B", x);
        object* sub = nullptr;
        if (dictionary_getdictionary(d, gensym("patcher"), &sub) == 0 && sub)
            jbpatcher_fromdictionary(x, d);
        else if (names_file(x->name))
            jbpatcher_doreplace(x, x->name, 0);
    }
    jboxview_restorejboxviewattributes(&x->box);
    jbox_ready(&x->box);
    // An embedded box of an older text being read: the patcher that follows its line, up to its
    // "pop", becomes its patcher.
    if (x->embed && !dictionary_hasentry(d, gensym("patcher")) && reinterpret_cast<t_jpatcher*>(parent)->importing) {
        symbol* bp = gensym("#BP");
        // The box is put at the head of the chain, so the one that started waiting last gets its
        // patcher first, as nested patchers need.
        x->bpchainnext = static_cast<object*>(bp->binding);
        bp->binding = x;
        x->fromfile = 0;
    }
    return x;
}

// The box leaves the "#BP" chain first, so no binding or waiting box points to it once its memory
// is gone. The contained patcher and the kept dictionary follow while the box part is still
// intact, and jbox_free comes last.
void jbpatcher_free(t_jbpatcher* x)
{
    unbind_pop(x);
    drop_patcher(x);
    if (x->answered)
        object_free(x->answered);
    x->answered = nullptr;
    jbox_free(&x->box);
    x->box.b_ob.inlets = nullptr;
    x->box.b_ob.outlets = nullptr;
}

// The contained patcher is being freed other than through this box (by a box inside it, say):
// the box lets its views of it go and is a placeholder from then on.
void jbpatcher_patchergone(t_jbpatcher* x, object* patcher)
{
    // A message about a patcher other than the one now held changes nothing.
    if (patcher && patcher == x->patcher)
        drop_patcher(x);
}

// Turning embed on gives an empty box a fresh patcher, or keeps the present one and cuts its tie
// to the file. Turning it off loads the named file again. Unlike the setters for name and args, it
// also acts while the box is being created.
t_kiv_err set_embed(t_jbpatcher* x, void*, t_atom_long argc, atom* argv)
{
    if (argc < 1 || !argv)
        return 0;
    const char value = atom_getlong(argv) ? 1 : 0;
    // Setting the same value again must not reload or replace the contents.
    if (value == x->embed)
        return 0;
    x->embed = value;
    // An embedded patcher does not come from a file, so the name can't be edited meanwhile.
    object_attr_setdisabled(x, gensym("name"), value);
    if (value && !x->haspatcher) {
        object* fresh = nullptr;
        {
            // "#P" tells the new patcher its parent. The inner scope restores the binding before
            // the patcher is installed.
            const Binding parent("#P", parent_of(x));
            fresh = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        }
        jbpatcher_setpatcher(x, fresh);
    } else if (value) {
        // From here on the contents belong to the parent's file: the patcher stays but loses its
        // file flag, its class and its path.
        x->fromfile = 0;
        jpatcher_clearclass(reinterpret_cast<t_jpatcher*>(x->box.b_firstin));
        reinterpret_cast<t_jpatcher*>(x->box.b_firstin)->path = 0;
    } else {
        jbpatcher_doreplace(x, x->name, 1);
    }
    return 0;
}

t_kiv_err get_patcherdictionary(t_jbpatcher* x, void*, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    // A caller that brings no room for the answer gets one atom allocated here.
    if (*ac < 1 || !*av) {
        *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom)));
        if (!*av)
            return -1;
    }
    *ac = 1;
    // The box keeps its answer until the next one or its end: callers copy what they keep.
    if (x->answered)
        object_free(x->answered);
    t_dictionary* d = dictionary_new();
    x->answered = reinterpret_cast<object*>(d);
    // A placeholder answers with an empty dictionary, not with an error.
    if (x->haspatcher && x->patcher)
        jpatcher_appendtodictionary(reinterpret_cast<t_jpatcher*>(x->patcher), d);
    atom_setobj(*av, d);
    return 0;
}

t_kiv_err set_patcherdictionary(t_jbpatcher* x, void*, t_atom_long argc, atom* argv)
{
    // Accepts exactly one atom holding a dictionary and refuses all else with -1, leaving the
    // contents as they were.
    if (argc != 1 || !argv || atom_gettype(argv) != atomtype_object)
        return -1;
    auto* d = static_cast<object*>(atom_getobj(argv));
    if (!d || object_classname(d) != gensym("dictionary"))
        return -1;
    jbpatcher_fromdictionary(x, reinterpret_cast<t_dictionary*>(d));
    return 0;
}

bool edited_abstraction(t_jbpatcher* x)
{
    // haspatcher is tested first because b_firstin is the box itself without it.
    return x->haspatcher && object_attr_getlong(x->box.b_firstin, gensym("editedabstraction")) != 0;
}

t_kiv_err set_args(t_jbpatcher* x, void*, t_atom_long argc, atom* argv)
{
    // A negative count or a null array clears the arguments, and whatever exceeds
    // JBPATCHER_MAXARGS is cut off, so the copy stays within x->argv.
    const t_atom_long n = argc < 0 || !argv ? 0 : (argc > JBPATCHER_MAXARGS ? JBPATCHER_MAXARGS : argc);
    for (t_atom_long i = 0; i < n; ++i)
        x->argv[i] = argv[i];
    x->argc = n;
    // During creation the arguments are just stored; jbpatcher_new loads the patcher afterwards
    // with the full set.
    if (!x->ready)
        return 0;
    // Reloading would throw away embedded contents or edits to the abstraction, so the new
    // arguments are kept for the next load and a message says so.
    if (x->embed || edited_abstraction(x))
        object_error(self(x), "%s", str_tr("args will be updated when patcher is reloaded"));
    else
        jbpatcher_doreplace(x, x->name, 0);
    return 0;
}

t_kiv_err set_name(t_jbpatcher* x, void*, t_atom_long argc, atom* argv)
{
    if (argc < 1 || !argv)
        return 0;
    symbol* name = atom_getsym(argv);
    // An empty name is stored as the symbol none() returns, so the field is not null and its text
    // can be read without a test.
    x->name = name && name->name[0] ? name : none();
    if (x->ready)
        jbpatcher_doreplace(x, x->name, x->embed || edited_abstraction(x));
    return 0;
}

t_kiv_err jbpatcher_notify(t_jbpatcher* x, symbol* s, symbol* msg, void* sender, void* data)
{
    // Messages that arrive before creation is finished are dropped, since the contents are not in
    // place yet.
    if (!x->ready)
        return 0;
    if (msg == gensym("attr_modified") && data) {
        auto* name = static_cast<symbol*>(object_method(data, gensym("getname")));
        if (sender == x) {
            // "name" and "args" act from their setters.
            if (name == gensym("viewvisibility")) {
                // A change of "viewvisibility" ends here and does not reach jbox_notify, unlike
                // the other cases below.
                return 0;
            } else if (name == gensym("bgcolor")) {
                object_attr_touch(x, gensym("bgmode"));
            }
        } else if (sender && object_classname(sender) == gensym("patcherview") && name == gensym("dirty")) {
            // While the contained patcher has unsaved changes, args and name are disabled, because
            // a new value could load the file over them. Both are enabled again when the patcher
            // is no longer dirty.
            const bool dirty = x->haspatcher && object_attr_getlong(x->box.b_firstin, gensym("dirty")) != 0;
            object_attr_setdisabled(x, gensym("args"), dirty);
            object_attr_setdisabled(x, gensym("name"), dirty);
        }
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

void jbpatcher_pop(t_jbpatcher* x, t_atom_long)
{
    // Only the box reading an older text takes the patcher made last; any other would take a
    // patcher that belongs to someone else.
    symbol* bp = gensym("#BP");
    // Just the box at the head of the chain may pop.
    if (bp->binding != x)
        return;
    object* made = as_obj(kiv::objects::dispatch_newest_object());
    if (!patcher_to_take(x, made)) {
        // After a refusal the box stays at the head of the chain, still waiting.
        object_error(self(x), "%s", str_tr("pop: no patcher to take"));
        return;
    }
    jbpatcher_setpatcher(x, made);
    // The box that waited before this one is now at the head: with B in front of A, B's pop leaves
    // A bound to "#BP".
    bp->binding = x->bpchainnext;
    x->bpchainnext = nullptr;
}

void jbpatcher_jsave(t_jbpatcher* x, t_dictionary* d)
{
    // Contents are written for an embedded patcher alone. A box that shows a file is saved by its
    // attributes, such as name and args.
    if (x->embed && x->haspatcher && x->patcher && d) {
        t_dictionary* sub = dictionary_new();
        jpatcher_appendtodictionary(reinterpret_cast<t_jpatcher*>(x->patcher), sub);
        dictionary_appenddictionary(d, gensym("patcher"), as_obj(sub));
    }
}

// Loads the box's file again and puts the result in place of the present patcher. Embedded boxes
// have no file to load from and are left alone.
void jbpatcher_pupdate(t_jbpatcher* x, object* parentbox, object* parentpatcher)
{
    if (x->embed)
        return;
    // Loadbangs are held until the new patcher is installed. There must be no return between here
    // and loadbang_resume, or they would stay suspended.
    loadbang_suspend();
    object* made = nullptr;
    {
        const Binding p("#P", parentpatcher);
        const Binding b("#B", parentbox);
        // The old patcher hears that it will be freed before the new one is loaded, but it stays
        // in place until the load is done. An extractholder, if set, gets the message instead.
        if (x->haspatcher)
            object_method(x->extractholder ? x->extractholder : x->box.b_firstin, gensym("preparetofree"));
        made = jbpatcher_load(x, x->name->name, x->path, x->filetype, x->argc, x->argv);
    }
    if (!made)
        object_error(self(x), str_tr("error loading patcher %s"), x->name->name);
    // The views let go of the old patcher before it is replaced.
    if (x->haspatcher)
        tell_views(x, "freecontainedview");
    // A failed load passes null on, after the error message above.
    jbpatcher_setpatcher(x, made);
    loadbang_resume();
}

void add_attributes(kivclass* c)
{
    class_addattr(c, attr_offset_new("name", gensym("symbol"), 0, nullptr, as_method(&set_name),
                                     offsetof(t_jbpatcher, name)));
    class_attr_addattr_parse(c, "name", "default", gensym("symbol"), 0, "<none>");
    class_attr_addattr_parse(c, "name", "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "name", "order", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "name", "style", gensym("symbol"), 0, "patcher");
    class_attr_addattr_format(c, "name", "label", gensym("symbol"), 0, "s", gensym(str_tr("Patcher File")));
    class_attr_addattr_parse(c, "name", "basic", gensym("long"), 0, "1");
    // The count goes into argc and the values into argv, both through the setter, which keeps them
    // within JBPATCHER_MAXARGS.
    class_addattr(c, attr_offset_array_new("args", gensym("atom"), JBPATCHER_MAXARGS, 0, nullptr,
                                           as_method(&set_args), offsetof(t_jbpatcher, argc),
                                           offsetof(t_jbpatcher, argv)));
    class_attr_addattr_parse(c, "args", "order", gensym("long"), 0, "2");
    class_attr_addattr_parse(c, "args", "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "args", "style", gensym("symbol"), 0, "text_large");
    class_attr_addattr_format(c, "args", "label", gensym("symbol"), 0, "s", gensym(str_tr("Argument(s)")));
    class_addattr(c, attr_offset_new("embed", gensym("char"), 0, nullptr, as_method(&set_embed),
                                     offsetof(t_jbpatcher, embed)));
    class_attr_addattr_parse(c, "embed", "order", gensym("long"), 0, "3");
    class_attr_addattr_parse(c, "embed", "basic", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "embed", "default", gensym("char"), 0, "0");
    class_attr_addattr_parse(c, "embed", "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "embed", "style", gensym("symbol"), 0, "onoff");
    class_attr_addattr_format(c, "embed", "label", gensym("symbol"), 0, "s", gensym(str_tr("Embed Patcher in Parent")));
    for (const char* name : {"name", "args", "embed"})
        class_attr_addattr_format(c, name, "category", gensym("symbol"), 0, "s", gensym(str_tr("Patcher")));
    class_addattr(c, attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr,
                                           as_method(&jgraphics_attr_setrgba), 0, offsetof(t_jbpatcher, bgcolor)));
    class_attr_addattr_parse(c, "bgcolor", "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "bgcolor", "default", gensym("float64"), 0, "1. 1. 1. 1.");
    class_attr_addattr_parse(c, "bgcolor", "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "bgcolor", "style", gensym("symbol"), 0, "rgba");
    class_attr_addattr_format(c, "bgcolor", "label", gensym("symbol"), 0, "s", gensym(str_tr("Background Color")));
    class_attr_addattr_format(c, "bgcolor", "category", gensym("symbol"), 0, "s", gensym(str_tr("Color")));
    // Overrides the default of an attribute the box class already has: a new bpatcher is 128 by
    // 128.
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 128. 128.");
    // Has no field of its own: reading builds a dictionary of the contents, and writing makes the
    // contents from one.
    class_addattr(c, attribute_new("patcherdictionary", gensym("object"), 0, as_method(&get_patcherdictionary),
                                   as_method(&set_patcherdictionary)));
    class_attr_addattr_parse(c, "patcherdictionary", "invisible", gensym("long"), 0, "1");
    class_addattr(c, attr_offset_new("extract", gensym("char"), 0, nullptr, nullptr, offsetof(t_jbpatcher, extract)));
    class_attr_addattr_parse(c, "extract", "invisible", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "extract", "default", gensym("char"), 0, "0");
    class_attr_addattr_parse(c, "extract", "save", gensym("long"), 0, "1");
}

}  // namespace

object* parent_of(t_jbpatcher* x)
{
    return x->box.b_patcher;
}

symbol* none()
{
    // Symbols are unique for their text, so other functions compare with this one by pointer.
    return gensym("<none>");
}

bool names_file(symbol* name)
{
    return name && name->name[0] && name != none();
}

}  // namespace kiv::editor::bpatcher

using namespace kiv::editor::bpatcher;

extern "C" {

// Turns the positional arguments of an older text into dictionary entries: four numbers of
// rectangle, two of offset, then an optional name, optional flags and the patcher's arguments.
// With 10 20 100 80 0 0 foo 2 7 8 the name is foo, the flags are 2, so embed is 1, and args are 7
// 8. Fewer than six arguments are refused with -1.
t_kiv_err jbpatcher_stdargs(t_dictionary* d, symbol*, t_atom_long argc, atom* argv)
{
    if (!d || argc < 6 || !argv)
        return -1;
    atom rect[4];
    for (int i = 0; i < 4; ++i)
        atom_setlong(rect + i, atom_getlong(argv + i));
    dictionary_appendatoms(d, gensym("patching_rect"), 4, rect);
    atom offset[2];
    atom_setlong(offset, atom_getlong(argv + 4));
    atom_setlong(offset + 1, atom_getlong(argv + 5));
    dictionary_appendatoms(d, gensym("offset"), 2, offset);
    if (argc == 6)
        return 0;
    t_atom_long rest = 6;
    if (atom_gettype(argv + 6) == atomtype_symbol) {
        dictionary_appendsym(d, gensym("name"), atom_getsym(argv + 6));
        rest = 7;
    }
    if (rest >= argc)
        return 0;
    // Without an integer here there are no flags, and everything left is arguments. A leading
    // integer is read as flags even if it was meant as an argument.
    if (atom_gettype(argv + rest) != atomtype_long) {
        dictionary_appendatoms(d, gensym("args"), static_cast<long>(argc - rest), argv + rest);
        return 0;
    }
    // The lowest three bits are border, embed and noscroll: 5 gives border 1, embed 0 and noscroll
    // 1.
    const t_atom_long flags = atom_getlong(argv + rest);
    dictionary_appendlong(d, gensym("border"), flags & 1);
    dictionary_appendlong(d, gensym("embed"), (flags >> 1) & 1);
    dictionary_appendlong(d, gensym("noscroll"), (flags >> 2) & 1);
    if (rest + 1 < argc)
        dictionary_appendatoms(d, gensym("args"), static_cast<long>(argc - rest - 1), argv + rest + 1);
    return 0;
}

t_kiv_err jbpatcher_initclass(void)
{
    // A repeated call succeeds without registering the class twice.
    if (s_class)
        return 0;
    kivclass* c = class_new("bpatcher", as_method(&jbpatcher_new), as_method(&jbpatcher_free), sizeof(t_jbpatcher),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    class_setnoinlet(c);
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    // The common box attributes come first, because add_attributes changes the default of
    // "patching_rect", which has to exist by then.
    jbox_initclass(c, kClassFlags);
    jboxview_addtoclass(c);
    add_attributes(c);
    class_addmethod(c, as_method(&jbpatcher_stdargs), "stdargs", atomtype_cant, 0);
    class_addmethod(c, as_method(&jbpatcher_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&jbpatcher_pop), "pop", atomtype_long, 0);
    class_addmethod(c, as_method(&jbpatcher_jsave), "jsave", atomtype_cant, 0);
    class_addmethod(c, as_method(&jbpatcher_replace), "replace", atomtype_symbol, 0);
    class_addmethod(c, as_method(&jbpatcher_pupdate), "pupdate", atomtype_cant, 0);
    class_addmethod(c, as_method(&jbpatcher_setpatcher), "setpatcher", atomtype_cant, 0);
    class_addmethod(c, as_method(&jbpatcher_patchergone), "patchergone", atomtype_cant, 0);
    add_actions(c);
    // If registering fails the class is freed and s_class stays null, so jbpatcher_new makes no
    // boxes and a later call can try again.
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return -1;
    }
    s_class = c;
    return 0;
}

}
