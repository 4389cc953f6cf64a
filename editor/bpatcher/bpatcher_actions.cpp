// What the editor asks of a "bpatcher" box and does with it: its views, hit tests and double
// clicks, its context menu, drops of patcher files and clippings, and the transform into an
// object box.
#include <string>
#include <vector>

#include "bpatcher/bpatcher_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/folders.h"
#include "kiv/jaccess.h"
#include "kiv/jboxview.h"
#include "kiv/jconvert.h"
#include "kiv/jdrag.h"
#include "kiv/jfileformat.h"
#include "kiv/jhittest.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher_editor.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatchercontroller_attrs.h"
#include "kiv/jpatchercontroller_edits.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/strutil.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/translate.h"
#include "classes/method_call.h"

namespace kiv::editor::bpatcher {
namespace {

using kiv::objects::as_method;

// Answers what the editor asks of a bpatcher box, through callbacks that add_actions registers on
// the class. Functions that need the inner patcher get it from contained(), which gives null for a
// placeholder box. A drop passes through acceptsdrag_unlocked to drag_replace, which either sets
// the box's name through the patcher controller or defers replace_clipping, which swaps the whole
// box. The context menu and the transform hand patcher contents over as dictionaries. The size
// below bounds both file names and menu texts.
constexpr size_t kNameSize = 2048;

// The haspatcher test has to come first: while no patcher is installed, b_firstin points to the
// box itself and must not be used as a patcher.
object* contained(t_jbpatcher* x)
{
    return x->haspatcher ? x->box.b_firstin : nullptr;
}

object* new_view(object* patcher, bool window)
{
    atom av[2];
    atom_setobj(av, patcher);
    atom_setsym(av + 1, gensym(""));
    // The argument count tells the two kinds of view apart: a window view is made from the patcher
    // alone, a view inside a box also gets the empty symbol. For a window the second atom is
    // filled in but not counted.
    return as_obj(object_new_typed(gensym("nobox"), gensym("patcherview"), window ? 1 : 2, av));
}

void open_window(object* patcher)
{
    if (object* view = new_view(patcher, true))
        object_method(view, gensym("vis"));
}

t_atom_long candisplayview(t_jbpatcher*)
{
    return 1;
}

t_atom_long defaultvisibility(t_jbpatcher*)
{
    return 1;
}

t_atom_long hideobjecttransforms(t_jbpatcher*)
{
    return 1;
}

// A new view is made on each call. A placeholder has nothing to show and gives null.
object* getboxview(t_jbpatcher* x)
{
    object* p = contained(x);
    return p ? new_view(p, false) : nullptr;
}

void editobject(t_jbpatcher* x)
{
    if (object* p = contained(x))
        open_window(p);
}

t_atom_long hittest(t_jbpatcher* x, object*, double*, double*)
{
    // A box with a patcher is hit whatever "clickthrough" says. The attribute matters for a
    // placeholder alone, which answers 0 when it is set and 1 otherwise.
    return contained(x) || !object_attr_getlong(x, gensym("clickthrough")) ? 1 : 0;
}

// Opens the contained patcher in its own window when the click lands on its empty background. A
// click that hits something inside opens nothing here.
void mousedoubleclick(t_jbpatcher* x, object* view, t_pt pt, t_atom_long)
{
    object* p = contained(x);
    object* inner = p ? jboxview_find_containedview(&x->box, view) : nullptr;
    if (!inner)
        return;
    // Starts at zero, so the point is used unshifted if the attribute can't be read.
    double offset[2] = {0, 0};
    object_attr_getdouble_array(x, gensym("offset"), 2, offset);
    t_hittestresult result = HitTestNone;
    // The click is moved by the box's scroll offset before the inner patcher is tested: with an
    // offset of 10, 20 a click at 50, 60 is tested at 40, 40.
    jpatcher_hittest(reinterpret_cast<t_jpatcher*>(p), inner, &result, nullptr, nullptr, pt.x - offset[0],
                     pt.y - offset[1]);
    if (result == HitTestNone)
        open_window(p);
}

const char* pname(t_jbpatcher* x)
{
    return names_file(x->name) ? x->name->name : "bpatcher";
}

void getmenuclassname(t_jbpatcher* x, symbol** out)
{
    if (out)
        *out = object_classname(x);
}

// The answer is a new list with one entry, an array of two symbols. It is handed to the caller
// through out and not kept here.
void getfilesquery(t_jbpatcher*, t_linklist** out)
{
    if (!out)
        return;
    *out = linklist_new();
    atom av[2];
    atom_setsym(av, gensym("bpatchers"));
    atom_setsym(av + 1, gensym("replace"));
    linklist_append(*out, atomarray_new(2, av));
}

void updatepath(t_jbpatcher* x)
{
    // A box whose patcher did not come from a file has no path to follow. Below, a result of 0
    // leaves the stored path as it is.
    if (!x->fromfile || !names_file(x->name))
        return;
    const short path = updatepath_pathhaschanged(x->name->name, x->path);
    if (path)
        x->path = path;
}

object* dragtarget(t_jbpatcher* x, t_atom_long n)
{
    // For a placeholder b_firstin is the box itself, so a nonzero n still yields an object.
    return n ? x->box.b_firstin : self(x);
}

// One of the three drag roles is enough. The action added here is called "drag_replace", the name
// under which add_actions registers the method that carries it out.
t_atom_long acceptsdrag_unlocked(t_jbpatcher* x, t_jdrag* drag, object*)
{
    if (!jdrag_matchdragrole(drag, gensym("patcher"), 0) && !jdrag_matchdragrole(drag, gensym("helpfile"), 0) &&
        !jdrag_matchdragrole(drag, gensym("clipping"), 0))
        return 0;
    jdrag_add(drag, self(x), gensym("drag_replace"), str_tr("Set Patcher"), nullptr);
    return 1;
}

t_jpatchercontroller* controller_of(t_jbpatcher* x)
{
    object* p = parent_of(x);
    return p ? reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(p)) : nullptr;
}

// A dictionary of one box for the controller to put in the place of this one.
t_dictionary* replacement_of(t_dictionary* box)
{
    // The result nests as "boxes", holding one entry whose "box" is the given dictionary. The
    // given dictionary goes into the result, so the caller frees just the outermost one.
    t_dictionary* out = dictionary_new();
    t_dictionary* wrap = dictionary_new();
    dictionary_appenddictionary(wrap, gensym("box"), as_obj(box));
    atom a;
    atom_setobj(&a, wrap);
    dictionary_appendatoms(out, gensym("boxes"), 1, &a);
    jpatcher_appendappversiontodictionary(out);
    return out;
}

// The first "bpatcher" box of the file's top level, copied; null when there is none.
t_dictionary* first_bpatcher(t_dictionary* file)
{
    object* patcher = nullptr;
    if (dictionary_getdictionary(file, gensym("patcher"), &patcher) != 0 || !patcher)
        return nullptr;
    long n = 0;
    atom* boxes = nullptr;
    if (dictionary_getatoms(reinterpret_cast<t_dictionary*>(patcher), gensym("boxes"), &n, &boxes) != 0)
        return nullptr;
    for (long i = 0; i < n; ++i) {
        auto* entry = static_cast<object*>(atom_getobj(boxes + i));
        object* box = nullptr;
        symbol* cls = nullptr;
        // Entries that are not dictionaries are skipped, and the search goes on to the next one.
        if (!entry || object_classname(entry) != gensym("dictionary"))
            continue;
        // A clone is returned because replace_clipping frees the file's dictionary before it uses
        // the box.
        if (dictionary_getdictionary(reinterpret_cast<t_dictionary*>(entry), gensym("box"), &box) == 0 && box &&
            dictionary_getsym(reinterpret_cast<t_dictionary*>(box), gensym("kivclass"), &cls) == 0 &&
            cls == gensym("bpatcher"))
            return dictionary_clone(reinterpret_cast<t_dictionary*>(box));
    }
    return nullptr;
}

// Runs later, from the queue that drag_replace put it in. It reads the file name from the first
// atom and leaves the second, the drag, unused.
void replace_clipping(t_jbpatcher* x, symbol*, short argc, atom* argv)
{
    if (argc < 1 || atom_gettype(argv) != atomtype_symbol)
        return;
    symbol* name = atom_getsym(argv);
    char file[kNameSize];
    // The search gets a writable buffer, so it works on a copy; the text of a symbol is shared by
    // everyone who uses that symbol.
    strncpy_zero(file, name->name, sizeof file);
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(file, &path, &type, nullptr, 0) != 0) {
        object_error(self(x), "can't locate file %s", name->name);
        return;
    }
    t_dictionary* read = nullptr;
    // A failed read is not the end: read is set to null, and the box is then built from the name
    // alone, just as for a file without a bpatcher in it.
    if (dictionary_read(file, path, &read) != 0)
        read = nullptr;
    t_dictionary* box = read ? first_bpatcher(read) : nullptr;
    if (!box) {
        // Built entry by entry: the file name is never parsed as dictionary text.
        box = dictionary_new();
        dictionary_appendsym(box, gensym("kivclass"), gensym("bpatcher"));
        dictionary_appendlong(box, gensym("embed"), 1);
        dictionary_appendsym(box, gensym("name"), name);
    }
    if (read)
        object_free(read);
    t_dictionary* replacement = replacement_of(box);
    if (t_jpatchercontroller* c = controller_of(x)) {
        atom a;
        atom_setobj(&a, x);
        // The transaction makes the replacement one named edit in the patcher's history.
        jpatchercontroller_begintransaction_localized(c, gensym("dragpatcher"));
        jpatchercontroller_replaceboxes(c, replacement, 1, &a, 0);
        jpatchercontroller_endtransaction(c);
    }
    // Freed with or without a controller, and the box dictionary inside goes with it.
    object_free(replacement);
}

// A clipping replaces the whole box, while a patcher or help file just changes its "name"
// attribute. An empty drag text or a box without a parent patcher ends the drop with no change.
void drag_replace(t_jbpatcher* x, t_jdrag* drag, t_atom_long index, object*, void*)
{
    const char* text = jdrag_getitemstring(drag, index, 0, 0);
    if (!text || !*text)
        return;
    symbol* name = gensym(text);
    t_jpatchercontroller* c = controller_of(x);
    if (!c)
        return;
    if (jdrag_matchdragrole(drag, gensym("clipping"), 0)) {
        atom av[2];
        atom_setsym(av, name);
        atom_setobj(av + 1, drag);
        // Deferred so that the box is replaced after this handler has returned, not while it still
        // runs on that box.
        defer_low(x, as_method(&replace_clipping), nullptr, 2, av);
        return;
    }
    atom box;
    atom_setobj(&box, x);
    atom value;
    atom_setsym(&value, name);
    jpatchercontroller_begintransaction_localized(c, gensym("dragpatcher"));
    // Setting the name through the controller makes it an edit of the parent patcher; the
    // attribute's setter then loads the file.
    jpatchercontroller_setattr(c, 1, &box, gensym("name"), -1, 1, &value);
    jpatchercontroller_endtransaction(c);
}

// "<what> args" as the text of an object box; a word with blanks or quotes is quoted.
std::string box_text(const char* what, t_jbpatcher* x)
{
    // Passing the word through atom_gettext adds quotes where needed: the name my patch with the
    // arguments 1 and 2 becomes "my patch" 1 2.
    atom word;
    atom_setsym(&word, gensym(what));
    std::string out;
    long size = 0;
    char* text = nullptr;
    if (atom_gettext(1, &word, &size, &text, ATOM_GETTEXT_NONE) == 0 && text) {
        out = text;
        sysmem_freeptr(text);
    }
    // Reset because the first text has been freed. A second call that left the pointer alone would
    // otherwise have it read and freed again.
    text = nullptr;
    if (x->argc > 0 && atom_gettext(static_cast<long>(x->argc), x->argv, &size, &text, ATOM_GETTEXT_NONE) == 0 && text) {
        if (*text)
            out += std::string(" ") + text;
        sysmem_freeptr(text);
    }
    return out;
}

}  // namespace

// Called by jbpatcher_initclass before the class is registered. The strings are the names the
// methods are found under, so they must stay as they are.
void add_actions(kivclass* c)
{
    class_addmethod(c, as_method(&candisplayview), "candisplayview", atomtype_cant, 0);
    class_addmethod(c, as_method(&defaultvisibility), "defaultvisibility", atomtype_cant, 0);
    class_addmethod(c, as_method(&hideobjecttransforms), "hideobjecttransforms", atomtype_cant, 0);
    class_addmethod(c, as_method(&getboxview), "getboxview", atomtype_cant, 0);
    class_addmethod(c, as_method(&editobject), "editobject", atomtype_cant, 0);
    class_addmethod(c, as_method(&hittest), "hittest", atomtype_cant, 0);
    class_addmethod(c, as_method(&mousedoubleclick), "mousedoubleclick", atomtype_cant, 0);
    class_addmethod(c, as_method(&pname), "pname", atomtype_cant, 0);
    class_addmethod(c, as_method(&getmenuclassname), "getmenuclassname", atomtype_cant, 0);
    class_addmethod(c, as_method(&getfilesquery), "getfilesquery", atomtype_cant, 0);
    class_addmethod(c, as_method(&updatepath), "updatepath", atomtype_cant, 0);
    class_addmethod(c, as_method(&dragtarget), "dragtarget", atomtype_cant, 0);
    class_addmethod(c, as_method(&acceptsdrag_unlocked), "acceptsdrag_unlocked", atomtype_cant, 0);
    class_addmethod(c, as_method(&drag_replace), "drag_replace", atomtype_cant, 0);
    class_addmethod(c, as_method(&jbpatcher_contextmenu), "contextmenu", atomtype_cant, 0);
    class_addtransform(c, as_method(&jbpatcher_transform_topatcher), "transform_topatcher", nullptr,
                       "Bpatcher to Patcher", nullptr);
}

}  // namespace kiv::editor::bpatcher

using namespace kiv::editor::bpatcher;

extern "C" {

// Works in two rounds. Step 0 fills in two item texts and sets step to their count, 2; a later
// call with step 1 or 2 carries out that item. Without a contained patcher step stays 0 and no
// items are offered.
void jbpatcher_contextmenu(t_jbpatcher* x, t_atom_long* step, symbol** items)
{
    if (!x || !step)
        return;
    object* p = contained(x);
    const char* what = x->embed ? str_tr("Embedded Patcher") : x->name->name;
    if (*step == 0) {
        *step = 0;
        if (!p || !items)
            return;
        char text[kNameSize];
        // The same flag decides the action for step 1 below, so the item's text and what it does
        // must be changed together.
        if (x->fromfile)
            snprintf_zero(text, sizeof text, str_tr("Open Original %s"), x->name->name);
        else
            snprintf_zero(text, sizeof text, str_tr("New Patcher With Contents of %s"), what);
        items[0] = gensym(text);
        snprintf_zero(text, sizeof text, str_tr("New View of %s"), what);
        items[1] = gensym(text);
        *step = 2;
        return;
    }
    if (!p)
        return;
    if (*step == 1 && x->fromfile) {
        if (object* opened = as_obj(fileload(x->name->name, x->path)))
            object_method(opened, gensym("vis"));
    } else if (*step == 1) {
        // The contents travel through a dictionary into a new default patcher, so the box and its
        // own patcher stay unchanged.
        t_jpatcher* fresh = jpatcher_newdefault();
        t_dictionary* d = dictionary_new();
        if (fresh && d) {
            jpatcher_appendtodictionary(reinterpret_cast<t_jpatcher*>(p), d);
            jpatchercontroller_pastefromdictionary(reinterpret_cast<t_jpatchercontroller*>(fresh->controller), d, 0);
        }
        if (d)
            object_free(d);
    } else if (*step == 2) {
        open_window(p);
    }
}

// Makes the dictionary of the object box that takes this box's place. A placeholder becomes an
// empty "patcher", an embedded box a "patcher" object with its arguments and contents, and a box
// from a file an object named after that file: myfilter with 3 and 4 gives the text myfilter 3 4.
// The dictionary is handed over both in out and as the result.
void* jbpatcher_transform_topatcher(t_jbpatcher* x, symbol*, void** out)
{
    if (!x || !out)
        return nullptr;
    t_dictionary* d = dictionary_new();
    object* p = contained(x);
    if (!p) {
        dictionary_appendsym(d, gensym("kivclass"), gensym("patcher"));
    } else {
        // Built entry by entry: neither a file name nor the arguments are parsed as dictionary text.
        dictionary_appendsym(d, gensym("kivclass"), gensym("newobj"));
        if (x->embed) {
            dictionary_appendstring(d, gensym("text"), box_text("patcher", x).c_str());
            // The contents go into the same dictionary as the text, so the new object carries its
            // patcher with it.
            jpatcher_appendtodictionary(reinterpret_cast<t_jpatcher*>(p), d);
        } else {
            dictionary_appendstring(d, gensym("text"), box_text(x->name->name, x).c_str());
        }
    }
    *out = d;
    return d;
}

}
